/*
 * Takes a web view through one cycle per load: the delegate is told, the page loads, a script
 * measures it, and its title and size go to the delegate, then out as a signal, after which a
 * waiting ready handler is called. The view is made and starts loading in the constructor, before
 * it sits in any widget; the controller's own container takes it in later. Navigations pass
 * through a default policy that the delegate can overrule. Answers from the page arrive
 * asynchronously, so callbacks that use the controller first check that it still exists.
 */
#include "KTWebContentViewController.h"

#include "KTAppearanceSensitiveWKWebView.h"
#include "KTWebKitContextMenuItemTag.h"
#include "Logging.h"

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Web/WebEngineProcess.h>
#include <Platform/Web/WebProfiles.h>

#include <QAction>
#include <QMenu>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

using namespace Qt::StringLiterals;

QString KTWebContentViewController::userAgent()
{
    return u"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.4 Safari/605.1.15"_s;
}

// The delegate gets its first two calls while this constructor is still running, so it must not
// expect its owner to hold the controller's pointer yet.
KTWebContentViewController::KTWebContentViewController(
    const KTWebContent &content, std::weak_ptr<KTWebContentViewControllerDelegate> delegate, bool disableDefaultDarkModeStyles, QObject *parent)
    : KTViewController(parent)
    , m_windowContent(content)
    , m_webContentDelegate(std::move(delegate))
    , m_exclusiveQueue(std::make_unique<platform::SerialQueue>("com.fenwary.webcontent."_L1 + QUuid::createUuid().toString(QUuid::WithoutBraces)))
{
    // A virtual call made in a constructor runs this class's version: a subclass's override of
    // setupWebView, or of loadHTMLPage called from it, is not reached here.
    setupWebView(disableDefaultDarkModeStyles);
}

KTWebContentViewController::~KTWebContentViewController()
{
    if (m_timeoutWorkItem)
        m_timeoutWorkItem->cancel();
    if (m_internalWebView) {
        // A view that sits in the container outlives this destructor body, since the base class
        // deletes it later. Its menu delegate, navigation callback and page signals all lead back
        // to this object, so they are cut first.
        m_internalWebView->setDelegate(nullptr);
        m_internalWebView->webPage()->setNavigationPolicy({});
        m_internalWebView->page()->disconnect(this);
        // A view never placed in a window is the controller's to delete.
        if (!m_internalWebView->parentWidget())
            delete m_internalWebView;
    }
}

void KTWebContentViewController::setupWebView(bool disableDefaultDarkModeStyles)
{
    if (m_internalWebView)
        return;
    platform::WebViewConfiguration configuration;
    configuration.javaScriptCanOpenWindowsAutomatically = false;
    // HTML strings come from servers (news, notices): shown as documents, never run. Remote pages (a sign-in)
    // and the application's own local pages need their scripts; remote pages keep their cookies.
    configuration.javaScriptEnabled = m_windowContent.kind != KTWebContent::Kind::htmlContent;
    if (m_windowContent.kind == KTWebContent::Kind::remoteWebContent)
        configuration.profile = platform::WebProfiles::persistentProfile();
    // The delegate must change the configuration before the view is built from it, and may
    // override the choices made above. m_internalWebView is still null during this call.
    if (auto delegate = m_webContentDelegate.lock())
        delegate->webContentWillUseConfiguration(this, configuration);

    m_internalWebView = new KTAppearanceSensitiveWKWebView(configuration, disableDefaultDarkModeStyles);
    m_internalWebView->setDelegate(this);
    m_internalWebView->setDrawsBackground(true);
    // The callback holds a bare pointer to the controller, which is why the destructor replaces it
    // with an empty one. Any answer but cancel lets the navigation go on in this view.
    m_internalWebView->webPage()->setNavigationPolicy(
        [this](const platform::WebPage::NavigationAction &action) { return decideNavigation(action) != KTNavigationPolicy::cancel; });
    // The profile is shared: the user agent is set for this page's requests through its profile only when
    // the page has a profile of its own making; the shared profiles carry it for every page they serve.
    m_internalWebView->page()->profile()->setHttpUserAgent(userAgent());
    // A failed load is neither measured nor reported, so a handler waiting in whenReady is then
    // released by its time-out.
    connect(m_internalWebView->page(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok)
            webViewDidFinish();
    });
    loadHTMLPage();
}

