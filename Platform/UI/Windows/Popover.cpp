#include <Platform/UI/Windows/Popover.h>

#include <Platform/UI/Accessibility/AccessibilityInterfaces_p.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include <xcb/xcb.h>

namespace platform
{

PopoverDelegate::~PopoverDelegate() = default;
void PopoverDelegate::popoverWillShow(Popover &) { }
void PopoverDelegate::popoverWillClose(Popover &) { }
bool PopoverDelegate::popoverShouldDetach(Popover &)
{
    return false;
}
void PopoverDelegate::popoverDidClose(Popover &) { }

namespace
{

constexpr Qt::WindowFlags focusedFlags = Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
// Not a pop-up, which would grab the keyboard and the mouse: a window the window manager neither places nor
// activates.
constexpr Qt::WindowFlags unfocusedFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowDoesNotAcceptFocus;
constexpr Qt::WindowFlags detachedFlags = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// A popover that takes the keyboard grabs it on X11 until it closes; keys typed while the program is still busy
// with the key that closed it reach the X server before the grab ends, so they are reported for the popover's
// window, which Qt let go of when it closed, and Qt drops them. They belong to the window the popover was
// shown from.
class ClosedPopoverKeyFilter final : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto *key = static_cast<xcb_key_press_event_t *>(message);
        if (const quint32 owner = Popover::windowForKeysOfClosedPopover(key->event)) {
            key->event = owner;
            key->child = XCB_NONE;
        }
        return false;
    }
};

} // namespace

quint32 Popover::windowForKeysOfClosedPopover(quint32 window)
{
    if (window == 0)
        return 0;
    // Qt lets go of a closed pop-up's window, and the X server may hand its number to a new one later.
    const QWindowList windows = QGuiApplication::allWindows();
    if (std::any_of(windows.begin(), windows.end(), [window](QWindow *w) { return w->handle() && quint32(w->winId()) == window; }))
        return 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *popover = dynamic_cast<Popover *>(widget);
        if (!popover || popover->m_shown || popover->m_keyboardWindow != window || !popover->m_positioningView)
            continue;
        QWidget *owner = popover->m_positioningView->window();
        if (!owner->isVisible() || !owner->internalWinId())
            return 0;
        return quint32(owner->internalWinId());
    }
    return 0;
}

Popover::Popover(QWidget *parent)
    : QWidget(parent, focusedFlags)
{
    setFocusPolicy(Qt::StrongFocus);
    // Its interface (inside the application's tree) comes from the factory, which must be there before a name
    // set on it makes Qt build one.
    detail::installAccessibilityFactory();
    // Installing it again moves it to the front of the application's list: one entry, whichever the application.
    static ClosedPopoverKeyFilter keyFilter;
    if (qApp && QGuiApplication::platformName() == u"xcb")
        qApp->installNativeEventFilter(&keyFilter);
}

Popover::~Popover()
{
    watchClicksOutside(false);
}

Qt::WindowFlags Popover::attachedFlags() const
{
    return m_focus == PopoverFocus::TakesFocus ? focusedFlags : unfocusedFlags;
}

void Popover::setFocusBehavior(PopoverFocus focus)
{
    m_focus = focus;
    setFocusPolicy(focus == PopoverFocus::TakesFocus ? Qt::StrongFocus : Qt::NoFocus);
}

void Popover::watchClicksOutside(bool watch)
{
    if (watch == m_watchingClicks || !qApp)
        return;
    m_watchingClicks = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void Popover::setContentWidget(QWidget *content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
        placeContent();
    }
}

void Popover::setContentSize(const QSize &size)
{
    m_contentSize = size.expandedTo(QSize(1, 1));
    const QMargins margins = frameMargins();
    resize(m_contentSize.grownBy(margins));
    if (m_shown && !m_detached)
        reposition();
}

QMargins Popover::frameMargins() const
{
    // A detached popover is a plain window; attached, the arrow side is deeper by the arrow.
    if (m_detached)
        return {};
    QMargins margins(1, 1, 1, 1);
    switch (m_edge) {
    case PopoverEdge::Below:
        margins.setTop(margins.top() + ArrowHeight);
        break;
    case PopoverEdge::Above:
        margins.setBottom(margins.bottom() + ArrowHeight);
        break;
    case PopoverEdge::Right:
        margins.setLeft(margins.left() + ArrowHeight);
        break;
    case PopoverEdge::Left:
        margins.setRight(margins.right() + ArrowHeight);
        break;
    }
    return margins;
}

void Popover::placeContent()
{
    if (m_content)
        m_content->setGeometry(rect().marginsRemoved(frameMargins()));
}

