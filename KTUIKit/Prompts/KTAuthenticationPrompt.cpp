/*
 * Puts an authentication view controller into the default prompt panel and passes the user's
 * entries on to the caller. The two make() overloads differ in the texts they hand to that
 * controller; present() then runs the prompt as a sheet or modally. The name and password are read
 * from the content controller's fields on request, so the prompt keeps no copy of them.
 */
#include "KTAuthenticationPrompt.h"

#include "KTAuthenticationViewController.h"

#include <Platform/UI/Threading/MainThreadChecker.h>

std::shared_ptr<KTAuthenticationPrompt> KTAuthenticationPrompt::make()
{
    return withDefaultPanelForContent<KTAuthenticationPrompt>(new KTAuthenticationViewController);
}

std::shared_ptr<KTAuthenticationPrompt> KTAuthenticationPrompt::make(std::optional<QString> title, std::optional<QString> explanationText,
    std::optional<QString> usernameLabel, std::optional<QString> usernamePreset, std::optional<QString> passwordLabel)
{
    return withDefaultPanelForContent<KTAuthenticationPrompt>(new KTAuthenticationViewController(
        std::move(title), std::move(explanationText), std::move(usernameLabel), std::move(usernamePreset), std::move(passwordLabel)));
}

void KTAuthenticationPrompt::initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary)
{
    KTPrompt::initWithPanelNibNamed(nibName, nibLibrary);
    setShowsIcon(true);
}

KTAuthenticationViewController *KTAuthenticationPrompt::authViewController() const
{
    auto *controller = qobject_cast<KTAuthenticationViewController *>(promptContentController());
    // The assertion works in debug builds only. Elsewhere a content controller of another type
    // gives null, which is why the callers test the result.
    Q_ASSERT_X(controller, "KTAuthenticationPrompt", "the content controller must be an authentication view controller");
    return controller;
}

QString KTAuthenticationPrompt::userSuppliedName() const
{
    KTAuthenticationViewController *controller = authViewController();
    return controller ? controller->userSuppliedName() : QString();
}

QString KTAuthenticationPrompt::userSuppliedPassword() const
{
    KTAuthenticationViewController *controller = authViewController();
    return controller ? controller->userSuppliedPassword() : QString();
}

void KTAuthenticationPrompt::present(const KTPresentationContext *context, const std::function<void(int)> &callback)
{
    platform::checkMainThread("KTAuthenticationPrompt::present");
    // A null context, or one that is not a window, falls through to the modal run, whose response
    // is handed to the callback if there is one.
    if (context && context->isWindow()) {
        presentAsModalSheet(context->window(), callback);
        return;
    }
    const int response = presentModally();
    if (callback)
        callback(response);
}

int KTAuthenticationPrompt::presentModally()
{
    platform::checkMainThread("KTAuthenticationPrompt::presentModally");
    // The focus has to be set before the base call, which returns a response and so comes back
    // after the user has answered.
    if (KTAuthenticationViewController *controller = authViewController())
        controller->makeUsernameOrPasswordFieldFirstResponder();
    return KTPrompt::presentModally();
}
