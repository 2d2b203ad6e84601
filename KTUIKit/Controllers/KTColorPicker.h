#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Controllers/KTColorPickerColorWell.h>
#include <KTUIKit/Views/KTRestoreDefaultButton.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Views/View.h>

#include <QtCore/QPointer>

#include <optional>

/**
 * A compound control for one colour: a colour well and beside it a restore-default button shown only while the
 * colour differs from the default colour. A change the user makes goes to the target as the action, with the
 * picker as sender. Its parts come from the kit's layout "KTColorPicker". Main thread only.
 */
class KTUIKIT_EXPORT KTColorPicker : public platform::View, public platform::ActionHandlers
{
    Q_OBJECT
public:
    explicit KTColorPicker(QWidget *parent = nullptr);
    ~KTColorPicker() override;

    platform::Color color() const { return m_color; }
    /** Stores the colour, gives it to the well and updates the restore button. */
    virtual void setColor(const platform::Color &color);
    std::optional<platform::Color> defaultColor() const { return m_defaultColor; }
    virtual void setDefaultColor(const std::optional<platform::Color> &color);

    bool isActive() const;
    virtual void deactivate();
    virtual void activate(bool exclusive);

    /** The well's action: takes the well's colour and sends the action when it really changed. */
    virtual void takeColor(platform::ColorWell *sender);
    /** The restore button's action: the default colour goes through the well as if the user chose it. */
    virtual void restoreDefaultColor(QObject *sender);

    std::optional<platform::Appearance> effectiveColorAppearance() const;
    void setEffectiveColorAppearance(std::optional<platform::Appearance> appearance);

    QObject *target() const { return m_target; }
    void setTarget(QObject *target) { m_target = target; }
    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }

    QWidget *containerView() const { return m_containerView; }
    void setContainerView(QWidget *view) { m_containerView = view; }
    KTColorPickerColorWell *colorWell() const { return m_colorWell; }
    void setColorWell(KTColorPickerColorWell *well) { m_colorWell = well; }
    KTRestoreDefaultButton *restoreDefaultButton() const { return m_restoreDefaultButton; }
    void setRestoreDefaultButton(KTRestoreDefaultButton *button) { m_restoreDefaultButton = button; }

    /** Registers the kit's "KTColorPicker" layout (done by the first picker; safe to call again). */
    static void registerLayout();

private:
    void updateRestoreButton();

    QPointer<QWidget> m_containerView;
    QPointer<KTColorPickerColorWell> m_colorWell;
    QPointer<KTRestoreDefaultButton> m_restoreDefaultButton;
    QPointer<QObject> m_target;
    QString m_action;
    platform::Color m_color = platform::Color::white();
    std::optional<platform::Color> m_defaultColor;
};
