/*
 * Wraps a web engine view whose page follows the widget's light or dark palette. Construction
 * builds the page, registers the kit's scripts and records the starting appearance; later palette
 * changes reach the page through changeEvent(), which repaints the background and calls script
 * functions in the page. Input arrives at the engine's focus proxy rather than at this widget, so
 * an event filter on that proxy handles wheel and context menu events. Asynchronous script calls
 * share a table of completions keyed by handler name, and whichever answer comes first takes the
 * entry out, so a completion runs at most once.
 */
#include "KTAppearanceSensitiveWKWebView.h"

#include "KTWebKitContextMenuItemTag.h"
#include "KTWebResources.h"
#include "KTWebViewDelegate.h"
#include "Logging.h"

#include <KTUIKit/Views/KTAppearanceExtensions.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/Web/WebEngineProcess.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QUuid>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

// The base class keeps a narrow copy for what(), while m_description keeps the original text so
// that description() needs no conversion back.
KTAsyncJavaScriptError::KTAsyncJavaScriptError(Kind kind, const QString &description)
    : std::runtime_error(description.toStdString())
    , m_kind(kind)
    , m_description(description)
{
}

QString KTAppearanceSensitiveWKWebView::debuggingEnabledDefaultsKey()
{
    return u"KTWebKitDebuggingEnabled"_s;
}

bool KTAppearanceSensitiveWKWebView::isDebuggingEnabled()
{
    return platform::UserDefaults::standard().boolForKey(debuggingEnabledDefaultsKey());
}

namespace
{
platform::WebViewConfiguration withInspectorSetting(platform::WebViewConfiguration configuration)
{
    // The user default overrides whatever the caller put in this field; the parameter is a copy,
    // so the caller's configuration stays as it was.
    configuration.developerExtrasEnabled = KTAppearanceSensitiveWKWebView::isDebuggingEnabled();
    return configuration;
}
} // namespace

KTAppearanceSensitiveWKWebView::KTAppearanceSensitiveWKWebView(
    const platform::WebViewConfiguration &configuration, bool disableDefaultDarkModeStyles, QWidget *parent)
    : QWebEngineView(parent)
    , m_disableDefaultDarkModeStyles(disableDefaultDarkModeStyles)
{
    m_page = new platform::WebPage(withInspectorSetting(configuration), this);
    setPage(m_page);
    // The page must be set by now, since the setup dereferences m_page throughout.
    commonSetup();
}

KTAppearanceSensitiveWKWebView::~KTAppearanceSensitiveWKWebView()
{
    // Pending calls never complete once the view is gone; their owners are told nothing further.
    m_asyncJavascriptCallbacks.clear();
    // The tools window has no parent, so nothing else deletes it with the view. The pointer is
    // null if Inspect was never offered, and deleting null does nothing.
    delete m_developerTools;
}

void KTAppearanceSensitiveWKWebView::commonSetup()
{
    m_didInitialize = true;
    applyPageBackground();
    m_inspectable = m_page->configuration().developerExtrasEnabled;
    // This virtual call is made during construction, so it runs this class's version even for a
    // subclass that overrides it.
    configureWebViewUserStyles();

    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_isLoading = true; });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool) {
        m_isLoading = false;
        // The engine may have replaced its input widget during the load, so the filter is moved to
        // the current one.
        watchFocusProxy();
    });
    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) { handleNewWindowRequest(request.requestedUrl()); });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus, int) { Q_EMIT webContentProcessDidTerminate(); });
    // Sets the baseline for viewDidChangeEffectiveAppearance(), so a first palette change that
    // stays on the same side of light and dark emits no signal.
    m_lastDark = ktIsDarkMode(platform::Appearance::effectiveAppearance(this));
}

