#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Controllers/KTViewController.h>

#include <Platform/UI/Layout/LayoutConstraint.h>

#include <Platform/UI/Controls/TextField.h>

#include <QPointer>

#include <optional>

/**
 * The content of the authentication prompt: a title, an explanation whose height follows its text, and the
 * user-name and password fields with their labels to their left (the password field hides what is typed).
 * Texts given at creation replace the layout's own when the view loads; both labels then take the width of the
 * wider one, the fields keeping their trailing edges, and the explanation's wrapped height grows or shrinks the
 * window with its top edge fixed. Main thread only.
 */
class KTUIKIT_EXPORT KTAuthenticationViewController : public KTViewController
{
    Q_OBJECT
public:
    /** With the kit's default texts: "Please Log In…", the default explanation, "Username:", "Password:". */
    KTAuthenticationViewController();
    KTAuthenticationViewController(std::optional<QString> title, std::optional<QString> explanationText, std::optional<QString> usernameLabel,
        std::optional<QString> usernamePreset, std::optional<QString> passwordLabel);
    ~KTAuthenticationViewController() override;

    /** Always the layout "KTAuthenticationView" of the kit. */
    QString nibName() const override;
    QString nibLibrary() const override;

    void adjustViewElementsToFitSuppliedContent();
    /** The focus goes to the user-name field when it is empty, else to the password field. */
    void makeUsernameOrPasswordFieldFirstResponder();
    /** The fields' texts without white space and line breaks at either end (empty without the field). */
    QString userSuppliedName() const;
    QString userSuppliedPassword() const;

    // Outlets.
    platform::TextField *promptTitleField() const { return m_promptTitleField; }
    platform::TextField *explanationTextField() const { return m_explanationTextField; }
    platform::TextField *usernameLabel() const { return m_usernameLabel; }
    platform::TextField *usernameTextField() const { return m_usernameTextField; }
    platform::TextField *passwordLabel() const { return m_passwordLabel; }
    platform::TextField *passwordTextField() const { return m_passwordTextField; }
    void setOutlets(platform::TextField *title, platform::TextField *explanation, platform::TextField *usernameLabel, platform::TextField *usernameField,
        platform::TextField *passwordLabel, platform::TextField *passwordField);
    /** The width constraints of the two labels (both kept at the wider label's fitted width). */
    void setLabelWidthConstraints(const platform::LayoutConstraintPtr &username, const platform::LayoutConstraintPtr &password);

    std::optional<QString> promptTitle() const { return m_promptTitle; }
    void setPromptTitle(std::optional<QString> text) { m_promptTitle = std::move(text); }
    std::optional<QString> explanationText() const { return m_explanationText; }
    void setExplanationText(std::optional<QString> text) { m_explanationText = std::move(text); }
    std::optional<QString> usernameLabelText() const { return m_usernameLabelText; }
    void setUsernameLabelText(std::optional<QString> text) { m_usernameLabelText = std::move(text); }
    std::optional<QString> usernamePresetText() const { return m_usernamePresetText; }
    void setUsernamePresetText(std::optional<QString> text) { m_usernamePresetText = std::move(text); }
    std::optional<QString> passwordLabelText() const { return m_passwordLabelText; }
    void setPasswordLabelText(std::optional<QString> text) { m_passwordLabelText = std::move(text); }

protected:
    void loadView() override;

private:
    QPointer<platform::TextField> m_promptTitleField;
    QPointer<platform::TextField> m_explanationTextField;
    QPointer<platform::TextField> m_usernameLabel;
    QPointer<platform::TextField> m_usernameTextField;
    QPointer<platform::TextField> m_passwordLabel;
    QPointer<platform::TextField> m_passwordTextField;
    platform::LayoutConstraintPtr m_usernameLabelWidth;
    platform::LayoutConstraintPtr m_passwordLabelWidth;
    std::optional<QString> m_promptTitle;
    std::optional<QString> m_explanationText;
    std::optional<QString> m_usernameLabelText;
    std::optional<QString> m_usernamePresetText;
    std::optional<QString> m_passwordLabelText;
};
