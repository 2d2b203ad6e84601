/*
 * Carries the delegate through launching, URL requests and the news check. Blocks handed in before
 * launching ends wait in a list that the did-finish step empties; later ones go to the main queue.
 * A URL request passes through the registered handlers and the delegate, and falls back to the
 * handler that was installed earlier. The news check comes last in launching and runs only if its
 * switch is on and its address is acceptable. Subclasses that override the launch methods must
 * call the base versions, or the queue is never run and URL requests are not received.
 */
#include "KTApplicationInfo.h"
#include "KTShellSeams.h"
#include "KTUserInterfaceApplication.h"
#include "KTUserInterfaceApplicationDelegate.h"

#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTUIKit/Logging.h>
#include <KTUIKit/Workspace/KTBrowserIntegration.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Network/URLOrigin.h>
#include <Platform/UI/Application/Application.h>

#include <QApplication>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

KTOpenURLEventHandler::~KTOpenURLEventHandler() = default;

void runAfterAppDidFinishLaunching(std::function<void()> block)
{
    auto *delegate = KTUserInterfaceApplication::ktDelegate();
    // An empty function is refused here because calling it later would throw.
    if (!delegate || !block)
        return;
    if (!delegate->m_applicationHasFinishedLaunching)
        delegate->m_actionsToRunAfterFinishedLaunching << std::move(block);
    else
        platform::MainQueue::async(std::move(block));
}

QString KTUserInterfaceApplicationDelegate::KTEnableNewsChecksKey()
{
    return u"KTEnableFenwaryNewsChecks"_s;
}

void KTUserInterfaceApplicationDelegate::applicationWillFinishLaunching()
{
    commonApplicationWillFinishLaunching();
}

void KTUserInterfaceApplicationDelegate::applicationDidFinishLaunching()
{
    commonApplicationDidFinishLaunching();
    initializeNewsPresenter(KTGlobalAlertContext());
}

void KTUserInterfaceApplicationDelegate::commonApplicationWillFinishLaunching()
{
    registerForGetURLEvent();
}

void KTUserInterfaceApplicationDelegate::commonApplicationDidFinishLaunching()
{
    // Set before the actions run, so an action that calls runAfterAppDidFinishLaunching() goes to
    // the main queue instead of a list that has already been taken.
    m_applicationHasFinishedLaunching = true;
    // Taking the list out leaves it empty, so a second call would not run the same actions again.
    const QList<std::function<void()>> actions = std::exchange(m_actionsToRunAfterFinishedLaunching, {});
    for (const auto &action : actions)
        action();
    // Registered after the queued actions, the delegate goes ahead of handlers they added;
    // handlers registered later go ahead of it in turn.
    registerOpenURLEventHandler(this);
}

void KTUserInterfaceApplicationDelegate::registerOpenURLEventHandler(QObject *handler)
{
    if (!handler)
        return;
    for (const QPointer<QObject> &entry : std::as_const(m_openURLEventHandlers)) {
        if (entry == handler)
            return;
    }
    // Newest first: registering A and then B gives the order B, A.
    m_openURLEventHandlers.prepend(handler);
}

void KTUserInterfaceApplicationDelegate::unregisterOpenURLEventHandler(QObject *handler)
{
    for (qsizetype i = 0; i < m_openURLEventHandlers.size(); ++i) {
        if (m_openURLEventHandlers[i] == handler) {
            m_openURLEventHandlers.removeAt(i);
            return;
        }
    }
}

QList<QObject *> KTUserInterfaceApplicationDelegate::openURLEventHandlers() const
{
    QList<QObject *> handlers;
    for (const QPointer<QObject> &entry : m_openURLEventHandlers) {
        // A destroyed handler leaves a null entry in the list, which is skipped here.
        if (entry)
            handlers << entry;
    }
    return handlers;
}

bool KTUserInterfaceApplicationDelegate::sendURLToOpenEventHandlers(const QUrl &url)
{
    // Works on a copy, since a handler may register or unregister others while it runs. The weak
    // entries also cover a handler destroyed by an earlier one: the cast of null gives null and it
    // is skipped.
    const QList<QPointer<QObject>> handlers = m_openURLEventHandlers;
    for (const QPointer<QObject> &entry : handlers) {
        if (auto *handler = dynamic_cast<KTOpenURLEventHandler *>(entry.data())) {
            if (handler->handleEventRequestToOpenURL(url))
                return true;
        }
    }
    return false;
}

