/*
 * Turns Qt input events into one shared record of the latest event. Each delivery is dispatched by
 * type to a recorder, which drops repeats, remembers what identifies the event, builds a fresh
 * Event and stores it in the tracker. Readers get a reference to that stored event, and a scoped
 * override swaps it out and back. The click counter lives beside it, so mouse and key events
 * together decide the click counts.
 */
#include "CurrentEvent.h"
#include "ClickCounter_p.h"
#include "CurrentEvent_p.h"

#include <Platform/UI/Application/ApplicationEventFilter_p.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace platform
{

namespace
{

struct Tracker
{
    Event current;
    ClickCounter clicks;
    // The same input event reaches the filter more than once (the window, then the widget, then parents
    // it propagates to); these identify the delivery that was recorded last.
    QEvent::Type lastType = QEvent::None;
    quint64 lastTimestamp = 0;
    QPointF lastScreenPosition;
    Qt::MouseButton lastButton = Qt::NoButton;
    int lastKey = 0;
};

// Built on first use and shared by everything here; access takes no lock.
Tracker &tracker()
{
    static Tracker t;
    return t;
}

QWidget *topLevelOf(QObject *receiver)
{
    if (auto *widget = qobject_cast<QWidget *>(receiver))
        return widget->window();
    if (auto *window = qobject_cast<QWindow *>(receiver)) {
        // A widget window stands for its top-level widget.
        const auto widgets = QApplication::topLevelWidgets();
        // A QWindow that belongs to no top-level widget falls through to null.
        for (QWidget *w : widgets) {
            if (w->windowHandle() == window)
                return w;
        }
    }
    return nullptr;
}

// While the current event has type None nothing counts as a repeat, so the delivery is recorded
// even if it matches the last one.
bool isRepeatDelivery(Tracker &t, const QInputEvent *event, QPointF screenPosition, Qt::MouseButton button, int key)
{
    return event->type() == t.lastType && event->timestamp() == t.lastTimestamp && screenPosition == t.lastScreenPosition && button == t.lastButton
        && key == t.lastKey && t.current.type != Event::Type::None;
}

void remember(Tracker &t, const QInputEvent *event, QPointF screenPosition, Qt::MouseButton button, int key)
{
    t.lastType = event->type();
    t.lastTimestamp = event->timestamp();
    t.lastScreenPosition = screenPosition;
    t.lastButton = button;
    t.lastKey = key;
}

void recordMouse(QObject *receiver, const QMouseEvent *mouse)
{
    Tracker &t = tracker();
    const QPointF screen = mouse->globalPosition();
    // Returning here keeps the first delivery's record and stops one physical press from being
    // counted again at each parent.
    if (isRepeatDelivery(t, mouse, screen, mouse->button(), 0))
        return;
    // Must be worked out before remember() overwrites the press's identity. If the press already
    // counted 2, its double-click reads that 2 instead of counting a third.
    const bool companionOfPress = mouse->type() == QEvent::MouseButtonDblClick && t.lastType == QEvent::MouseButtonPress
        && t.lastTimestamp == mouse->timestamp() && t.lastButton == mouse->button() && t.lastScreenPosition == screen;
    remember(t, mouse, screen, mouse->button(), 0);

    Event event;
    event.modifierFlags = modifierFlagsFromQt(mouse->modifiers());
    event.button = mouse->button();
    event.screenLocation = screen;
    event.timestamp = mouse->timestamp();
    QWidget *window = topLevelOf(receiver);
    event.window = window;
    // Without a top-level widget the location stays in screen coordinates.
    event.locationInWindow = window ? QPointF(window->mapFromGlobal(screen)) : screen;

    switch (mouse->type()) {
    case QEvent::MouseButtonPress:
        event.type = Event::Type::MouseDown;
        event.clickCount = t.clicks.press(window, mouse->button(), screen, mouse->timestamp());
        break;
    case QEvent::MouseButtonDblClick:
        event.type = Event::Type::MouseDown;
        // Qt sends a double-click after the press it belongs to; a lone one (from a synthesised event)
        // still counts as at least the second click.
        event.clickCount = companionOfPress ? t.clicks.count() : qMax(2, t.clicks.press(window, mouse->button(), screen, mouse->timestamp()));
        break;
    case QEvent::MouseButtonRelease:
        event.type = Event::Type::MouseUp;
        // A key event between press and release resets the count to 0; the release still reports
        // 1.
        event.clickCount = qMax(1, t.clicks.count());
        break;
    default:
        // A move has no button of its own, so the buttons still held tell a drag from a plain
        // move.
        event.type = mouse->buttons() == Qt::NoButton ? Event::Type::MouseMoved : Event::Type::MouseDragged;
        break;
    }
    t.current = event;
}

void recordKey(QObject *receiver, const QKeyEvent *keyEvent)
{
    Tracker &t = tracker();
    // Key events carry no position or button here, so fixed blanks fill those parts of the
    // identity.
    if (isRepeatDelivery(t, keyEvent, {}, Qt::NoButton, keyEvent->key()))
        return;
    remember(t, keyEvent, {}, Qt::NoButton, keyEvent->key());
    // Releases and modifier keys come through here too, so any newly recorded key event makes the
    // next click count 1.
    t.clicks.reset();

    Event event;
    event.key = KeyEvent::fromQKeyEvent(*keyEvent);
    // Taken from the translated key, whose flags already include a modifier key's own change:
    // pressing Shift reports Shift as held.
    event.modifierFlags = event.key->modifierFlags;
    event.timestamp = keyEvent->timestamp();
    event.window = topLevelOf(receiver);
    switch (event.key->type) {
    case KeyEvent::Type::KeyDown:
        event.type = Event::Type::KeyDown;
        break;
    case KeyEvent::Type::KeyUp:
        event.type = Event::Type::KeyUp;
        break;
    case KeyEvent::Type::FlagsChanged:
        event.type = Event::Type::FlagsChanged;
        break;
    }
    t.current = event;
}

// Leaves the click count alone, so scrolling between two clicks does not by itself end the run.
void recordWheel(QObject *receiver, const QWheelEvent *wheel)
{
    Tracker &t = tracker();
    if (isRepeatDelivery(t, wheel, wheel->globalPosition(), Qt::NoButton, 0))
        return;
    remember(t, wheel, wheel->globalPosition(), Qt::NoButton, 0);
    Event event;
    event.type = Event::Type::ScrollWheel;
    event.modifierFlags = modifierFlagsFromQt(wheel->modifiers());
    event.screenLocation = wheel->globalPosition();
    event.timestamp = wheel->timestamp();
    QWidget *window = topLevelOf(receiver);
    event.window = window;
    event.locationInWindow = window ? QPointF(window->mapFromGlobal(wheel->globalPosition())) : wheel->globalPosition();
    t.current = event;
}

} // namespace

// Asks for the event filter first, since recording depends on it. The reference is to the live
// record, which the next input event overwrites; copy it to keep it.
const Event &currentEvent()
{
    detail::ensureApplicationEventFilter();
    return tracker().current;
}

// The exchange stores the new event and keeps the old one in a single step. Nested overrides must
// end in reverse order, as scopes do, for the right event to return.
ScopedCurrentEvent::ScopedCurrentEvent(Event event)
    : m_previous(std::exchange(tracker().current, std::move(event)))
{
}

ScopedCurrentEvent::~ScopedCurrentEvent()
{
    // Input recorded during the override is discarded here, because the saved event replaces
    // whatever is current.
    tracker().current = std::move(m_previous);
}

namespace detail
{

void recordCurrentEvent(QObject *receiver, QEvent *event)
{
    // The type decides which cast is valid. Other types leave the record untouched, so code run
    // from a timer or paint event still sees the last input.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        recordMouse(receiver, static_cast<QMouseEvent *>(event));
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        recordKey(receiver, static_cast<QKeyEvent *>(event));
        break;
    case QEvent::Wheel:
        recordWheel(receiver, static_cast<QWheelEvent *>(event));
        break;
    default:
        break;
    }
}

} // namespace detail

} // namespace platform
