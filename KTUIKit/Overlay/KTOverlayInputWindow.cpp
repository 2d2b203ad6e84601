#include "KTOverlayInputWindow.h"

#include "KTOverlayInputViewController.h"

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Events/KeyEvent.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>

#include <cmath>

namespace
{

/**
 * Lays the content view over the whole window, whatever size the content's constraints would like: the window's
 * frame alone decides. (Qt's box layouts would hold the content at its minimum size.)
 */
class ContentLayout final : public QLayout
{
public:
    ContentLayout(QWidget *window, QWidget *content)
        : QLayout(window)
        , m_content(content)
    {
        setContentsMargins(0, 0, 0, 0);
        addChildWidget(content);
    }
    void addItem(QLayoutItem *item) override { delete item; }
    int count() const override { return 0; }
    QLayoutItem *itemAt(int) const override { return nullptr; }
    QLayoutItem *takeAt(int) override { return nullptr; }
    QSize sizeHint() const override { return {}; }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        if (m_content)
            m_content->setGeometry(rect);
    }

private:
    QPointer<QWidget> m_content;
};

} // namespace

KTOverlayInputWindow::KTOverlayInputWindow(QWidget *parent)
    : QWidget(parent)
{
    // Borderless and see-through whatever the caller asks: only the field's own box draws.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

KTOverlayInputWindow::~KTOverlayInputWindow()
{
    setWatching(false);
}

void KTOverlayInputWindow::setOverlayInputViewController(KTOverlayInputViewController *controller)
{
    m_controller = controller;
}

void KTOverlayInputWindow::setContentView(QWidget *view)
{
    if (m_contentView == view)
        return;
    if (m_contentView && m_contentView->parentWidget() == this)
        delete m_contentView.data();
    m_contentView = view;
    if (view) {
        // A plain layout holds the content, so the content is the root of its own constraints and the overlay
        // never makes the window it floats over constraint-based.
        delete layout();
        new ContentLayout(this, view);
        view->setGeometry(rect());
        view->show();
    }
}

bool KTOverlayInputWindow::isKeyWindow() const
{
    QWidget *focus = QApplication::focusWidget();
    return isVisible() && focus && (focus == this || isAncestorOf(focus));
}

QRectF KTOverlayInputWindow::centredFrame(const QRectF &requested) const
{
    if (m_initialPresentationMidpoint.x() == 0 && m_initialPresentationMidpoint.y() == 0)
        return requested;
    return requested.translated(m_initialPresentationMidpoint.x() - requested.center().x(), 0);
}

void KTOverlayInputWindow::setFrame(const QRectF &screenFrame)
{
    m_frame = centredFrame(screenFrame);
    applyFrame();
}

void KTOverlayInputWindow::applyFrame()
{
    QPointF topLeft = m_frame.topLeft();
    if (QWidget *parent = parentWidget())
        topLeft = parent->mapFromGlobal(topLeft);
    const QRect geometry(
        QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))), QSize(int(std::lround(m_frame.width())), int(std::lround(m_frame.height()))));
    setGeometry(geometry);
}

void KTOverlayInputWindow::orderFrontOver(QWidget *parentWindow)
{
    if (parentWindow && parentWidget() != parentWindow) {
        setParent(parentWindow);
        applyFrame();
    }
    show();
    raise();
    setWatching(true);
}

void KTOverlayInputWindow::orderOut()
{
    setWatching(false);
    hide();
}

void KTOverlayInputWindow::setWatching(bool watching)
{
    if (watching == bool(m_focusConnection))
        return;
    if (watching) {
        qApp->installEventFilter(this);
        m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &KTOverlayInputWindow::focusChanged);
    } else {
        qApp->removeEventFilter(this);
        disconnect(m_focusConnection);
        m_focusConnection = {};
    }
}

void KTOverlayInputWindow::focusChanged(QWidget *old, QWidget *now)
{
    if (!isVisible() || !old || !(old == this || isAncestorOf(old)))
        return;
    if (now && (now == this || isAncestorOf(now)))
        return;
    // Hiding the visible content on purpose (a suspended entry) moves the focus out without ending anything.
    if (!old->isVisibleTo(this))
        return;
    platform::NotificationCenter::defaultCenter().post(QString::fromUtf16(KTOverlayInputWindowDidResignKeyNotification), this);
}

bool KTOverlayInputWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Escape ends the entry before the field can treat it as its own cancel; the key then goes on as usual.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if ((widget == this || isAncestorOf(widget)) && m_controller) {
            const platform::KeyEvent key = platform::KeyEvent::fromQKeyEvent(*static_cast<QKeyEvent *>(event));
            if (key.firstCharacterIgnoringModifiers() == platform::KeyCharacter::Escape)
                m_controller->dismissInputView();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KTOverlayInputWindow::keyPressEvent(QKeyEvent *event)
{
    // Keys the field leaves alone stop at the overlay's edge: an Escape that ended the entry must not also reach
    // the window underneath (a dialog would close).
    event->accept();
}

bool KTOverlayInputWindow::focusNextPrevChild(bool)
{
    return true;
}
