#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <KTUIKit/Prompts/KTAuthenticationPrompt.h>

#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

class QPushButton;

/**
 * The sign-in prompt of a subscription puzzle source: the kit's name-and-password prompt in a panel of the
 * application's own (its layout "PuzzleSourceAuthenticationPrompt"), with the icon shown, "Sign In" and
 * "Cancel", and a button at the lower left that opens the source's subscription page in the browser. The
 * button shows only while a subscription page is set.
 *
 * The prompt keeps nothing: the caller reads userSuppliedName() and userSuppliedPassword() when the first
 * button (1) ends it. Main thread only.
 */
class VANTRELAPP_EXPORT PuzzleSourceAuthenticationPrompt : public KTAuthenticationPrompt
{
    Q_OBJECT
public:
    /** The action of the subscription button. */
    static inline const QString ShowSubscriptionInfoAction = QStringLiteral("showSubscriptionInfo:");

    /** A prompt with the kit's default texts. */
    static std::shared_ptr<PuzzleSourceAuthenticationPrompt> make();
    /** A prompt with these texts; an absent one keeps the layout's own. */
    static std::shared_ptr<PuzzleSourceAuthenticationPrompt> make(std::optional<QString> title, std::optional<QString> explanationText,
        std::optional<QString> usernameLabel, std::optional<QString> usernamePreset, std::optional<QString> passwordLabel);

    /** "PuzzleSourceAuthenticationPrompt" of the application's bundle. */
    QString promptPanelNibName() const override;
    QString promptPanelNibLibrary() const override;

    const std::optional<QUrl> &subscriptionInfoURL() const { return m_subscriptionInfoURL; }
    /** Stores the page and shows the subscription button exactly when the page's address is not empty. */
    void setSubscriptionInfoURL(const std::optional<QUrl> &url);

    /** Outlet: the subscription button (the panel's layout sets it). */
    QPushButton *subscriptionInfoButton() const { return m_subscriptionInfoButton; }
    void setSubscriptionInfoButton(QPushButton *button) { m_subscriptionInfoButton = button; }

    /**
     * "showSubscriptionInfo:": opens the subscription page with the desktop's default handler.
     * \throws KTException (a programmer error) when no page is set.
     */
    void showSubscriptionInfo();

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

protected:
    friend class KTPrompt;
    PuzzleSourceAuthenticationPrompt() = default;
    void initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary) override;

private:
    std::optional<QUrl> m_subscriptionInfoURL;
    QPointer<QPushButton> m_subscriptionInfoButton;
};
