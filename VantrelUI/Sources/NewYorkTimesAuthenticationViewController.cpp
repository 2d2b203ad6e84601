/*
 * Signs the user in on the publisher's login page, shown in a web window, and reports whether a
 * session cookie came of it. present() runs the window as a sheet or, without a parent window, as
 * a modal session. A detection script in the page posts a message; receiveScriptMessage() then
 * builds the cookie string from a running copy of the profile's cookies and closes the window. The
 * end of the sheet or session leads through windowWillClose() to cleanUp(), which calls the
 * completion handler once. Deferred callbacks hold the sheet through a QPointer, since it can be
 * destroyed before they run.
 */
#include <VantrelUI/Sources/NewYorkTimesAuthenticationViewController.h>

#include <VantrelUI/Logging.h>

#include <KTUIKit/Web/KTAppearanceSensitiveWKWebView.h>
#include <KTUIKit/Web/KTWebContentViewController.h>
#include <KTUIKit/Web/KTWebWindowController.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Network/URLOrigin.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/ModalSession.h>
#include <Platform/UI/Windows/Sheets.h>
#include <Platform/UI/Windows/WindowFunctions.h>
#include <Platform/Web/WebProfiles.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

namespace
{

// One setting for the whole process; while it is unset, publisherDomainSuffix() supplies the
// default.
std::optional<QString> &domainSuffixSetting()
{
    static std::optional<QString> suffix;
    return suffix;
}

/** A JavaScript string literal of \a text (JSON's form of a string is one). */
QString javaScriptString(const QString &text)
{
    // JSON does the escaping: the text a"b becomes ["a\"b"], and cutting the first and last byte
    // leaves a quoted literal.
    const QByteArray array = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    // "[" and "]" around the one string.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

/** The message body as a dictionary of strings, or nothing when it is anything else. */
std::optional<QVariantMap> stringDictionary(const QVariant &body)
{
    // An object may arrive in any of three Qt types, depending on how the message was converted,
    // and all are brought to one map.
    QVariantMap map;
    if (body.typeId() == QMetaType::QVariantMap)
        map = body.toMap();
    else if (body.typeId() == QMetaType::QJsonObject)
        map = body.toJsonObject().toVariantMap();
    else if (body.typeId() == QMetaType::QJsonValue && body.toJsonValue().isObject())
        map = body.toJsonValue().toObject().toVariantMap();
    else
        return std::nullopt;
    // A single value that is not a string rejects the whole message; an empty object passes and
    // simply has no action.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
    }
    return map;
}

} // namespace

/** Passes the content controller's calls to the sheet, and the finished loads on to the window that sizes itself by them. */
class NewYorkTimesAuthenticationViewController::ContentDelegate final : public KTWebContentViewControllerDelegate
{
public:
    // Weak, because the content controller shares ownership of this delegate and may keep it after
    // the sheet has gone.
    QPointer<NewYorkTimesAuthenticationViewController> sheet;

    void webContentWillUseConfiguration(KTWebContentViewController *, platform::WebViewConfiguration &configuration) override
    {
        if (!sheet)
            return;
        QPointer<NewYorkTimesAuthenticationViewController> target = sheet;
        configuration.addScriptMessageHandler(MessageHandlerName, [target](const QVariant &body, const platform::ScriptMessageRouter::Reply &reply) {
            // Answered before the message is handled, as handling it can close the window the page
            // is in.
            reply({}, std::nullopt);
            if (target)
                target->receiveScriptMessage(body);
        });
        // Once for the page and every page after it; the guard keeps it out of pages of other hosts.
        configuration.addUserScript(platform::WebViewConfiguration::userScript(u"authenticationDetectionScript"_s,
            guardedDetectionScript(sheet->m_authenticationDetectionScript, publisherDomainSuffix()), QWebEngineScript::DocumentCreation));
    }
    void webContentDidFinishLoading(KTWebContentViewController *controller, const QString &title, QSizeF contentSize) override
    {
        if (sheet && sheet->m_webWindowController)
            sheet->m_webWindowController->webContentDidFinishLoading(controller, title, contentSize);
    }
    KTNavigationPolicy webContentWillReturnNavigationPolicy(
        KTWebContentViewController *, KTNavigationPolicy defaultPolicy, const platform::WebPage::NavigationAction &action) override
    {
        return sheet ? sheet->navigationPolicy(defaultPolicy, action) : defaultPolicy;
    }
};

