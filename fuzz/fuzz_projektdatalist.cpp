// libFuzzer harness for the project list file reader. Any input must be read without a crash,
// a hang or an allocation beyond the input's size, and whatever it yields must survive a write
// and a second read unchanged in number.
#include "data/projektdata.h"
#include "data/projektdatalist.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every record traces its construction; thousands of lines per second help nobody here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString version;
    const QList<ProjektData *> records = ProjektDataList::parse(content, &version);
    if (!records.isEmpty()) {
        QString writtenVersion;
        const QList<ProjektData *> again =
            ProjektDataList::parse(ProjektDataList::serialize(records), &writtenVersion);
        if (again.size() != records.size() || writtenVersion != DATA_VERSION)
            std::abort();
        qDeleteAll(again);
    }
    qDeleteAll(records);
    return 0;
}
