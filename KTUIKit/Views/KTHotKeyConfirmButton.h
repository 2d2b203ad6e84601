#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Views/KTRestoreDefaultButton.h>

/** The restore-default button's sibling that confirms a recorded keyboard shortcut; its tool tip is also its accessible name. */
class KTUIKIT_EXPORT KTHotKeyConfirmButton : public KTRestoreDefaultButton
{
    Q_OBJECT
public:
    explicit KTHotKeyConfirmButton(QWidget *parent = nullptr, const QSize &size = QSize(14, 14), const QString &toolTip = {});
    ~KTHotKeyConfirmButton() override;

    static QString iconResourceName();
    static QString defaultToolTip();
};
