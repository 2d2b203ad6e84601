/*
 * Turns application-wide Qt events into menu-tracking notifications and modifier-key callbacks.
 * Two independent event filters sit on the application object: one keeps the set of menus on
 * screen, the other works out the modifier state from key events and compares it with the last
 * value. Neither consumes an event. Both need the application object to exist when they are
 * installed.
 */
#include "MenuTracking.h"

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Events/KeyboardModifiers.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace platform
{

const QString MenuDidBeginTrackingNotification = u"PlatformMenuDidBeginTrackingNotification"_s;
const QString MenuDidEndTrackingNotification = u"PlatformMenuDidEndTrackingNotification"_s;

namespace
{

// Gives NoModifier for other keys, which the observer's filter takes as a sign to ignore the
// event. AltGr counts as Alt.
Qt::KeyboardModifiers modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return Qt::AltModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

// The set lets nested menus count as one span: opening a menu posts the begin, its submenu adds a
// second entry silently, closing the submenu leaves one, and closing the menu empties the set and
// posts the end.
class MenuTrackingFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto *menu = qobject_cast<QMenu *>(watched);
        if (!menu || !menu->isWindow())
            return false;
        if (event->type() == QEvent::Show) {
            const bool first = m_shown.isEmpty();
            m_shown.insert(menu);
            if (first)
                NotificationCenter::defaultCenter().post(MenuDidBeginTrackingNotification, menu);
        } else if (m_shown.remove(menu) && m_shown.isEmpty()) {
            // Reached only when this menu was in the set, so hiding one that was not counted posts
            // nothing.
            NotificationCenter::defaultCenter().post(MenuDidEndTrackingNotification, menu);
        }
        return false;
    }

private:
    QSet<QMenu *> m_shown;
};

} // namespace

void installMenuTrackingNotifications()
{
    // The application owns the filter, so the pointer clears itself when the application goes and
    // a later call can install a new one.
    static QPointer<MenuTrackingFilter> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new MenuTrackingFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

Qt::KeyboardModifiers currentModifierFlags()
{
    return keyboardModifiers(QGuiApplication::queryKeyboardModifiers());
}

class ModifierFlagsObserver::Filter : public QObject
{
public:
    explicit Filter(Handler handler)
        : m_handler(std::move(handler))
        , m_flags(keyboardModifiers(QGuiApplication::keyboardModifiers()))
        , m_flagsAtInstallation(currentEventModifiers())
    {
        // An observer installed while keys are changing would otherwise wait for the next modifier key: at the
        // event loop's next turn it reports what the current event holds when that changed since installation.
        QTimer::singleShot(0, this, [this] { checkFirstTurn(); });
    }

    static Qt::KeyboardModifiers currentEventModifiers() { return qtModifiersFromFlags(keyboardModifierFlags(currentEvent().modifierFlags)); }

    void checkFirstTurn()
    {
        if (currentEvent().type == Event::Type::None)
            return;
        const Qt::KeyboardModifiers flags = currentEventModifiers();
        // The second test skips a state that eventFilter() has already reported before this turn.
        if (flags == m_flagsAtInstallation || flags == m_flags)
            return;
        m_flags = flags;
        if (m_handler)
            m_handler(flags);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifier = modifierOfKey(key->key());
        if (modifier == Qt::NoModifier)
            return false;
        // A key event is seen once per widget it propagates to; only a change is reported.
        Qt::KeyboardModifiers flags = keyboardModifiers(key->modifiers());
        // The key's own bit is set or cleared by hand, so the result does not depend on whether
        // the event's modifiers include it: with Control held, pressing Shift gives Control and
        // Shift, releasing it gives Control alone.
        if (event->type() == QEvent::KeyPress)
            flags |= modifier;
        else
            flags &= ~modifier;
        if (flags != m_flags) {
            // Stored before the call, so flags() already answers the new value inside the handler.
            m_flags = flags;
            if (m_handler)
                m_handler(flags);
        }
        return false;
    }

    Handler m_handler;
    Qt::KeyboardModifiers m_flags;
    Qt::KeyboardModifiers m_flagsAtInstallation;
};

ModifierFlagsObserver::ModifierFlagsObserver(Handler handler)
    : m_filter(std::make_unique<Filter>(std::move(handler)))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(m_filter.get());
}

// Deleting the filter takes it off the application and cancels a pending first-turn check, since
// the timer uses it as context.
ModifierFlagsObserver::~ModifierFlagsObserver() = default;

Qt::KeyboardModifiers ModifierFlagsObserver::flags() const
{
    return m_filter->m_flags;
}

} // namespace platform