NewYorkTimesAuthenticationViewController::NewYorkTimesAuthenticationViewController(
    const QUrl &loginPageURL, const QString &authenticationDetectionScript, QObject *parent)
    : KTViewController(parent)
    , m_loginPageURL(loginPageURL)
    , m_authenticationDetectionScript(authenticationDetectionScript)
    , m_contentDelegate(std::make_shared<ContentDelegate>())
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    // Must be set before the content controller is made: asked for a configuration without a
    // sheet, the delegate adds neither the message handler nor the script.
    m_contentDelegate->sheet = this;

    // Qt's cookie store cannot be asked for all its cookies at once: the sheet keeps a copy from its start.
    QWebEngineCookieStore *store = platform::WebProfiles::persistentProfile()->cookieStore();
    // Both signals are connected before loadAllCookies(), so the stored cookies it announces reach
    // the copy too.
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &cookie) { mirrorCookie(cookie, true); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &cookie) { mirrorCookie(cookie, false); });
    store->loadAllCookies();

    m_webContentViewController = new KTWebContentViewController(KTWebContent::remoteWebContent(m_loginPageURL), m_contentDelegate, true);
    // The publisher's page is drawn as the web draws it, without our dark styles: its text expects the web's white
    // canvas, and on the dark window colour a page without a background of its own read black on dark.
    if (KTAppearanceSensitiveWKWebView *view = m_webContentViewController->webView())
        view->setFixedPageBackground(QColor(Qt::white));
    m_webWindowController = new KTWebWindowController(m_webContentViewController, std::nullopt, std::nullopt, this);
    Q_ASSERT_X(m_webWindowController->window(), "NewYorkTimesAuthenticationViewController", "a web window controller without a window");
}

NewYorkTimesAuthenticationViewController::~NewYorkTimesAuthenticationViewController()
{
    // A QPointer is cleared only in QObject's own destructor, which runs after this one. Clearing
    // it here keeps the delegate from calling into a sheet that is partly destroyed.
    m_contentDelegate->sheet = nullptr;
}

QString NewYorkTimesAuthenticationViewController::publisherDomainSuffix()
{
    // The leading dot makes a match begin at a label boundary: a longer name that merely ends in
    // the same letters does not match, and neither does the bare domain.
    return domainSuffixSetting().value_or(u".nytimes.com"_s);
}

void NewYorkTimesAuthenticationViewController::setPublisherDomainSuffix(const std::optional<QString> &suffix)
{
    // Passing nothing restores the default. The suffix is written into the detection script when
    // the web view is configured, so a later change does not reach a sheet that already has its
    // script.
    domainSuffixSetting() = suffix;
}

