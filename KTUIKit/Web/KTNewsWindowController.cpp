#include "KTNewsWindowController.h"

#include <utility>

using namespace Qt::StringLiterals;

KTNewsWindowController::~KTNewsWindowController() = default;

KTNewsPresentationViewController::~KTNewsPresentationViewController() = default;

QString KTNewsWindowController::windowNibName() const
{
    return u"KTNewsWindowController"_s;
}

void KTNewsWindowController::loadWindow()
{
    KTWebWindowController::loadWindow();
    if (QWidget *loaded = window())
        loaded->setObjectName(windowNibName());
}

KTNavigationPolicy KTNewsWindowController::webContentWillReturnNavigationPolicy(
    KTWebContentViewController *controller, KTNavigationPolicy defaultPolicy, const platform::WebPage::NavigationAction &action)
{
    const KTNavigationPolicy policy = KTWebWindowController::webContentWillReturnNavigationPolicy(controller, defaultPolicy, action);
    // A link the person follows is the default's to judge (the browser, or a place on this page).
    if (action.type == QWebEnginePage::NavigationTypeLinkClicked)
        return policy;
    // The page given is the window's first load; whatever the page's own markup asks for later (a refresh, a
    // redirect, a frame) would show content from elsewhere without the page's content policy.
    if (action.isMainFrame && !std::exchange(m_givenPageRequested, true))
        return policy;
    return KTNavigationPolicy::cancel;
}