KTAppearanceSensitiveWKWebView *KTWebContentViewController::webView()
{
    (void)view();
    return m_internalWebView;
}

void KTWebContentViewController::loadView()
{
    auto *container = new QWidget;
    setView(container);
    setViewIsLoaded(true);
}

// Puts the web view, which has existed since the constructor and may already be loading, into the
// container.
void KTWebContentViewController::viewDidLoad()
{
    KTViewController::viewDidLoad();
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the container the web view's parent, and with that its owner; the
    // destructor's check for a parent relies on this.
    layout->addWidget(m_internalWebView);
}

void KTWebContentViewController::loadHTMLPage()
{
    if (auto delegate = m_webContentDelegate.lock())
        delegate->webContentWillBeginLoading(this);
    auto *page = m_internalWebView->page();
    // Set before each load and not just in the configuration, because replaceWebContent can change
    // the kind of content while the same page object stays in use.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, m_windowContent.kind != KTWebContent::Kind::htmlContent);
    switch (m_windowContent.kind) {
    case KTWebContent::Kind::htmlContent:
        // The second argument is the base address against which relative links and images in the
        // string are resolved.
        page->setHtml(m_windowContent.html, m_windowContent.url);
        break;
    case KTWebContent::Kind::remoteWebContent:
    case KTWebContent::Kind::localWebContent:
        page->load(m_windowContent.url);
        break;
    }
}

// Reuses the view and page for new content. Clearing the loaded flag makes later whenReady calls
// wait again; a handler that is already waiting stays in place and is released by the next
// finished load or by its time-out.
void KTWebContentViewController::replaceWebContent(const KTWebContent &updatedContent)
{
    m_internalWebView->stop();
    m_windowContent = updatedContent;
    m_contentHasLoaded = false;
    loadHTMLPage();
}

// The script's last expression is the object that runJavaScript returns. It declares its globals
// with var, so it can run again in the same page. In standards mode the height is the root
// element's box plus its vertical margins, rounded up; margins that are not numbers, such as auto,
// count as 0.
QString KTWebContentViewController::measuringScript()
{
    // In quirks mode the root and body stretch to the viewport, so both get a fit-content height
    // while measuring and their style attributes are put back afterwards. The loop follows the
    // last in-flow child downwards to catch bottom margins that stick out of their parents, and
    // stops at bottom padding or a border, which holds such margins in. With a root height of
    // 480.5 and a last paragraph ending at 480.5 with a margin of 16, the larger value 496.5 wins
    // and 497 is returned.
    return u"var contentSize = {}; contentSize['width'] = document.documentElement.scrollWidth; contentSize['height'] = "
           "(function () {\n"
           "  function px(v) { var n = parseFloat(v); return isNaN(n) ? 0 : n; }\n"
           "  var root = document.documentElement; var body = document.body;\n"
           "  function htmlHeight() { var s = getComputedStyle(root); return root.getBoundingClientRect().height + px(s.marginTop) + px(s.marginBottom); }\n"
           "  if (document.compatMode === 'CSS1Compat' || !body) return Math.ceil(htmlHeight());\n"
           "  var rootStyle = root.getAttribute('style'); var bodyStyle = body.getAttribute('style');\n"
           "  root.style.setProperty('height', 'fit-content', 'important'); body.style.setProperty('height', 'fit-content', 'important');\n"
           "  var height = htmlHeight();\n"
           "  var bottom = 0; var element = body;\n"
           "  while (element) {\n"
           "    var style = getComputedStyle(element);\n"
           "    bottom = Math.max(bottom, element.getBoundingClientRect().bottom + window.scrollY + px(style.marginBottom));\n"
           "    if (px(style.paddingBottom) > 0 || px(style.borderBottomWidth) > 0) break;\n"
           "    var next = null;\n"
           "    for (var child = element.lastElementChild; child; child = child.previousElementSibling) {\n"
           "      var cs = getComputedStyle(child);\n"
           "      if (cs.display === 'none' || cs.position === 'absolute' || cs.position === 'fixed' || cs.cssFloat !== 'none') continue;\n"
           "      next = child; break;\n"
           "    }\n"
           "    element = next;\n"
           "  }\n"
           "  var rs = getComputedStyle(root);\n"
           "  height = Math.max(height, bottom + px(rs.paddingBottom) + px(rs.borderBottomWidth) + px(rs.marginBottom));\n"
           "  if (rootStyle === null) root.removeAttribute('style'); else root.setAttribute('style', rootStyle);\n"
           "  if (bodyStyle === null) body.removeAttribute('style'); else body.setAttribute('style', bodyStyle);\n"
           "  return Math.ceil(height);\n"
           "})(); contentSize['quirksMode'] = (document.compatMode === 'CSS1Compat') ? 0 : 1; "
           "contentSize['title'] = document.title; contentSize;"_s;
}

