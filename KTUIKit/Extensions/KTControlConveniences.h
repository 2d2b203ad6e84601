#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>
#include <QVariant>

#include <optional>

class QAction;
class QIcon;
class QMenu;
class QObject;
class QWidget;

namespace platform
{
class Control;
}

/**
 * The image named \a name (no extension): a PNG or SVG among the application's resources, else the kit's, else
 * the icon theme's icon of that name; a null icon when there is none.
 */
KTUIKIT_EXPORT QIcon ktIconNamed(const QString &name);

/** Sets the control's string value; nothing sets the empty string. */
KTUIKIT_EXPORT void ktSafeSetStringValue(platform::Control &control, const std::optional<QString> &value);
/** Sets the control's integer value to 1 or 0. */
KTUIKIT_EXPORT void ktSetBoolValue(platform::Control &control, bool value);

/**
 * Adds an item to \a menu with the title, the action and the key equivalent (a character typed with the
 * shortcut modifier, Ctrl here; an upper-case letter adds Shift; empty or nothing: no shortcut). The target
 * and the represented object (the item's data) are set only when given. Answers the item.
 */
KTUIKIT_EXPORT QAction *ktAddItemWithTitle(QMenu *menu, const QString &title, const QString &action, const std::optional<QString> &keyEquivalent,
    QObject *target = nullptr, const QVariant &representedObject = {});

/**
 * Colours a text field's text as an enabled (control text) or disabled (disabled control text) field would
 * be, in the field's effective appearance, without changing whether it is enabled.
 */
KTUIKIT_EXPORT void ktSetDrawAsEnabled(QWidget *textField, bool drawAsEnabled);

/**
 * Sets up a toolbar item: its text (the label, also its palette label) and icon (the image named
 * \a imageName in the application's or the kit's resources, else the icon theme's), then the tool tip, the
 * target and the action.
 */
KTUIKIT_EXPORT void ktConfigureItemWithLabel(
    QAction *item, const QString &label, const QString &imageName, const QString &toolTip, QObject *target, const QString &action);
