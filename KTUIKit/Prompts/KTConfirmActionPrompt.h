#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Prompts/KTPrompt.h>

#include <Platform/UI/Controls/TextField.h>

#include <QCheckBox>

/**
 * Asks the user to confirm an action: a heading, an explanatory text, a confirmation button (return code 1)
 * and a cancel button (0), and an optional check box whose state the caller reads after the prompt ended and
 * stores itself: the prompt keeps no preference of its own. Its panel is the layout "KTConfirmActionPrompt".
 */
class KTUIKIT_EXPORT KTConfirmActionPrompt : public KTPrompt
{
    Q_OBJECT
public:
    static std::shared_ptr<KTConfirmActionPrompt> make(const QString &promptHeading, const QString &promptText, bool showSuppressionButton);

    /** True exactly when the check box is on; false unless the user or a caller set it. */
    bool suppressionCheckboxChecked() const;
    void setSuppressionCheckboxChecked(bool checked);
    /** The buttons' titles, read from and written to the buttons themselves. */
    QString confirmationButtonTitle() const;
    void setConfirmationButtonTitle(const QString &title);
    QString cancelButtonTitle() const;
    void setCancelButtonTitle(const QString &title);

    // Outlets (the panel's layout sets them).
    platform::TextField *headingTextField() const { return m_headingTextField; }
    void setHeadingTextField(platform::TextField *field) { m_headingTextField = field; }
    platform::TextField *adviceTextField() const { return m_adviceTextField; }
    void setAdviceTextField(platform::TextField *field) { m_adviceTextField = field; }
    QPushButton *confirmationButton() const { return m_confirmationButton; }
    void setConfirmationButton(QPushButton *button) { m_confirmationButton = button; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    void setCancelButton(QPushButton *button) { m_cancelButton = button; }
    QCheckBox *suppressionCheckbox() const { return m_suppressionCheckbox; }
    void setSuppressionCheckbox(QCheckBox *checkbox) { m_suppressionCheckbox = checkbox; }
    /** The check box's height and its gap above: zeroed while the check box is hidden, so the buttons move up. */
    void setSuppressionCheckboxConstraints(const platform::LayoutConstraintPtr &height, const platform::LayoutConstraintPtr &gap)
    {
        m_suppressionHeight = height;
        m_suppressionGap = gap;
    }

protected:
    friend class KTPrompt;
    KTConfirmActionPrompt() = default;
    void initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary) override;

private:
    QPointer<platform::TextField> m_headingTextField;
    QPointer<platform::TextField> m_adviceTextField;
    QPointer<QPushButton> m_confirmationButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QCheckBox> m_suppressionCheckbox;
    platform::LayoutConstraintPtr m_suppressionHeight;
    platform::LayoutConstraintPtr m_suppressionGap;
};
