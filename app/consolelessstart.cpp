/*
 * Shows a refused command's error text in a parentless warning box.
 */
#include "app/consolelessstart.h"

#include "widgets/messagebox.h"

void ConsolelessStart::showNotice(const QString &errorText)
{
    MessageBox::warning(nullptr, QStringLiteral("Fennwerk"), errorText.trimmed());
}
