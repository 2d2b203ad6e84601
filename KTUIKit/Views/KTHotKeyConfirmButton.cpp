/*
 * Feeds its own icon name and default tool tip to the base constructor, then mirrors the resulting
 * tip.
 */
#include "KTHotKeyConfirmButton.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

using namespace Qt::StringLiterals;

KTHotKeyConfirmButton::KTHotKeyConfirmButton(QWidget *parent, const QSize &size, const QString &toolTip)
    : KTRestoreDefaultButton(iconResourceName(), defaultToolTip(), parent, size, toolTip)
{
    // The parameter hides the inherited getter, so this-> is needed.
    setAccessibleName(this->toolTip());
}

KTHotKeyConfirmButton::~KTHotKeyConfirmButton() = default;

QString KTHotKeyConfirmButton::iconResourceName()
{
    return u"KTHotKeyConfirmIcon"_s;
}

QString KTHotKeyConfirmButton::defaultToolTip()
{
    return KTUIKitLocalizedString(u"Keep this keyboard shortcut"_s);
}
