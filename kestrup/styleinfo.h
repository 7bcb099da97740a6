#pragma once

#include <QString>

// One look of the theme handler's selector: its display name and the resource paths of its
// icon for a light and for a dark colour scheme.
struct StyleInfo
{
    QString displayName;
    QString icon;
    QString whiteIcon;
};