void Popover::showRelativeTo(const QRect &rect, QWidget *view, PopoverEdge edge)
{
    checkMainThread("Popover::showRelativeTo");
    if (!view)
        return;
    m_positioningView = view;
    m_positioningRect = rect;
    if (m_watchedWindow != view->window() || m_watchedView != view) {
        for (QWidget *watched : {m_watchedWindow.data(), m_watchedView.data()})
            if (watched)
                watched->removeEventFilter(this);
        m_watchedWindow = view->window();
        m_watchedView = view;
        m_watchedWindow->installEventFilter(this);
        m_watchedView->installEventFilter(this);
    }
    if (m_shown && m_detached)
        return; // a free-standing panel stays where the user put it
    m_edge = edge;
    if (!m_shown) {
        if (m_detached || windowFlags() != attachedFlags()) {
            m_changingWindowKind = true;
            m_detached = false;
            setWindowFlags(attachedFlags());
            setAttribute(Qt::WA_ShowWithoutActivating, m_focus == PopoverFocus::TakesNoFocus);
            m_changingWindowKind = false;
        }
        if (m_delegate)
            m_delegate->popoverWillShow(*this);
        m_shown = true;
    }
    resize(m_contentSize.grownBy(frameMargins()));
    reposition();
    if (!isVisible())
        show();
    if (windowHandle())
        windowHandle()->installEventFilter(this);
    m_keyboardWindow = quint32(internalWinId());
    raise();
    if (m_focus == PopoverFocus::TakesNoFocus) {
        watchClicksOutside(true);
        return;
    }
    activateWindow();
    if (m_content)
        m_content->setFocus(Qt::PopupFocusReason);
}

void Popover::reposition()
{
    if (!m_positioningView)
        return;
    const QRect anchor(m_positioningView->mapToGlobal(m_positioningRect.topLeft()), m_positioningRect.size());
    const QSize size = m_contentSize.grownBy(frameMargins());
    QPoint tip;
    QPoint origin;
    switch (m_edge) {
    case PopoverEdge::Below:
        tip = QPoint(anchor.center().x(), anchor.bottom() + 1);
        origin = QPoint(tip.x() - size.width() / 2, tip.y());
        break;
    case PopoverEdge::Above:
        tip = QPoint(anchor.center().x(), anchor.top());
        origin = QPoint(tip.x() - size.width() / 2, tip.y() - size.height());
        break;
    case PopoverEdge::Right:
        tip = QPoint(anchor.right() + 1, anchor.center().y());
        origin = QPoint(tip.x(), tip.y() - size.height() / 2);
        break;
    case PopoverEdge::Left:
        tip = QPoint(anchor.left(), anchor.center().y());
        origin = QPoint(tip.x() - size.width(), tip.y() - size.height() / 2);
        break;
    }
    // Kept on the screen along the arrow's side; the arrow keeps pointing at the rectangle.
    if (const QScreen *screen = m_positioningView->screen()) {
        const QRect available = screen->availableGeometry();
        const bool horizontal = m_edge == PopoverEdge::Below || m_edge == PopoverEdge::Above;
        if (horizontal)
            origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width())));
        else
            origin.setY(std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
    }
    const int inset = CornerRadius + ArrowWidth / 2;
    QPoint local = tip - origin;
    if (m_edge == PopoverEdge::Below || m_edge == PopoverEdge::Above)
        local.setX(std::clamp(local.x(), inset, std::max(inset, size.width() - inset)));
    else
        local.setY(std::clamp(local.y(), inset, std::max(inset, size.height() - inset)));
    m_arrowTip = local;
    setGeometry(QRect(origin, size));
    placeContent();
    updateMask();
    update();
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    // Keys that Qt still sends to this window after it closed (it held the keyboard a moment ago, and the window
    // system has not yet said that it let go) go on to the window it was shown from.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched == windowHandle() && !m_shown && m_positioningView
        && m_positioningView->window()->isVisible()) {
        QWidget *owner = m_positioningView->window();
        QWidget *target = owner->focusWidget() ? owner->focusWidget() : owner;
        const auto *key = static_cast<QKeyEvent *>(event);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
            key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(target, &copy);
        return true;
    }
    if (m_focus == PopoverFocus::TakesNoFocus && m_shown && !m_detached) {
        // Nothing grabs the mouse for this popover: a press anywhere else, or its window going, ends it.
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            const auto *press = static_cast<QMouseEvent *>(event);
            if (!geometry().contains(press->globalPosition().toPoint()))
                close();
        } else if (watched == m_watchedWindow && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
            close();
        }
    }
    if ((watched == m_watchedWindow || watched == m_watchedView) && m_shown && !m_detached
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        reposition();
    return QWidget::eventFilter(watched, event);
}