// Runs after each successful load and again from measureContentAgain. The result travels in two
// steps, the script's answer and then a main queue block, so the delegate hears of it some time
// after this method has returned.
void KTWebContentViewController::webViewDidFinish()
{
    if (!m_internalWebView)
        return;
    // The queue hands out measurement numbers in order; the work itself stays on the main thread.
    quint64 measurement = 0;
    // The call waits for the block, so the reference to the local variable stays valid.
    m_exclusiveQueue->sync([this, &measurement] { measurement = ++m_measurement; });
    (void)measurement;
    m_internalWebView->updateContentForEffectiveAppearance();
    // The view's size stands in for a dimension the script does not deliver: for an 800 by 600
    // view and an answer holding only a width of 640, the reported size is 640 by 600.
    const QSizeF frameSize = m_internalWebView->size();
    QPointer<KTWebContentViewController> self(this);
    // The application world runs even when the page's own scripts are switched off, so HTML
    // strings can be measured too.
    m_internalWebView->page()->runJavaScript(
        measuringScript(), QWebEngineScript::ApplicationWorld, [self, alive = std::weak_ptr<bool>(m_lifetime), frameSize](const QVariant &value) {
            // The guard is asked first: while the controller is being destroyed the pointer still reports it.
            if (alive.expired() || !self)
                return;
            QSizeF size = frameSize;
            QString title;
            if (value.typeId() == QMetaType::QVariantMap) {
                const QVariantMap map = value.toMap();
                bool ok = false;
                const double width = map.value(u"width"_s).toDouble(&ok);
                if (ok && map.contains(u"width"_s))
                    size.setWidth(width);
                const double height = map.value(u"height"_s).toDouble(&ok);
                if (ok && map.contains(u"height"_s))
                    size.setHeight(height);
                title = map.value(u"title"_s).toString();
            }
            // Reporting from the main queue takes the delegate out of the page's own script
            // callback, where deleting the controller would destroy the page in the middle of its
            // call. The pointer is checked again after the delegate returns, since the delegate
            // may have done just that.
            platform::MainQueue::async([self, size, title] {
                if (!self)
                    return;
                if (auto delegate = self->m_webContentDelegate.lock())
                    delegate->webContentDidFinishLoading(self, title, size);
                if (!self)
                    return;
                // The loaded flag is set only in the call after this one, so during a first load
                // the delegate and the slots of this signal still see contentHasLoaded() as false.
                Q_EMIT self->contentDidFinishLoading(title, size);
                self->fireContentReadyHandler();
            });
        });
}

// Takes the whole path of a finished load, so the signal is emitted again and a waiting handler is
// released as well.
void KTWebContentViewController::measureContentAgain()
{
    webViewDidFinish();
}

// There is one slot for a waiting handler: a second call before the content is ready replaces the
// first handler, which is then not called. When the content is ready the handler runs inside this
// call, before it returns.
void KTWebContentViewController::whenReady(double timeout, std::function<void()> handler)
{
    if (m_contentHasLoaded) {
        handler();
        return;
    }
    m_contentReadyHandler = std::move(handler);
    (void)view();
    QPointer<KTWebContentViewController> self(this);
    // An earlier time-out is not cancelled: it still fires the handler waiting at its time.
    m_timeoutWorkItem = platform::MainQueue::asyncAfter(timeout, [self] {
        if (self)
            self->fireContentReadyHandler();
    });
}