bool NewYorkTimesAuthenticationViewController::isAcceptableLoginPage(const QUrl &url)
{
    if (!url.isValid() || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host();
    const QString suffix = publisherDomainSuffix();
    // The empty suffix needs its own test, because every string ends with an empty one. QUrl gives
    // hosts in lower case and the comparison is case-sensitive, so the suffix has to be in lower
    // case.
    if (suffix.isEmpty() || !host.endsWith(suffix))
        return false;
    // Plain http is accepted for a loopback host alone, and that host must have matched the suffix
    // as well.
    return url.scheme() == u"https"_s || (url.scheme() == u"http"_s && platform::isLoopbackHost(host));
}

PuzzleAggregator::NewYorkTimesSignInPresenter NewYorkTimesAuthenticationViewController::signInPresenter()
{
    return [](const PuzzleSource &definition, const std::optional<KTPresentationContext> &context, std::function<void(bool, const QString &)> done) {
        auto *sheet = new NewYorkTimesAuthenticationViewController(
            definition.authenticationPageURL().value_or(QUrl()), definition.authenticationPageScript().value_or(QString()));
        // The sheet has no parent and is released by its completion. That runs inside the sheet's
        // own cleanUp(), hence deleteLater() rather than delete, and the cookie string is read out
        // first.
        QPointer<NewYorkTimesAuthenticationViewController> guard(sheet);
        sheet->present(context, [guard, done](bool signedIn) {
            const QString cookie = guard ? guard->cookieString() : QString();
            if (guard)
                guard->deleteLater();
            done(signedIn, cookie);
        });
    };
}

QString NewYorkTimesAuthenticationViewController::guardedDetectionScript(const QString &script, const QString &domainSuffix)
{
    // The listed script is compiled from a string inside the guard, so no text of its own can end the guard early.
    return u"(function () {\n"
           "  var suffix = "_s
        + javaScriptString(domainSuffix)
        + u";\n"
          "  if (!suffix || !window.location.hostname.endsWith(suffix)) return;\n"
          "  var handler = { postMessage: function (body) {\n"
          "    window.ktMessageHandlers.post("_s
        + javaScriptString(MessageHandlerName)
        + u", body).catch(function () {});\n"
          "  } };\n"
          "  window.webkit = { messageHandlers: Object.freeze({ "_s
        + MessageHandlerName
        + u": Object.freeze(handler) }) };\n"
          "  try { (new Function("_s
        + javaScriptString(script)
        + u"))(); } catch (error) { console.error('Sign-in detection script: ' + error); }\n"
          "})();"_s;
}

void NewYorkTimesAuthenticationViewController::present(const std::optional<KTPresentationContext> &context, std::function<void(bool)> completionHandler)
{
    if (!platform::checkMainThread("NewYorkTimesAuthenticationViewController::present"))
        return;
    m_completionHandler = std::move(completionHandler);
    QWidget *window = m_webWindowController ? m_webWindowController->window() : nullptr;
    // A sheet needs both windows. beginSheet() takes a callback for its end, so present() returns
    // while the sheet is still up.
    if (window && context && context->window()) {
        m_presentedAsSheet = true;
        QPointer<NewYorkTimesAuthenticationViewController> self(this);
        platform::beginSheet(context->window(), window, [self](int) {
            // However the sheet ended, the outcome is whether a cookie came: called once, from the cleanup.
            if (self)
                self->windowWillClose();
        });
        return;
    }
    QPointer<NewYorkTimesAuthenticationViewController> self(this);
    // Put off to a later turn of the main queue, so that present() returns to its caller before
    // the modal session blocks.
    platform::MainQueue::async([self] {
        if (self)
            self->presentModally();
    });
}

void NewYorkTimesAuthenticationViewController::presentModally()
{
    QWidget *window = m_webWindowController ? m_webWindowController->window() : nullptr;
    // With no window to show, cleanUp() still reports to the caller, with false as no cookie was
    // collected. If cleanup has already run, the call does nothing.
    if (!window || m_didRunCleanupAfterDismissal) {
        cleanUp();
        return;
    }
    QPointer<NewYorkTimesAuthenticationViewController> self(this);
    platform::centerWindow(window);
    // The session runs a local event loop: timers and network answers go on while the window is up.
    platform::runModal(window);
    // The sheet may have been destroyed while the session's event loop was running.
    if (self)
        self->windowWillClose();
}

void NewYorkTimesAuthenticationViewController::receiveScriptMessage(const QVariant &body)
{
    // Messages still under way when the sheet has finished must not change the cookie string or
    // close anything.
    if (m_didRunCleanupAfterDismissal)
        return;
    const std::optional<QVariantMap> dictionary = stringDictionary(body);
    // A body that is not a dictionary of strings yields an empty action and takes the path for
    // unknown messages below.
    const QString action = dictionary ? dictionary->value(u"action"_s).toString() : QString();
    if (action == u"loginCompleted"_s) {
        QStringList pairs;
        // The same cookie name can exist for several domains or paths; all matches are kept and
        // joined as "name=a; name=b". With no match the string is empty, which cleanUp() reports
        // as not signed in.
        for (const QNetworkCookie &cookie : std::as_const(m_cookies)) {
            if (cookie.name() == SessionCookieName)
                pairs << QString::fromLatin1(cookie.name()) + u'=' + QString::fromUtf8(cookie.value());
        }
        m_cookieString = pairs.join(u"; "_s);
        // Here the outcome is left to windowWillClose(), which runs when the sheet or modal
        // session ends.
        closeWindow();
        return;
    }
    if (action == u"loginCanceled"_s)
        m_cookieString.clear();
    else
        qCWarning(lcVantrelUI, "The sign-in page posted a message that is no known action; the sign-in window closes");
    closeWindow();
    cleanUp();
}

KTNavigationPolicy NewYorkTimesAuthenticationViewController::navigationPolicy(
    KTNavigationPolicy defaultPolicy, const platform::WebPage::NavigationAction &action) const
{
    const QString suffix = publisherDomainSuffix();
    // Clicked links to the publisher's own paths starting with "/auth" are allowed whatever the
    // default says, so a sign-in made of several pages can go on in this window. Redirects, form
    // posts and other links keep the default policy.
    if (action.type == QWebEnginePage::NavigationTypeLinkClicked && !suffix.isEmpty() && action.url.host().endsWith(suffix)
        && action.url.path().startsWith(u"/auth"_s))
        return KTNavigationPolicy::allow;
    return defaultPolicy;
}

void NewYorkTimesAuthenticationViewController::closeWindow()
{
    QWidget *window = m_webWindowController && m_webWindowController->isWindowLoaded() ? m_webWindowController->window() : nullptr;
    if (!window)
        return;
    // endSheet() applies while the window is still attached to a parent; a modal window, or a
    // sheet already detached, is closed directly.
    if (m_presentedAsSheet && platform::sheetParent(window))
        platform::endSheet(window, platform::ModalResponse::Stop);
    else
        window->close();
}

void NewYorkTimesAuthenticationViewController::windowWillClose()
{
    QWidget *window = m_webWindowController && m_webWindowController->isWindowLoaded() ? m_webWindowController->window() : nullptr;
    // The session is stopped only if it belongs to this window, so another window's modal session
    // goes on.
    if (window && platform::modalWindow() == window)
        platform::stopModal();
    if (m_webContentViewController && m_webContentViewController->webView())
        m_webContentViewController->webView()->scriptMessageRouter()->removeHandler(MessageHandlerName);
    cleanUp();
}

void NewYorkTimesAuthenticationViewController::cleanUp()
{
    // The flag is set before anything else, so a second call, including one made from within the
    // completion handler, returns at once. Several paths lead here, and this is what makes the
    // handler run once.
    if (std::exchange(m_didRunCleanupAfterDismissal, true))
        return;
    if (m_webContentViewController && m_webContentViewController->webView())
        m_webContentViewController->webView()->scriptMessageRouter()->removeHandler(MessageHandlerName);
    // The handler is moved out of the member before it is called, so whatever it captured is
    // released when this call ends.
    if (auto handler = std::exchange(m_completionHandler, {}))
        handler(!m_cookieString.isEmpty());
}

void NewYorkTimesAuthenticationViewController::mirrorCookie(const QNetworkCookie &cookie, bool added)
{
    // Cookies count as the same by name, domain and path. Dropping the old entry first means a
    // changed cookie replaces its earlier value; for a removal this step is all there is to do.
    m_cookies.removeIf([&](const QNetworkCookie &kept) { return kept.hasSameIdentifier(cookie); });
    if (added)
        m_cookies.append(cookie);
}
