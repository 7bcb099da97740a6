#pragma once

#include <QObject>

namespace Fennwerk {
Q_NAMESPACE

// How a run ended (the rule is beside Worker::outcomeOf); NotEnded while it goes on. A header
// of its own, so that the run history names it without the worker; in a namespace, so that the
// meta-object system knows its values as it did when it was the worker's (Q_ENUM_NS).
enum class RunResult { NotEnded, Completed, Failed, Cancelled };
Q_ENUM_NS(RunResult)

} // namespace Fennwerk