// Both a measured load and the time-out end here. After a time-out the content therefore counts as
// loaded even if the page is still on its way, and later whenReady calls run their handlers at
// once.
void KTWebContentViewController::fireContentReadyHandler()
{
    m_contentHasLoaded = true;
    if (m_timeoutWorkItem) {
        m_timeoutWorkItem->cancel();
        m_timeoutWorkItem.reset();
    }
    // The slot is emptied before the call, so a handler runs once and may itself set up another
    // wait. The local copy keeps the function alive even if it destroys the controller, and no
    // member is touched afterwards.
    if (auto handler = std::exchange(m_contentReadyHandler, {}))
        handler();
}

// From a page at /news, a link to /news#top on the same host stays, while a link to /sport leaves.
// Without a fragment even a link to the same path counts as leaving. Empty, scheme-less and file
// targets stay in the view.
bool KTWebContentViewController::linkLeavesPage(const QUrl &source, const QUrl &target)
{
    const bool samePage = source.isValid() && !source.isEmpty() && target.isValid() && !target.isEmpty() && source.host() == target.host()
        && source.path() == target.path() && !target.fragment().isEmpty();
    if (samePage)
        return false;
    return !(target.isEmpty() || target.scheme().isEmpty() || target.scheme() == "file"_L1);
}

// Form submissions and reloads are refused outright, and a clicked link that leaves the page is
// refused but marked for opening outside. Other kinds, such as typed addresses, redirects and back
// or forward steps, are allowed.
KTWebContentViewController::PolicyDecision KTWebContentViewController::defaultPolicy(const platform::WebPage::NavigationAction &action)
{
    switch (action.type) {
    case QWebEnginePage::NavigationTypeFormSubmitted:
    case QWebEnginePage::NavigationTypeReload:
        return {KTNavigationPolicy::cancel, false};
    case QWebEnginePage::NavigationTypeLinkClicked:
        if (linkLeavesPage(action.sourceUrl, action.url))
            return {KTNavigationPolicy::cancel, true};
        return {KTNavigationPolicy::allowWithoutTryingAppLink, false};
    default:
        return {KTNavigationPolicy::allowWithoutTryingAppLink, false};
    }
}

// The delegate's answer replaces the default, but the outside opening needs both a final cancel
// and the default's mark. A delegate that allows a leaving link keeps it in the view, and one that
// cancels an ordinary navigation does not send it to the browser.
KTNavigationPolicy KTWebContentViewController::decideNavigation(const platform::WebPage::NavigationAction &action)
{
    const PolicyDecision decision = defaultPolicy(action);
    KTNavigationPolicy policy = decision.policy;
    if (auto delegate = m_webContentDelegate.lock())
        policy = delegate->webContentWillReturnNavigationPolicy(this, decision.policy, action);
    // Only web links go to the browser; the application's own links and other handlers are refused.
    if (policy == KTNavigationPolicy::cancel && decision.opensOutside && !action.url.isEmpty())
        platform::WebEngineProcess::openExternalLink(action.url);
    return policy;
}

// Numbers outside the tag range are dropped, among them the -1 of an item without a tag. Also
// dropped are the items that open new windows, download, reload or copy a media address;
// inspecting (57) stays only while debugging is enabled.
bool KTWebContentViewController::keepsContextMenuItem(int tag, bool debuggingEnabled)
{
    if (!ktWebKitContextMenuItemTag(tag))
        return false;
    switch (tag) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 7:
    case 12:
    case 33:
    case 75:
    case 76:
        return false;
    case 57:
        return debuggingEnabled;
    default:
        return true;
    }
}

