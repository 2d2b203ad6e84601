/*
 * Shows web content in a window of its own that fits itself to the measured page. The content
 * controller reports through a small forwarding delegate; each report can set the title, resize
 * the window and uncover the page from under a loading pane. Showing the window first waits
 * briefly for the first load, so that it can open with its content in place. A page measured while
 * the window is hidden is measured again after the show.
 */
#include "KTWebWindowController.h"

#include "KTAppearanceSensitiveWKWebView.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

/** Passes the content controller's calls to the window controller while it exists. */
class KTWebWindowController::ContentViewDelegate final : public KTWebContentViewControllerDelegate
{
public:
    // Null until the window controller's constructor has finished wiring, and null again once that
    // controller is destroyed; calls made in either state are dropped or get the default answer.
    QPointer<KTWebWindowController> webWindowController;

    void webContentWillUseConfiguration(KTWebContentViewController *controller, platform::WebViewConfiguration &configuration) override
    {
        if (webWindowController)
            webWindowController->webContentWillUseConfiguration(controller, configuration);
    }
    void webContentWillBeginLoading(KTWebContentViewController *controller) override
    {
        if (webWindowController)
            webWindowController->webContentWillBeginLoading(controller);
    }
    void webContentDidFinishLoading(KTWebContentViewController *controller, const QString &title, QSizeF contentSize) override
    {
        if (webWindowController)
            webWindowController->webContentDidFinishLoading(controller, title, contentSize);
    }
    KTNavigationPolicy webContentWillReturnNavigationPolicy(
        KTWebContentViewController *controller, KTNavigationPolicy defaultPolicy, const platform::WebPage::NavigationAction &action) override
    {
        return webWindowController ? webWindowController->webContentWillReturnNavigationPolicy(controller, defaultPolicy, action) : defaultPolicy;
    }
};

// A controller passed in keeps the delegate it was created with; nothing here routes its reports
// to this window.
KTWebWindowController::KTWebWindowController(
    KTWebContentViewController *webContentViewController, std::optional<QSizeF> minimumContentSize, std::optional<QSizeF> maximumContentSize, QObject *parent)
    : platform::WindowController(parent)
    , m_minimumContentSize(minimumContentSize)
    , m_maximumContentSize(maximumContentSize)
{
    adoptContentController(webContentViewController);
}

KTWebWindowController::KTWebWindowController(
    const KTWebContent &content, std::optional<QSizeF> minimumContentSize, std::optional<QSizeF> maximumContentSize, QObject *parent)
    : platform::WindowController(parent)
    , m_minimumContentSize(minimumContentSize)
    , m_maximumContentSize(maximumContentSize)
{
    auto forwarding = std::make_shared<ContentViewDelegate>();
    // The content controller holds its delegate only weakly, so this member is what keeps the
    // forwarding object alive.
    m_contentViewDelegate = forwarding;
    // The first two calls come from inside the content controller's constructor and reach no window controller.
    adoptContentController(createWebContentViewController(content, forwarding));
    forwarding->webWindowController = this;
}

// Without given limits the window takes the built-in ones: at least 360 by 200, at most three
// quarters of the screen.
KTWebWindowController *KTWebWindowController::withRemoteWebURL(const QUrl &url)
{
    return new KTWebWindowController(KTWebContent::remoteWebContent(url), std::nullopt, std::nullopt);
}

KTWebWindowController *KTWebWindowController::withLocalFileURL(const QUrl &url)
{
    return new KTWebWindowController(KTWebContent::localWebContent(url), std::nullopt, std::nullopt);
}

KTWebWindowController *KTWebWindowController::withWebContentString(const QString &html)
{
    return new KTWebWindowController(KTWebContent::htmlContent(html), std::nullopt, std::nullopt);
}

// Deleted here, while this class's members still exist, and not later among the QObject children.
KTWebWindowController::~KTWebWindowController()
{
    delete m_webContentViewController;
}

void KTWebWindowController::adoptContentController(KTWebContentViewController *controller)
{
    m_webContentViewController = controller;
    if (controller)
        controller->setParent(this);
}

KTWebContentViewController *KTWebWindowController::createWebContentViewController(
    const KTWebContent &content, std::weak_ptr<KTWebContentViewControllerDelegate> delegate)
{
    return new KTWebContentViewController(content, std::move(delegate), false);
}

QString KTWebWindowController::contentLoadingString()
{
    return KTUIKitBundle().localizedString(u"Loading…"_s);
}

// Builds the content container and the loading pane in the same grid cell, so that the raised pane
// covers the page until it is hidden.
void KTWebWindowController::loadWindow()
{
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(u"KTWebWindow"_s);
    auto *grid = new QGridLayout(window);
    grid->setContentsMargins(0, 0, 0, 0);

    auto *container = new QWidget(window);
    container->setObjectName(u"webContentContainerView"_s);
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(container, 0, 0);

    auto *loading = new QWidget(window);
    loading->setObjectName(u"loadingProgressContainerView"_s);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch();
    auto *indicator = new QProgressBar(loading);
    // An equal minimum and maximum make the bar a busy indicator without a percentage.
    indicator->setRange(0, 0);
    indicator->setMaximumWidth(160);
    indicator->setTextVisible(false);
    loadingLayout->addWidget(indicator, 0, Qt::AlignHCenter);
    auto *text = new QLabel(contentLoadingString(), loading);
    loadingLayout->addWidget(text, 0, Qt::AlignHCenter);
    loadingLayout->addStretch();
    grid->addWidget(loading, 0, 0);
    loading->raise();

    m_webContentContainerView = container;
    m_loadingProgressContainerView = loading;
    m_loadingProgressIndicator = indicator;
    // When the first load is already over, the pane is not needed.
    if (!m_waitingForFirstLoad)
        loading->hide();
    window->resize(360, 200);
    setWindow(window);

    if (m_webContentViewController) {
        if (QWidget *content = m_webContentViewController->view())
            containerLayout->addWidget(content);
    }
}

