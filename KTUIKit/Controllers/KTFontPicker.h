#pragma once

#include <KTUIKit/Views/KTFontSelectionSampleView.h>
#include <KTUIKit/Views/KTRestoreDefaultButton.h>
#include <KTUIKit/ktuikit_export.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Views/View.h>

#include <QFont>
#include <QPointer>

#include <optional>

/** Posted with the picker as sender after each change the user makes (a font-panel change or a restore). */
KTUIKIT_EXPORT extern const QString KTFontPickerValueChangedNotification; ///< "KTFontPickerValueChangedNotification"

/**
 * A control holding one font: a preview of the font, a button that opens the font panel to change it, and a button
 * that restores the default font, shown only while the font differs from the default. While the panel is in use
 * the picker is the shared font manager's target; it gives the manager back to the earlier target when picking
 * stops or its window stops being the main window. Its parts come from the kit's layout "KTFontPicker". Main
 * thread only.
 */
class KTUIKIT_EXPORT KTFontPicker : public platform::View, public platform::ActionHandlers
{
    Q_OBJECT
public:
    explicit KTFontPicker(QWidget *parent = nullptr);
    ~KTFontPicker() override;

    QFont fontValue() const { return m_fontValue; }
    /** Stores the font and refreshes the display; posts nothing. */
    void setFontValue(const QFont &font);
    const std::optional<QFont> &defaultFontValue() const { return m_defaultFontValue; }
    void setDefaultFontValue(const std::optional<QFont> &font);

    /** Takes over the shared font manager and shows the font panel with this font. */
    void chooseNewFont();
    /** The font manager's message: adopts the panel's font (at least 1 point) and posts the change. */
    void changeFont(QObject *sender);
    void changeAttributes(QObject *sender);
    /** Gives the font manager back to the target it had before any picker, and hides the font panel. */
    void stopPickingFont();
    /** The default font becomes the font (when there is one), and the change is posted. */
    void restoreDefaultFont();

    // The layout's parts.
    QWidget *containerView() const { return m_containerView; }
    void setContainerView(QWidget *view) { m_containerView = view; }
    KTFontSelectionSampleView *fontPreviewField() const { return m_fontPreviewField; }
    void setFontPreviewField(KTFontSelectionSampleView *field) { m_fontPreviewField = field; }
    platform::Button *fontChooserButton() const { return m_fontChooserButton; }
    void setFontChooserButton(platform::Button *button) { m_fontChooserButton = button; }
    KTRestoreDefaultButton *restoreDefaultButton() const { return m_restoreDefaultButton; }
    void setRestoreDefaultButton(KTRestoreDefaultButton *button) { m_restoreDefaultButton = button; }

    /** Registers the kit's "KTFontPicker" layout (done by the first picker; safe to call again). */
    static void registerLayout();

protected:
    bool event(QEvent *event) override;

private:
    void refreshDisplay();
    void adoptPanelFont();
    void observeWindow();

    QPointer<QWidget> m_containerView;
    QPointer<KTFontSelectionSampleView> m_fontPreviewField;
    QPointer<platform::Button> m_fontChooserButton;
    QPointer<KTRestoreDefaultButton> m_restoreDefaultButton;
    QPointer<QWidget> m_observedWindow;
    platform::ObserverToken m_windowResignedMainObservation;
    std::optional<QFont> m_defaultFontValue;
    QFont m_fontValue;
};
