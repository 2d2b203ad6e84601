/*
 * Shows a small frameless note window at one of seven screen positions and, when an interval is
 * set, fades it out by itself. Presenting sizes the panel to its text, places it, shows it and
 * arms a one-shot timer; when that fires, a repeating timer lowers the opacity until the panel
 * hides. The two timer handles and the alpha are the shared state: a non-empty fade handle means a
 * fade is running, and the paths that hide, close or destroy the panel cancel both timers.
 */
#include "KTNotificationPanel.h"

#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTUIKit/Extensions/KTWindowPlacement.h>
#include <Platform/Core/Dispatch/Timer.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace
{

struct PositionCode
{
    KTNotificationPanelScreenPosition position;
    const char16_t *code;
};

constexpr PositionCode positionCodes[] = {
    {KTNotificationPanelScreenPosition::topLeft, u"tLft"},
    {KTNotificationPanelScreenPosition::topCenter, u"tCtr"},
    {KTNotificationPanelScreenPosition::topRight, u"tRte"},
    {KTNotificationPanelScreenPosition::center, u"cNtr"},
    {KTNotificationPanelScreenPosition::bottomLeft, u"bLft"},
    {KTNotificationPanelScreenPosition::bottomCenter, u"bCtr"},
    {KTNotificationPanelScreenPosition::bottomRight, u"bRte"},
};

// Centres the window's outer frame in the screen area left free by task bars and docks. With an
// available area of 1920x1040 at (0, 0) and a 300x100 frame, integer rounding puts the top-left
// corner at (810, 470). Without any screen the window stays where it is.
void centerOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace

std::optional<KTNotificationPanelScreenPosition> ktNotificationPanelScreenPositionFromRawValue(int rawValue)
{
    // The range check must come before the cast, which would accept any integer; 0 to 6 covers as
    // many values as the position table has entries.
    if (rawValue < 0 || rawValue > 6)
        return std::nullopt;
    return static_cast<KTNotificationPanelScreenPosition>(rawValue);
}

KTNotificationPanel::KTNotificationPanel(const QString &noteText, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_noteText(noteText)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The panel is the view's parent, so Qt deletes the view with it.
    m_notificationView = new KTNotificationView(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_notificationView);
    setFixedSize(m_notificationView->sizeForText());
    connect(m_notificationView, &KTNotificationView::closeRequested, this, [this] { performClose(); });
}

KTNotificationPanel::~KTNotificationPanel()
{
    invalidateTimers();
}

// Compares the code with each table string after conversion by ktFourCharCode; a code that matches
// none leaves the current position unchanged.
void KTNotificationPanel::setScreenDisplayPositionWithDescType(quint32 code)
{
    for (const PositionCode &entry : positionCodes) {
        if (ktFourCharCode(QString::fromUtf16(entry.code)) == code) {
            m_screenDisplayPosition = entry.position;
            return;
        }
    }
}

void KTNotificationPanel::presentNotification(QObject *)
{
    // The text is set and measured again before placement, because centring works from the
    // window's current size.
    m_notificationView->setNoteText(m_noteText);
    const QSize size = m_notificationView->sizeForText();
    m_notificationView->setFixedSize(size);
    setFixedSize(size);

    switch (m_screenDisplayPosition) {
    case KTNotificationPanelScreenPosition::topLeft:
        ktMoveToTopLeftOfScreen(this);
        break;
    case KTNotificationPanelScreenPosition::topCenter:
        ktMoveToTopCenterOfScreen(this);
        break;
    case KTNotificationPanelScreenPosition::topRight:
        ktMoveToTopRightOfScreen(this);
        break;
    case KTNotificationPanelScreenPosition::center:
        centerOnScreen(this);
        break;
    case KTNotificationPanelScreenPosition::bottomLeft:
        ktMoveToBottomLeftOfScreen(this);
        break;
    case KTNotificationPanelScreenPosition::bottomCenter:
        ktMoveToBottomCenterOfScreen(this);
        break;
    case KTNotificationPanelScreenPosition::bottomRight:
        ktMoveToBottomRightOfScreen(this);
        break;
    }
    // A panel presented again after a finished fade shows at full opacity.
    if (!m_fadeoutTimer) {
        m_alpha = 1.0;
        setWindowOpacity(1.0);
    }
    show();
    raise();

    // Presenting again restarts the countdown: the old timer is cancelled before a new one is
    // made. An interval of zero or less arms none.
    if (m_autoDismissTimer) {
        m_autoDismissTimer->invalidate();
        m_autoDismissTimer.reset();
    }
    if (m_autodismissInterval > 0) {
        // The guarded pointer lets the callback notice that the panel is gone, instead of using a
        // dangling one.
        m_autoDismissTimer = platform::Timer::scheduledTimer(m_autodismissInterval, false, [panel = QPointer(this)](platform::Timer &timer) {
            if (!panel) {
                timer.invalidate();
                return;
            }
            // The handle is emptied first, so startClosingFade() finds no pending timer to
            // invalidate from inside its own callback.
            panel->m_autoDismissTimer.reset();
            panel->startClosingFade();
        });
    }
}

void KTNotificationPanel::startClosingFade()
{
    // A second request during a fade changes nothing, so the steps don't run at double speed.
    if (m_fadeoutTimer)
        return;
    m_fadeoutTimer = platform::Timer::scheduledTimer(0.05, true, [panel = QPointer(this)](platform::Timer &timer) {
        if (!panel) {
            timer.invalidate();
            return;
        }
        // The alpha is kept here: the window stores its opacity in 1/255 steps, which would blur the steps' count.
        const double alpha = panel->m_alpha - 0.2;
        // From full opacity: five steps down to nothing, and the sixth closes the panel (0.3 seconds).
        if (alpha < 0) {
            timer.invalidate();
            // Emptying the handle marks the fade as finished, which lets the next presentation
            // restore full opacity.
            panel->m_fadeoutTimer.reset();
            panel->closePanel();
        } else {
            // From 1.0 the stored values run through roughly 0.8, 0.6, 0.4 and 0.2; rounding in
            // doubles leaves the fifth a hair above zero, so it is still applied here.
            panel->m_alpha = alpha;
            panel->setWindowOpacity(alpha);
        }
    });
    if (m_autoDismissTimer) {
        m_autoDismissTimer->invalidate();
        m_autoDismissTimer.reset();
    }
}

void KTNotificationPanel::invalidateTimers()
{
    if (m_autoDismissTimer) {
        m_autoDismissTimer->invalidate();
        m_autoDismissTimer.reset();
    }
    if (m_fadeoutTimer) {
        m_fadeoutTimer->invalidate();
        m_fadeoutTimer.reset();
    }
}

void KTNotificationPanel::closePanel()
{
    invalidateTimers();
    hide();
    // Wakes the event loop, which may be waiting for input, so that whatever waits for the panel sees it gone.
    QEvent wake(QEvent::User);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &wake);
}

void KTNotificationPanel::closeEvent(QCloseEvent *event)
{
    // Closing the window directly must also stop the timers, or a pending one would go on to act
    // on a closed panel.
    invalidateTimers();
    QWidget::closeEvent(event);
}
