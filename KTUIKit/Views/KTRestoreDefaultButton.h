#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Controls/Button.h>

/**
 * A small borderless icon button beside a setting that puts the setting back to its default. Its image is the
 * kit's "KTRestoreDefaultIcon" at the button's size, its tool tip "Restore default value" unless one was given.
 * The second click of a double click sends nothing, so a double click acts once. Main thread only.
 */
class KTUIKIT_EXPORT KTRestoreDefaultButton : public platform::Button
{
    Q_OBJECT
public:
    /** \a size is the button's frame size, which its image takes too (14 × 14 beside a field). */
    explicit KTRestoreDefaultButton(QWidget *parent = nullptr, const QSize &size = QSize(14, 14), const QString &toolTip = {});
    ~KTRestoreDefaultButton() override;

    static QString iconResourceName();
    static QString defaultToolTip();

    /** Refuses (false, nothing sent) while the current event is a left click whose click count is above 1. */
    bool sendAction(const QString &action, QObject *target) override;

    QSize sizeHint() const override;

protected:
    /** For subclasses: the same button with another image and default tool tip. */
    KTRestoreDefaultButton(const QString &iconResourceName, const QString &defaultToolTip, QWidget *parent, const QSize &size, const QString &toolTip);

    void paintEvent(QPaintEvent *event) override;

private:
    void commonSetup(const QString &iconResourceName, const QString &defaultToolTip, const QSize &size, const QString &toolTip);
};
