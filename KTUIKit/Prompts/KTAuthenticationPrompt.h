#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Alerts/KTPresentationContext.h>
#include <KTUIKit/Prompts/KTPrompt.h>

#include <optional>

class KTAuthenticationViewController;

/**
 * Asks for a user name and a password in the standard prompt panel, with the icon shown. The first button (1)
 * means "use these credentials"; read them with userSuppliedName() and userSuppliedPassword() in the callback.
 */
class KTUIKIT_EXPORT KTAuthenticationPrompt : public KTPrompt
{
    Q_OBJECT
public:
    /** A prompt with the kit's default texts. */
    static std::shared_ptr<KTAuthenticationPrompt> make();
    static std::shared_ptr<KTAuthenticationPrompt> make(std::optional<QString> title, std::optional<QString> explanationText,
        std::optional<QString> usernameLabel, std::optional<QString> usernamePreset, std::optional<QString> passwordLabel);

    KTAuthenticationViewController *authViewController() const;
    QString userSuppliedName() const;
    QString userSuppliedPassword() const;

    /** As a sheet on a window context (returns at once); otherwise modally, calling \a callback before it returns. */
    void present(const KTPresentationContext *context, const std::function<void(int)> &callback);
    /** Focus in the user-name field when it is empty, else in the password field; then the base's modal run. */
    int presentModally() override;

protected:
    friend class KTPrompt;
    KTAuthenticationPrompt() = default;
    void initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary) override;
};