void Popover::performClose()
{
    if (m_shown)
        close();
}

bool Popover::detach()
{
    if (!m_shown || m_detached)
        return false;
    if (!m_delegate || !m_delegate->popoverShouldDetach(*this))
        return false;
    const QPoint topLeft = geometry().topLeft();
    m_changingWindowKind = true;
    m_detached = true;
    m_arrowTip = QPoint();
    clearMask();
    setWindowFlags(detachedFlags);
    if (m_positioningView)
        setWindowTitle(m_positioningView->window()->windowTitle());
    resize(m_contentSize);
    move(topLeft);
    placeContent();
    // The panel sits beside the window the user goes on working in; it is activated only when clicked.
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    m_changingWindowKind = false;
    if (m_positioningView && m_positioningView->window()->isVisible())
        m_positioningView->window()->activateWindow();
    return true;
}

QPainterPath Popover::outline() const
{
    const QRectF body = QRectF(rect()).marginsRemoved(QMarginsF(frameMargins()) - QMarginsF(1, 1, 1, 1)).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, CornerRadius, CornerRadius);
    QPainterPath arrow;
    const QPointF tip = m_arrowTip;
    const double half = ArrowWidth / 2.0;
    switch (m_edge) {
    case PopoverEdge::Below:
        arrow.moveTo(tip.x() - half, body.top() + 1);
        arrow.lineTo(tip.x(), tip.y() + 0.5);
        arrow.lineTo(tip.x() + half, body.top() + 1);
        break;
    case PopoverEdge::Above:
        arrow.moveTo(tip.x() - half, body.bottom() - 1);
        arrow.lineTo(tip.x(), tip.y() - 0.5);
        arrow.lineTo(tip.x() + half, body.bottom() - 1);
        break;
    case PopoverEdge::Right:
        arrow.moveTo(body.left() + 1, tip.y() - half);
        arrow.lineTo(tip.x() + 0.5, tip.y());
        arrow.lineTo(body.left() + 1, tip.y() + half);
        break;
    case PopoverEdge::Left:
        arrow.moveTo(body.right() - 1, tip.y() - half);
        arrow.lineTo(tip.x() - 0.5, tip.y());
        arrow.lineTo(body.right() - 1, tip.y() + half);
        break;
    }
    arrow.closeSubpath();
    return path.united(arrow);
}

void Popover::updateMask()
{
    // A mask rather than a translucent window: X servers without a compositing manager show a translucent
    // window's clear pixels as black.
    if (m_detached) {
        clearMask();
        return;
    }
    QPainterPathStroker stroker;
    stroker.setWidth(1);
    const QPainterPath path = outline();
    setMask(QRegion(path.united(stroker.createStroke(path)).toFillPolygon().toPolygon()));
}

void Popover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor fill = palette().color(QPalette::Window);
    if (m_detached) {
        painter.fillRect(rect(), fill);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(fill);
    painter.drawPath(outline());
}

void Popover::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_shown && !m_detached)
        m_dragStart = event->globalPosition().toPoint();
    QWidget::mousePressEvent(event);
}

void Popover::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragStart && (event->globalPosition().toPoint() - *m_dragStart).manhattanLength() >= DetachDragDistance) {
        const QPoint offset = event->globalPosition().toPoint() - *m_dragStart;
        m_dragStart.reset();
        const QPoint origin = geometry().topLeft() + offset;
        if (detach())
            move(origin);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void Popover::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragStart.reset();
    QWidget::mouseReleaseEvent(event);
}

void Popover::closeEvent(QCloseEvent *event)
{
    if (m_shown && !m_closing) {
        m_closing = true;
        if (m_delegate)
            m_delegate->popoverWillClose(*this);
    }
    event->accept();
}

void Popover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_changingWindowKind || !m_shown)
        return;
    finishClosing();
}

void Popover::finishClosing()
{
    // Hidden without a close (a parent window hid it, or hide() was called): the delegate still hears both.
    if (!m_closing && m_delegate)
        m_delegate->popoverWillClose(*this);
    m_closing = false;
    m_shown = false;
    m_dragStart.reset();
    watchClicksOutside(false);
    if (m_delegate)
        m_delegate->popoverDidClose(*this);
}

void Popover::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_detached)
        m_contentSize = size();
    placeContent();
    updateMask();
}

} // namespace platform
