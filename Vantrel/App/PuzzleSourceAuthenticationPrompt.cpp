/*
 * Builds the sign-in panel by loading the kit's prompt layout and adding a subscription button to
 * it. initWithPanelNibNamed() registers buildPanel() under LayoutName and then lets the base class
 * load the panel, during which buildPanel() hands the new button back to the prompt. The button
 * starts hidden, and setSubscriptionInfoURL() shows or hides it, so the panel has to be loaded
 * before that call. A click returns through performAction(), which keeps the subscription action
 * and passes the others to the base class.
 */
#include "PuzzleSourceAuthenticationPrompt.h"

#include "PuzzleSourceAuthenticationViewController.h"

#include <Vantrel/App/VantrelStrings.h>

#include <KTFoundation/Errors/KTException.h>
#include <KTUIKit/Workspace/KTBrowserIntegration.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>

#include <QPushButton>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

// Registration and promptPanelNibName() share this name; if they differed, the registered layout
// would not be the one asked for.
const QString LayoutName = u"PuzzleSourceAuthenticationPrompt"_s;
constexpr double Margin = 20;

QString library()
{
    return platform::LayoutRegistry::libraryForClass(PuzzleSourceAuthenticationPrompt::staticMetaObject);
}

/** The kit's standard prompt panel with "Sign In" for its first button and the subscription button at the lower left. */
QWidget *buildPanel(QObject *owner)
{
    // Loading with the prompt as owner connects its outlets, which is why firstButton() and
    // secondButton() can be read straight afterwards.
    QWidget *panel = platform::LayoutRegistry::load(u"KTUIKit"_s, u"KTPrompt"_s, owner);
    auto *prompt = qobject_cast<PuzzleSourceAuthenticationPrompt *>(owner);
    // With another kind of owner, or with a button missing, the kit's panel is returned as it was
    // loaded; a failed load returns null.
    if (!panel || !prompt || !prompt->firstButton() || !prompt->secondButton())
        return panel;
    prompt->firstButton()->setText(VantrelLocalizedString(u"Sign In"_s));

    auto *subscription = new platform::Button(VantrelLocalizedString(u"Subscription Info…"_s), panel);
    subscription->setAction(PuzzleSourceAuthenticationPrompt::ShowSubscriptionInfoAction);
    subscription->setTarget(owner);
    // Keeps Return from pressing this button.
    subscription->setAutoDefault(false);
    subscription->setHidden(true);
    // The constraints below place the button, not its autoresizing mask.
    platform::setTranslatesAutoresizingMaskIntoConstraints(subscription, false);
    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    QPushButton *cancel = prompt->secondButton();
    // The button starts 20 from the panel's leading edge, level with the top of Cancel, and Cancel
    // stays at least 12 beyond its end. A button 130 wide ends at 150, so Cancel begins at 162 or
    // later, which leaves room for longer translations.
    platform::addConstraints(panel,
        {LayoutAnchor(subscription, LayoutAttribute::Leading).constraintEqualTo({panel, LayoutAttribute::Leading}, Margin),
            LayoutAnchor(subscription, LayoutAttribute::Top).constraintEqualTo({cancel, LayoutAttribute::Top}),
            LayoutAnchor(cancel, LayoutAttribute::Leading).constraintGreaterThanOrEqualTo({subscription, LayoutAttribute::Trailing}, 12)});
    prompt->setSubscriptionInfoButton(subscription);
    return panel;
}

void registerPanel()
{
    // Several prompts can be made in one run, but the layout is registered once.
    static std::once_flag once;
    std::call_once(once, [] { platform::LayoutRegistry::registerLayout(library(), LayoutName, buildPanel); });
}

} // namespace

std::shared_ptr<PuzzleSourceAuthenticationPrompt> PuzzleSourceAuthenticationPrompt::make()
{
    return withDefaultPanelForContent<PuzzleSourceAuthenticationPrompt>(new PuzzleSourceAuthenticationViewController);
}

std::shared_ptr<PuzzleSourceAuthenticationPrompt> PuzzleSourceAuthenticationPrompt::make(std::optional<QString> title, std::optional<QString> explanationText,
    std::optional<QString> usernameLabel, std::optional<QString> usernamePreset, std::optional<QString> passwordLabel)
{
    return withDefaultPanelForContent<PuzzleSourceAuthenticationPrompt>(new PuzzleSourceAuthenticationViewController(
        std::move(title), std::move(explanationText), std::move(usernameLabel), std::move(usernamePreset), std::move(passwordLabel)));
}

QString PuzzleSourceAuthenticationPrompt::promptPanelNibName() const
{
    return LayoutName;
}

QString PuzzleSourceAuthenticationPrompt::promptPanelNibLibrary() const
{
    return library();
}

void PuzzleSourceAuthenticationPrompt::initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary)
{
    // The outlet is reset before the base class loads the panel; done afterwards, it would wipe
    // the button buildPanel() has just set. The layout must also be registered by then to be found
    // by name.
    m_subscriptionInfoURL.reset();
    m_subscriptionInfoButton = nullptr;
    registerPanel();
    // Loads the panel (which sets the outlets) and shows the icon.
    KTAuthenticationPrompt::initWithPanelNibNamed(nibName, nibLibrary);
}

void PuzzleSourceAuthenticationPrompt::setSubscriptionInfoURL(const std::optional<QUrl> &url)
{
    m_subscriptionInfoURL = url;
    Q_ASSERT_X(m_subscriptionInfoButton, "PuzzleSourceAuthenticationPrompt", "the panel must be loaded before the subscription page is set");
    // A URL that is present but empty hides the button, just as an absent one does.
    if (m_subscriptionInfoButton)
        m_subscriptionInfoButton->setHidden(!url || url->toString(QUrl::FullyEncoded).isEmpty());
}

void PuzzleSourceAuthenticationPrompt::showSubscriptionInfo()
{
    // The raised exception leaves the method, so the URL is not read when there is none.
    if (!m_subscriptionInfoURL)
        ktRaiseProgrammerErrorExceptionWithDescription(u"Show subscription info reached without subscription URL set"_s);
    openURLInDefaultApplication(*m_subscriptionInfoURL);
}

bool PuzzleSourceAuthenticationPrompt::respondsToAction(const QString &action) const
{
    return action == ShowSubscriptionInfoAction || KTAuthenticationPrompt::respondsToAction(action);
}

void PuzzleSourceAuthenticationPrompt::performAction(const QString &action, QObject *sender)
{
    // Passing the rest on keeps the prompt's inherited buttons working.
    if (action == ShowSubscriptionInfoAction)
        showSubscriptionInfo();
    else
        KTAuthenticationPrompt::performAction(action, sender);
}
