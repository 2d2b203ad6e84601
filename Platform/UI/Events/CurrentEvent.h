#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Events/KeyEvent.h>

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace platform
{

/**
 * The application's current event: the last keyboard or mouse event the application delivered, in the
 * platform's terms. An application-wide event filter records it as each event arrives, so code running
 * inside an event handler (or after it, until the next event) sees the event that led to it; plain
 * QApplication programs and tests get it too.
 */
struct PLATFORMUI_EXPORT Event
{
    enum class Type { None, KeyDown, KeyUp, FlagsChanged, MouseDown, MouseUp, MouseMoved, MouseDragged, ScrollWheel };

    Type type = Type::None;
    ModifierFlags modifierFlags = 0;
    /** 1 for a single click, 2 for a double click, 3 for a triple click…; 0 for events that are not clicks. */
    int clickCount = 0;
    Qt::MouseButton button = Qt::NoButton;
    /** Where the event happened, in the coordinates of its top-level window (mouse events only). */
    QPointF locationInWindow;
    QPointF screenLocation;
    /** The top-level window the event went to, if any. */
    QPointer<QWidget> window;
    /** The event's own time stamp (milliseconds, as the window system gave it). */
    quint64 timestamp = 0;
    /** The key, for key events. */
    std::optional<KeyEvent> key;

    bool hasModifier(ModifierFlag flag) const { return (modifierFlags & flag) != 0; }
    bool isMouseEvent() const { return type >= Type::MouseDown; }
};

/** The event being (or last) delivered; type None before the first one. Main thread only. */
PLATFORMUI_EXPORT const Event &currentEvent();

/**
 * Replaces the current event for its lifetime and puts the previous one back afterwards: for code that
 * synthesises an event, and for tests that need a particular modifier state without sending input.
 */
class PLATFORMUI_EXPORT ScopedCurrentEvent
{
public:
    explicit ScopedCurrentEvent(Event event);
    ~ScopedCurrentEvent();
    ScopedCurrentEvent(const ScopedCurrentEvent &) = delete;
    ScopedCurrentEvent &operator=(const ScopedCurrentEvent &) = delete;

private:
    Event m_previous;
};

} // namespace platform