QMenu *KTWebContentViewController::ktWebViewMenu(KTAppearanceSensitiveWKWebView *, QMenu *menu, QContextMenuEvent *)
{
    const bool debugging = KTAppearanceSensitiveWKWebView::isDebuggingEnabled();
    const QList<QAction *> items = menu->actions();
    QList<QAction *> kept;
    for (QAction *item : items) {
        // Separators count as 0, which passes the filter; which of them are really shown is
        // settled in the last loop.
        const int tag = item->isSeparator() ? 0 : ktContextMenuItemTag(item);
        if (keepsContextMenuItem(tag, debugging))
            kept.append(item);
    }
    // Removing an action from a menu does not delete it, so the kept ones can be added back below
    // in their old order.
    for (QAction *item : items)
        menu->removeAction(item);
    // Separators only between kept items.
    QAction *pendingSeparator = nullptr;
    // A separator is held back until another item follows it. From separator, Copy, separator,
    // Reload, separator, Paste the filter drops Reload; the first separator is skipped because the
    // menu is empty, the last of the other two is used, and the menu reads Copy, separator, Paste.
    for (QAction *item : std::as_const(kept)) {
        if (item->isSeparator()) {
            if (!menu->actions().isEmpty())
                pendingSeparator = item;
            continue;
        }
        if (pendingSeparator)
            menu->addAction(std::exchange(pendingSeparator, nullptr));
        menu->addAction(item);
    }
    return menu;
}

// Answers with two flags, first whether there is content below the visible part, then whether
// there is some above it. No view or an unreadable reply gives no value, which both scroll methods
// treat as no room.
void KTWebContentViewController::queryScroll(std::function<void(std::optional<std::pair<bool, bool>>)> completion)
{
    if (!m_internalWebView) {
        completion(std::nullopt);
        return;
    }
    const double viewHeight = m_internalWebView->height();
    m_internalWebView->page()->runJavaScript(u"var x = {contentHeight: document.body.scrollHeight, offsetY: window.pageYOffset}; x"_s,
        QWebEngineScript::ApplicationWorld, [completion, viewHeight](const QVariant &value) {
            const QVariantMap map = value.toMap();
            bool heightOk = false, offsetOk = false;
            const double contentHeight = map.value(u"contentHeight"_s).toDouble(&heightOk);
            const double offsetY = map.value(u"offsetY"_s).toDouble(&offsetOk);
            if (value.typeId() != QMetaType::QVariantMap || !heightOk || !offsetOk) {
                completion(std::nullopt);
                return;
            }
            // With content 2000 high in a view of 600, offset 0 gives 2000 > 600, so down only;
            // offset 1400 gives 2000 > 2000, which is false, so up only. An offset of up to 0.1
            // still counts as the top.
            completion(std::pair {contentHeight > offsetY + viewHeight, offsetY > 0.1});
        });
}

// Scrolls by nine tenths of the visible height, so a tenth of the old text stays in sight: 540 of
// 600 pixels.
void KTWebContentViewController::scrollPageUpIfPossible(std::function<void(bool)> completion)
{
    QPointer<KTWebContentViewController> self(this);
    queryScroll([self, completion](std::optional<std::pair<bool, bool>> info) {
        const bool canScroll = info && info->second;
        // The reply can arrive after the controller or its view has gone; the completion is still
        // called then.
        if (canScroll && self && self->m_internalWebView)
            self->m_internalWebView->page()->runJavaScript(u"window.scrollBy(0, -window.innerHeight * 0.9);"_s, QWebEngineScript::ApplicationWorld);
        if (completion)
            completion(canScroll);
    });
}

void KTWebContentViewController::scrollPageDownIfPossible(std::function<void(bool)> completion)
{
    QPointer<KTWebContentViewController> self(this);
    queryScroll([self, completion](std::optional<std::pair<bool, bool>> info) {
        const bool canScroll = info && info->first;
        if (canScroll && self && self->m_internalWebView)
            self->m_internalWebView->page()->runJavaScript(u"window.scrollBy(0, window.innerHeight * 0.9);"_s, QWebEngineScript::ApplicationWorld);
        if (completion)
            completion(canScroll);
    });
}

// The page's own world does not run with scripts switched off, so HTML strings use the application
// world, which sees the same document but not the page's script variables. The completion is not
// tied to the controller's lifetime and must guard whatever it uses.
void KTWebContentViewController::evaluateJavaScript(const QString &script, std::function<void(const QVariant &)> completion)
{
    auto *page = m_internalWebView->page();
    const quint32 world
        = page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled) ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld;
    if (completion)
        page->runJavaScript(script, world, [completion](const QVariant &value) { completion(value); });
    else
        page->runJavaScript(script, world);
}