bool KTUserInterfaceApplicationDelegate::handleEventRequestToOpenURL(const QUrl &)
{
    return false;
}

void KTUserInterfaceApplicationDelegate::registerForGetURLEvent()
{
    auto previous = platform::URLEventDispatcher::installHandler([this](const QString &urlText) { handleGetURLEvent(urlText); });
    // Registering twice must not make the delegate its own previous handler.
    if (!m_registeredForURLEvents)
        m_previousURLHandler = std::move(previous);
    // The destructor removes the installed handler only when this is set. The handler captures
    // this object, so it must not stay installed longer than the delegate lives.
    m_registeredForURLEvents = true;
}

void KTUserInterfaceApplicationDelegate::handleGetURLEvent(const QString &urlText)
{
    const QUrl url(urlText, QUrl::StrictMode);
    // Text without a scheme, such as "page", is a valid relative URL, hence the separate scheme
    // check.
    if (url.isValid() && !url.isEmpty() && !url.scheme().isEmpty()) {
        if (sendURLToOpenEventHandlers(url) || handleEventRequestToOpenURL(url)) {
            activateIgnoringOtherApps();
            return;
        }
    }
    // The previous handler gets the original text, not the parsed URL, so it also sees requests
    // that failed strict parsing. Without one, the request is dropped.
    if (m_previousURLHandler)
        m_previousURLHandler(urlText);
}

QString KTUserInterfaceApplicationDelegate::ktApplicationSpecificURLScheme()
{
    return ktStringByDeletingWhitespaceAndNewlines(ktApplicationName()).toLower();
}

QUrl KTUserInterfaceApplicationDelegate::ktApplicationSpecificURLWithRelativeString(const QString &relative)
{
    return QUrl(ktApplicationSpecificURLScheme() + u"://"_s + relative, QUrl::StrictMode);
}

void KTUserInterfaceApplicationDelegate::activateIgnoringOtherApps()
{
    QWidget *window = platform::Application::mainWindow();
    if (!window)
        window = platform::Application::keyWindow();
    if (window) {
        window->raise();
        window->activateWindow();
    }
}

void KTUserInterfaceApplicationDelegate::openURLInBrowser(const QUrl &url)
{
    openURLInDefaultApplication(url);
}

void KTUserInterfaceApplicationDelegate::openURLStringInBrowser(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        openURLInBrowser(url);
}

void KTUserInterfaceApplicationDelegate::initializeNewsPresenter(const KTPresentationContext &context)
{
    auto &defaults = platform::UserDefaults::standard();
    // Registered before it is read, so the switch counts as on until a value is stored for it.
    defaults.registerDefaults({{KTEnableNewsChecksKey(), true}});
    if (!defaults.boolForKey(KTEnableNewsChecksKey()))
        return;
    // A stored address wins over the built-in one; a stored empty string also wins, and so turns
    // the check off.
    const QString base = defaults.stringForKey(KTNewsCheckBaseURLKey()).value_or(KTApplicationAddressDefaults().value(KTNewsCheckBaseURLKey()).toString());
    if (base.isEmpty())
        return;
    const QUrl url(base + u"/news/check.php"_s, QUrl::StrictMode);
    // Over plain http anyone on the way could put a page of their choosing into a window and read the system
    // profile: only https is asked (plain http only to this machine, which tests use).
    const bool secure = url.scheme() == u"https"_s || (url.scheme() == u"http"_s && platform::isLoopbackHost(url.host()));
    if (!url.isValid() || url.host().isEmpty() || !secure) {
        qCInfo(lcKTUIKit) << "No news check: the news address is not an https address";
        return;
    }
    m_newsPresenter = KTNewsPresenter::make(url, context);
    if (!m_newsPresenter)
        return;
    // Set before the check starts, so that even a check finishing at once is reported.
    m_newsPresenter->setFinishedHandler([this](KTNewsPresenter &presenter) { newsPresenterFinishedChecking(presenter); });
    m_newsPresenter->checkForNews();
}

void KTUserInterfaceApplicationDelegate::checkForNews(QObject *)
{
    // There is no presenter when the switch was off or the address was refused, and a manual check
    // then does nothing.
    if (m_newsPresenter)
        m_newsPresenter->checkForNews();
}

void KTUserInterfaceApplicationDelegate::newsPresenterFinishedChecking(KTNewsPresenter &presenter)
{
    if (presenter.hasPendingNews())
        presenter.presentPendingNews();
}