void KTAppearanceSensitiveWKWebView::configureWebViewUserStyles()
{
    using platform::WebViewConfiguration;
    // The flag is joined in front of pageStyles.js and so is declared before that script's code
    // runs. It is fixed here: the choice made at construction holds for the pages loaded later.
    const QString flag = m_disableDefaultDarkModeStyles ? u"var enableInternalDarkModeStyles = false;\n"_s : u"var enableInternalDarkModeStyles = true;\n"_s;
    m_page->addUserScript(
        WebViewConfiguration::userScript(u"ktHideUntilLaidOut"_s, ktWebResourceText(u"hideUntilLaidOut.js"_s), QWebEngineScript::DocumentCreation));
    m_page->addUserScript(WebViewConfiguration::userScript(u"ktPageStyles"_s, flag + ktWebResourceText(u"pageStyles.js"_s), QWebEngineScript::DocumentReady));
    m_page->addUserScript(
        WebViewConfiguration::userScript(u"ktRevealAfterLayout"_s, ktWebResourceText(u"revealAfterLayout.js"_s), QWebEngineScript::DocumentReady));
}

void KTAppearanceSensitiveWKWebView::updateContentForEffectiveAppearance()
{
    if (!m_didInitialize || m_isLoading)
        return;
    const bool dark = ktIsDarkMode(platform::Appearance::effectiveAppearance(this));
    const QString internal = dark ? u"internalSwitchToDarkMode"_s : u"internalSwitchToLightMode"_s;
    // The typeof test lets a page without the function pass without a script error. In dark mode
    // the script reads: if (typeof(internalSwitchToDarkMode) == 'function') {
    // internalSwitchToDarkMode(); }.
    m_page->runJavaScript("if (typeof("_L1 + internal + ") == 'function') { "_L1 + internal + "(); }"_L1, QWebEngineScript::ApplicationWorld);
    // The page's own switch lives in its own world and runs only where the page's scripts may run.
    if (m_page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled)) {
        const QString own = dark ? u"switchToDarkMode"_s : u"switchToLightMode"_s;
        m_page->runJavaScript("if (typeof("_L1 + own + ") == 'function') { "_L1 + own + "(); }"_L1, QWebEngineScript::MainWorld);
    }
}

void KTAppearanceSensitiveWKWebView::setDrawsBackground(bool draws)
{
    if (m_drawsBackground == draws)
        return;
    m_drawsBackground = draws;
    applyPageBackground();
}

void KTAppearanceSensitiveWKWebView::setFixedPageBackground(const std::optional<QColor> &colour)
{
    m_fixedPageBackground = colour;
    applyPageBackground();
}

void KTAppearanceSensitiveWKWebView::applyPageBackground()
{
    // Transparency wins over a fixed colour, which is kept and takes effect once drawing the
    // background is turned on. The palette's window colour changes with the appearance, which is
    // why changeEvent() calls this method again.
    const QColor colour = m_drawsBackground ? m_fixedPageBackground.value_or(palette().color(QPalette::Window)) : QColor(Qt::transparent);
    if (m_page->backgroundColor() != colour)
        m_page->setBackgroundColor(colour);
}

void KTAppearanceSensitiveWKWebView::viewDidChangeEffectiveAppearance()
{
    const bool dark = ktIsDarkMode(platform::Appearance::effectiveAppearance(this));
    // Palette changes that leave the light or dark state as it was, such as a new accent colour,
    // stop here.
    if (m_lastDark == dark)
        return;
    // Stored before the signal goes out, so a slot that causes another palette change is compared
    // with the new state.
    m_lastDark = dark;
    updateContentForEffectiveAppearance();
    Q_EMIT effectiveAppearanceChanged();
}

void KTAppearanceSensitiveWKWebView::changeEvent(QEvent *event)
{
    QWebEngineView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyPageBackground();
        viewDidChangeEffectiveAppearance();
    }
}

bool KTAppearanceSensitiveWKWebView::event(QEvent *event)
{
    // The engine adds its input widget as a child of the view, possibly after construction, so
    // child events are the cue to look for a new focus proxy.
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildAdded)
        watchFocusProxy();
    return QWebEngineView::event(event);
}

