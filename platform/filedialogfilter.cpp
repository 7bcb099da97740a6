/*
 * Splits the filter at ";;", rewrites the text in the closing parentheses of each entry and joins
 * the entries again; on Windows the filter passes through unchanged.
 */
#include "platform/filedialogfilter.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

namespace Platform {

QString fileDialogFilter(const QString &filter)
{
#ifdef Q_OS_WIN
    return filter;
#else
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    QStringList filters = filter.split(QStringLiteral(";;"));
    for (QString &one : filters) {
        if (!one.endsWith(QLatin1Char(')')))
            continue;
        // The last "(" is taken because the description may contain parentheses of its own.
        const qsizetype open = one.lastIndexOf(QLatin1Char('('));
        if (open < 0)
            continue;
        const QString patterns = one.mid(open + 1, one.size() - open - 2);
        // "*.ico; *png" becomes "*.ico *png": a run of separators counts as one.
        one = one.left(open + 1) + patterns.split(separators, Qt::SkipEmptyParts).join(QLatin1Char(' ')) +
              QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
#endif
}

} // namespace Platform
