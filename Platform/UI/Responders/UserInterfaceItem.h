#pragma once

#include <PlatformUI/platformui_export.h>

#include <QPointer>
#include <QString>

class QAction;

namespace platform
{

/**
 * What a validator is told about a menu item, toolbar item or control whose enabled state it decides: the
 * action the item sends, its tag and the item itself (a validator may also change the item, for example
 * check a QAction).
 */
struct PLATFORMUI_EXPORT UserInterfaceItem
{
    QString action;
    int tag = 0;
    QPointer<QObject> item;

    /** The item as a menu or toolbar action, when it is one. */
    QAction *menuItem() const;
};

} // namespace platform