// Waits in a nested event loop until the first load is reported, for a second at most, and then
// shows the window in either case. A failed load sends no report, so then the timer ends the wait.
void KTWebWindowController::showWindow()
{
    if (m_waitingForFirstLoad) {
        QPointer<KTWebWindowController> self(this);
        QEventLoop loop;
        connect(this, &KTWebWindowController::firstLoadFinished, &loop, &QEventLoop::quit);
        // The wait ends with the controller too (the loop's connection goes with it), or after a second.
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        if (m_waitingForFirstLoad)
            loop.exec();
        // Events handled during the wait may have deleted this controller, so no member may be
        // used before this check.
        if (!self)
            return;
    }
    if (m_loadingProgressIndicator)
        m_loadingProgressIndicator->setRange(0, 0);
    platform::WindowController::showWindow();
    // After the show has reached the page, a page measured while hidden is measured at the window's size.
    if (std::exchange(m_measuredWhileHidden, false) && m_webContentViewController) {
        // The content controller may be deleted before the timer fires, hence the guarded pointer.
        QPointer<KTWebContentViewController> content = m_webContentViewController;
        QTimer::singleShot(0, this, [content] {
            if (content)
                content->measureContentAgain();
        });
    }
}

void KTWebWindowController::preloadWindow()
{
    (void)window();
}

// Centres the window at its present size; a later fit to the content keeps the horizontal centre
// but grows downwards.
void KTWebWindowController::centerAndShowWindow()
{
    platform::centerWindow(window());
    showWindow();
}

bool KTWebWindowController::isWindowVisible() const
{
    // Asked in this order because window() would create a window that does not exist yet.
    return isWindowLoaded() && const_cast<KTWebWindowController *>(this)->window()->isVisible();
}

std::optional<QRect> KTWebWindowController::screenFrame() const
{
    QWidget *w = const_cast<KTWebWindowController *>(this)->isWindowLoaded() ? const_cast<KTWebWindowController *>(this)->window() : nullptr;
    if (!w || !w->screen())
        return std::nullopt;
    return w->screen()->geometry();
}

// Fits the window to the reported content size when it is visible and on a screen. The loading
// pane goes only after such a fit, so it stays up for a page measured while hidden.
void KTWebWindowController::webContentDidFinishLoading(KTWebContentViewController *, const QString &title, QSizeF contentSize)
{
    QWidget *w = isWindowLoaded() ? window() : nullptr;
    if (w && m_appliesWebContentTitleToWindow && !title.isEmpty())
        w->setWindowTitle(title);
    // A hidden page is laid out at no size of this window's (the engine learns the view's size once it is on
    // screen), so its measurement would size the window wrongly: it is measured again when the window shows.
    m_measuredWhileHidden = w && !w->isVisible();

    const std::optional<QRect> screen = screenFrame();
    if (w && screen && !m_measuredWhileHidden) {
        QWidget *v = m_webContentContainerView ? m_webContentContainerView.data() : w;
        // Pending layout work is done first, so that the container's size below is current.
        if (QLayout *layout = w->layout())
            layout->activate();
        const QSizeF current = v->size();
        const QSizeF minimum = m_minimumContentSize.value_or(QSizeF(360, 200));
        const QSizeF maximum = m_maximumContentSize.value_or(QSizeF(std::floor(float(screen->width() * 0.75)), std::floor(float(screen->height() * 0.75))));
        // The minimum is applied first and the maximum last, so the maximum wins if they conflict.
        // On a 1920 by 1080 screen the default maximum is 1440 by 810, and content of 500 by 1200
        // becomes 500 by 810.
        const QSizeF wanted(std::max(minimum.width(), contentSize.width()), std::max(minimum.height(), contentSize.height()));
        const QSizeF finalSize(
            maximum.width() < wanted.width() ? maximum.width() : wanted.width(), maximum.height() < wanted.height() ? maximum.height() : wanted.height());
        // Anchored at the top, and kept centred horizontally on where it was.
        const int dw = int(std::lround(finalSize.width() - current.width()));
        // The window changes by the container's difference and is not set to the content size
        // itself, so whatever surrounds the container keeps its space.
        const int dh = int(std::lround(finalSize.height() - current.height()));
        const QRect geometry = w->geometry();
        // Kept on its screen: a window that grows near the screen's edge moves in rather than out of sight.
        const int width = geometry.width() + dw;
        // A window 360 wide at x 780 that grows to 500 moves left by 70 to 710 and keeps its
        // centre at 960. At x 1500 on a screen 1920 wide, 1430 would reach past the edge, so it is
        // put at 1420. The 1 is added because QRect's right() is the last column inside. If the
        // window is wider than the screen, the left edge wins.
        const int left = std::max(screen->left(), std::min(geometry.x() - int(std::floor(dw / 2.0)), screen->right() + 1 - width));
        w->setGeometry(left, geometry.y(), width, geometry.height() + dh);
        if (QLayout *layout = w->layout()) {
            layout->invalidate();
            layout->activate();
        }
        if (m_loadingProgressContainerView)
            m_loadingProgressContainerView->hide();
    }

    // Reached without a window or with a hidden one too, so the wait in showWindow ends with the
    // first report. The flag is cleared before the signal, so slots already see the load as
    // finished.
    if (m_waitingForFirstLoad) {
        m_waitingForFirstLoad = false;
        Q_EMIT firstLoadFinished();
    }
}
