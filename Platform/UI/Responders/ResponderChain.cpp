/*
 * Finds which object receives an action and delivers it, or asks that object whether an item
 * should be enabled. Sending and validating both go through targetForAction(), so an enabled item
 * and its action agree on the receiver. That function lets the override replace the target, then
 * tests either the target alone or each object of the chain in order. ChainBuilder collects the
 * chain from the window's acting focus widget outwards. The focus remembered by noteFocusChange()
 * keeps that starting point steady while a menu bar has the keyboard.
 */
#include "ResponderChain.h"

#include "ActionResponder.h"
#include "BuiltInActions_p.h"

#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Application/ApplicationEventFilter_p.h>
#include <Platform/UI/Logging.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/WindowController.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <exception>

namespace platform
{

namespace
{

// The widget that had the keyboard before its window's menu bar took it for keyboard navigation (Alt, or a
// menu title's mnemonic). A click on the bar takes no focus; the keys must not change what the items act on.
QPointer<QWidget> s_focusBeforeMenuBar;

// The window's focus widget, or while its menu bar is being driven from the keyboard, the widget it came from.
QWidget *actingFocusWidget(const QWidget *window)
{
    QWidget *focus = window->focusWidget();
    // The remembered widget counts just for its own window. The QPointer turns null when the
    // widget is destroyed, and then the menu bar itself is the answer.
    if (qobject_cast<QMenuBar *>(focus) && s_focusBeforeMenuBar && s_focusBeforeMenuBar->window() == window)
        return s_focusBeforeMenuBar;
    return focus;
}

// The window an item or control acts for: menus belong to the window of the widget they drop from.
QWidget *windowOfSender(QObject *sender)
{
    QList<QObject *> candidates;
    if (auto *action = qobject_cast<QAction *>(sender))
        candidates = action->associatedObjects();
    else if (sender)
        candidates = {sender};
    for (QObject *candidate : std::as_const(candidates)) {
        auto *widget = qobject_cast<QWidget *>(candidate);
        // Climbs from a submenu through its parent menus to the first widget that is not a menu. A
        // menu without a parent leads nowhere, so the next candidate is tried.
        while (qobject_cast<QMenu *>(widget) && widget->parentWidget())
            widget = widget->parentWidget();
        if (widget && !qobject_cast<QMenu *>(widget))
            return widget->window();
    }
    return nullptr;
}

// Collects objects in the order they are asked, dropping nulls and repeats, so callers can add
// optional objects unchecked.
class ChainBuilder
{
public:
    void add(QObject *object)
    {
        // The first position wins: an object that is both a window's delegate and the
        // application's delegate is asked once, at the window's place.
        if (object && !m_seen.contains(object)) {
            m_seen.insert(object);
            m_chain.append(object);
        }
    }

    void addWindow(QWidget *window)
    {
        if (!window)
            return;
        QWidget *first = actingFocusWidget(window);
        // Stops short of the window, which is added next. With no focus widget the loop does not
        // run and the chain starts at the window.
        for (QWidget *w = first; w && w != window; w = w->parentWidget())
            add(w);
        add(window);
        add(windowDelegate(window));
        if (WindowController *controller = WindowController::forWindow(window)) {
            add(controller);
            add(controller->document());
        }
    }