void KTAppearanceSensitiveWKWebView::watchFocusProxy()
{
    QWidget *proxy = focusProxy();
    if (!proxy || proxy == m_watchedFocusProxy)
        return;
    // Without this, a replaced widget that is still alive would keep sending its events through
    // the filter.
    if (m_watchedFocusProxy)
        m_watchedFocusProxy->removeEventFilter(this);
    m_watchedFocusProxy = proxy;
    proxy->installEventFilter(this);
}

bool KTAppearanceSensitiveWKWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedFocusProxy) {
        // With scrolling off, the wheel event is rebuilt for the parent, because its local
        // position must be in the parent's coordinates. With the parent's origin at global (100,
        // 50), a wheel event at global (130, 90) arrives at (30, 40). The original is consumed
        // even when there is no parent, so the page does not scroll.
        if (event->type() == QEvent::Wheel && !m_scrollEnabled) {
            if (QWidget *parent = parentWidget()) {
                auto *wheel = static_cast<QWheelEvent *>(event);
                const QPointF position = parent->mapFromGlobal(wheel->globalPosition());
                QWheelEvent forwarded(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                    wheel->phase(), wheel->inverted(), wheel->source());
                QApplication::sendEvent(parent, &forwarded);
            }
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            contextMenuEvent(static_cast<QContextMenuEvent *>(event));
            // Consuming the event keeps the engine from handling the same request a second time.
            return true;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

void KTAppearanceSensitiveWKWebView::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu asked for without a request of the engine (a label's Control-click) starts empty.
    QMenu *menu = lastContextMenuRequest() ? createStandardContextMenu() : new QMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    for (QAction *action : menu->actions()) {
        for (int webAction = 0; webAction < QWebEnginePage::WebActionCount; ++webAction) {
            // The page hands out one QAction object per web action, so comparing pointers tells
            // which action a menu entry is. Entries that match none, or whose action has no tag,
            // stay untagged.
            if (m_page->action(static_cast<QWebEnginePage::WebAction>(webAction)) == action) {
                if (auto tag = ktWebKitContextMenuItemTagForAction(static_cast<QWebEnginePage::WebAction>(webAction)))
                    ktSetContextMenuItemTag(action, *tag);
                break;
            }
        }
    }
    if (m_inspectable) {
        QAction *inspect = m_page->action(QWebEnginePage::InspectElement);
        if (!menu->actions().contains(inspect))
            menu->addAction(inspect);
        ktSetContextMenuItemTag(inspect, static_cast<int>(KTWebKitContextMenuItemTag::inspectElement));
        // The tools window is made on first need and kept when closed, so it can be shown again.
        // The connection sits inside this block because the inspect action belongs to the page and
        // outlives each menu; connecting every time would pile up connections.
        if (!m_developerTools) {
            m_developerTools = new QWebEngineView;
            m_developerTools->setAttribute(Qt::WA_DeleteOnClose, false);
            m_page->setDevToolsPage(m_developerTools->page());
            connect(inspect, &QAction::triggered, m_developerTools, &QWidget::show);
        }
    }
    if (m_delegate) {
        // The delegate may change the menu in place, or return another one whose entries then
        // replace these. A null answer keeps the menu as it is. Adding an action does not transfer
        // its ownership, so the returned menu's actions must live as long as this menu shows them.
        QMenu *chosen = m_delegate->ktWebViewMenu(this, menu, event);
        if (chosen && chosen != menu) {
            const QList<QAction *> items = chosen->actions();
            for (QAction *action : menu->actions())
                menu->removeAction(action);
            for (QAction *action : items)
                menu->addAction(action);
        }
    }
    if (menu->actions().isEmpty()) {
        // A menu that is not shown does not close, so delete-on-close would not free it.
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}

void KTAppearanceSensitiveWKWebView::handleNewWindowRequest(const QUrl &url)
{
    // A script can ask for a window without giving an address; there is then nothing to open.
    if (url.isEmpty())
        return;
    platform::WebEngineProcess::openExternalLink(url);
}

void KTAppearanceSensitiveWKWebView::ktInvokeAsyncJavaScriptFunction(const QString &functionBody, AsyncCompletion completion)
{
    // A fresh name for each call keeps overlapping calls apart. Without its hyphens it is 32
    // hexadecimal digits, so it can stand between quotes in the script without escaping.
    const QString handlerName = QUuid::createUuid().toString(QUuid::WithoutBraces).remove(u'-');
    m_asyncJavascriptCallbacks.insert(handlerName, std::move(completion));
    QPointer<KTAppearanceSensitiveWKWebView> self(this);
    scriptMessageRouter()->addHandler(handlerName, [self, handlerName](const QVariant &body, const platform::ScriptMessageRouter::Reply &reply) {
        // Answers the page's post before the completion runs, so the promise the script awaits
        // does not depend on what the completion does.
        reply(true, std::nullopt);
        if (self)
            self->receiveAsyncMessage(handlerName, body);
    });

    const QString quotedName = u'\'' + handlerName + u'\'';
    // The body becomes an inner async function, so it can use both await and return: "return 1 +
    // 1;" posts a ktAsyncJavaScriptResult of 2. The line break after the body keeps a trailing
    // line comment in it from swallowing the closing brace. The catch also covers a result that
    // fails to post.
    const QString script = "(async () => { try { const ktResult = await (async () => {\n"_L1 + functionBody + "\n})(); await window.ktMessageHandlers.post("_L1
        + quotedName + ", { ktAsyncJavaScriptResult: ktResult }); } catch (ktError) { await window.ktMessageHandlers.post("_L1 + quotedName
        + ", { ktAsyncJavaScriptError: String(ktError) }); } })();\n''"_L1;

    // This callback reports only that evaluation failed; results and thrown errors come through
    // the message handler. A syntax error in the body makes the whole script fail to parse, so no
    // string comes back and the completion gets evaluationFailed.
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, alive = std::weak_ptr<bool>(m_lifetime), handlerName](const QVariant &value) {
        // The script ends with an empty string literal: anything else means it was not evaluated at all. An
        // answer that comes while the view is being destroyed goes nowhere (the guard is asked first: the
        // pointer still reports the half-destroyed object).
        if (alive.expired() || !self || (value.isValid() && value.typeId() == QMetaType::QString))
            return;
        self->scriptMessageRouter()->removeHandler(handlerName);
        const AsyncCompletion pending = self->m_asyncJavascriptCallbacks.take(handlerName);
        if (pending)
            pending(std::nullopt, KTAsyncJavaScriptError(KTAsyncJavaScriptError::Kind::evaluationFailed, u"The script could not be evaluated"_s));
    });
}

void KTAppearanceSensitiveWKWebView::receiveAsyncMessage(const QString &handlerName, const QVariant &body)
{
    scriptMessageRouter()->removeHandler(handlerName);
    // The entry is taken out before the completion is called, so a repeated message finds nothing,
    // and the completion may itself start another call.
    const AsyncCompletion completion = m_asyncJavascriptCallbacks.take(handlerName);
    if (!completion)
        return;
    const QVariantMap dictionary = body.toMap();
    if (body.typeId() != QMetaType::QVariantMap || dictionary.isEmpty()) {
        completion(std::nullopt, std::nullopt);
        return;
    }
    const QVariant thrown = dictionary.value(u"ktAsyncJavaScriptError"_s);
    // The script posts String(ktError), so a thrown value arrives as text: throw new Error('x')
    // gives "Error: x".
    if (thrown.typeId() == QMetaType::QString) {
        completion(std::nullopt, KTAsyncJavaScriptError::javaScriptThrew(thrown.toString()));
        return;
    }
    const auto result = dictionary.constFind(u"ktAsyncJavaScriptResult"_s);
    // A missing key yields neither result nor error, while a key that is present is passed on even
    // when its value is null.
    completion(result == dictionary.constEnd() ? std::nullopt : std::optional<QVariant>(result.value()), std::nullopt);
}
