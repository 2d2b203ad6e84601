#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>

class QWidget;

namespace platform
{
class TabView;
}

/** The view of the item with \a identifier, or null when no item has it. */
KTUIKIT_EXPORT QWidget *ktTabViewItemWithIdentifier(const platform::TabView &tabView, const QString &identifier);
/** Removes (and deletes) the item with \a identifier; true when there was one. */
KTUIKIT_EXPORT bool ktRemoveTabViewItemWithIdentifier(platform::TabView &tabView, const QString &identifier);