    // Moves the list out, so call it once, when the chain is complete.
    QList<QObject *> take() { return std::move(m_chain); }

private:
    QList<QObject *> m_chain;
    QSet<QObject *> m_seen;
};

} // namespace

QWidget *firstResponder(const QWidget *window)
{
    if (!window)
        return nullptr;
    QWidget *focus = actingFocusWidget(window);
    return focus ? focus : const_cast<QWidget *>(window);
}

namespace detail
{

void noteFocusChange(QWidget *old, QWidget *now)
{
    // Also returns when the focus goes to anything but a menu bar; the old note then stays but is
    // unused, since actingFocusWidget() reads it just while a bar has the focus.
    if (!qobject_cast<QMenuBar *>(now) || qobject_cast<QMenu *>(old))
        return; // a menu closing back to the bar keeps what the bar came from
    // Focus that came from another window, another menu bar or nowhere clears the note, so no
    // stale widget is taken for the origin.
    s_focusBeforeMenuBar = old && !qobject_cast<QMenuBar *>(old) && old->window() == now->window() ? old : nullptr;
}

} // namespace detail

bool makeFirstResponder(QWidget *window, QWidget *responder)
{
    checkMainThread("makeFirstResponder");
    if (!window)
        return false;
    QWidget *current = firstResponder(window);
    QWidget *wanted = responder ? responder : window;
    // Nothing would change, so neither hook is asked.
    if (current == wanted)
        return true;
    // The current responder is asked before the new one, and both before the focus moves, so a
    // refusal leaves the focus where it was.
    if (auto *hooks = dynamic_cast<FirstResponderHooks *>(current); hooks && !hooks->resignFirstResponder())
        return false;
    if (wanted == window) {
        endEditing(window);
        return true;
    }
    if (auto *hooks = dynamic_cast<FirstResponderHooks *>(wanted); hooks && !hooks->becomeFirstResponder())
        return false;
    wanted->setFocus(Qt::OtherFocusReason);
    return true;
}

void endEditing(QWidget *window)
{
    if (!window)
        return;
    if (QWidget *focus = window->focusWidget())
        focus->clearFocus();
}

QList<QObject *> responderChain(QObject *sender)
{
    detail::ensureApplicationEventFilter();
    ChainBuilder chain;
    QWidget *key = Application::keyWindow();
    // The sender's window stands in for a missing key window. It can be null too, and addWindow()
    // then adds nothing.
    if (!key)
        key = windowOfSender(sender);
    chain.addWindow(key);
    QWidget *main = Application::mainWindow();
    if (main != key)
        chain.addWindow(main);
    chain.add(QCoreApplication::instance());
    chain.add(Application::delegate());
    chain.add(Application::documentController());
    return chain.take();
}

bool respondsToAction(const QObject *object, const QString &action)
{
    if (!object || action.isEmpty())
        return false;
    // A responder that declines an action still falls through to the built-in handling, so a
    // QLineEdit subclass with actions of its own keeps "copy:".
    if (const auto *responder = dynamic_cast<const ActionResponder *>(object); responder && responder->respondsToAction(action))
        return true;
    return detail::builtInRespondsToAction(object, action);
}

namespace
{
ActionTargetOverride &actionTargetOverride()
{
    // Built on first use, so it can be set during static initialization of other code.
    static ActionTargetOverride override;
    return override;
}
} // namespace

void setActionTargetOverride(ActionTargetOverride override)
{
    actionTargetOverride() = std::move(override);
}

QObject *targetForAction(const QString &action, QObject *target, QObject *sender)
{
    checkMainThread("targetForAction");
    // The override runs even when the caller named a target. If it answers null, the chain is
    // searched.
    if (const ActionTargetOverride &override = actionTargetOverride())
        target = override(action, target, sender);
    // A given target that does not handle the action ends the search; the chain is not tried
    // instead.
    if (target)
        return respondsToAction(target, action) ? target : nullptr;
    const QList<QObject *> chain = responderChain(sender);
    for (QObject *object : chain) {
        if (respondsToAction(object, action))
            return object;
    }
    return nullptr;
}

bool sendAction(const QString &action, QObject *target, QObject *sender)
{
    checkMainThread("sendAction");
    QObject *receiver = targetForAction(action, target, sender);
    if (!receiver)
        return false;
    // Actions usually arrive from slots and event handlers, which no exception may leave.
    try {
        // Tests in the same order as respondsToAction(), so the object's own handling goes before
        // the built-in one.
        auto *responder = dynamic_cast<ActionResponder *>(receiver);
        if (responder && responder->respondsToAction(action))
            responder->performAction(action, sender);
        else
            detail::builtInPerformAction(receiver, action);
    } catch (const std::exception &error) {
        // A failed action still counts as received: the toolbar is validated and the answer is
        // true.
        qCCritical(lcPlatformUI, "Action %ls failed: %s", qUtf16Printable(action), error.what());
    }
    // What an action changes may enable or disable toolbar items.
    validateToolbarItems();
    return true;
}

bool validateUserInterfaceItem(const UserInterfaceItem &item, QObject *target)
{
    // The item serves as the sender, so without a key window the chain starts at the item's own
    // window.
    QObject *receiver = targetForAction(item.action, target, item.item);
    if (!receiver)
        return false;
    auto *responder = dynamic_cast<ActionResponder *>(receiver);
    if (responder && responder->respondsToAction(item.action)) {
        // Validation is optional for a responder: one that handles the action but does not
        // validate leaves the item enabled.
        if (auto *validations = dynamic_cast<UserInterfaceValidations *>(receiver))
            return validations->validateUserInterfaceItem(item);
        return true;
    }
    return detail::builtInValidate(receiver, item).value_or(true);
}

} // namespace platform
