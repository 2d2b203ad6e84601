/*
 * Looks actions up by name in a hash table to tell whether one is handled, to run it and to decide
 * if its items are enabled. Also finds the web content responder around a widget and holds the
 * destructors of the responder interfaces.
 */
#include "ActionHandlers.h"

#include "WebContentResponder.h"

#include <QAction>
#include <QWidget>

namespace platform
{

ActionResponder::~ActionResponder() = default;
UserInterfaceValidations::~UserInterfaceValidations() = default;
FirstResponderHooks::~FirstResponderHooks() = default;
WebContentResponder::~WebContentResponder() = default;

// Climbs from the widget through its parents and stops after the enclosing window, so a search
// begun in a dialog does not reach the window that owns it.
WebContentResponder *webContentResponder(QWidget *widget)
{
    // The focus goes to a web view's inner widgets; the view that shows the page is an ancestor.
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto *responder = dynamic_cast<WebContentResponder *>(w))
            return responder;
    }
    return nullptr;
}

QAction *UserInterfaceItem::menuItem() const
{
    return qobject_cast<QAction *>(item.data());
}

void ActionHandlers::setActionHandler(const QString &action, Handler handler, Validator validator)
{
    // Replaces the whole entry: registering again without a validator drops the earlier one.
    m_actions.insert(action, Entry {std::move(handler), std::move(validator)});
}

void ActionHandlers::removeActionHandler(const QString &action)
{
    m_actions.remove(action);
}

bool ActionHandlers::respondsToAction(const QString &action) const
{
    return m_actions.contains(action);
}

void ActionHandlers::performAction(const QString &action, QObject *sender)
{
    const auto it = m_actions.constFind(action);
    if (it == m_actions.constEnd() || !it->handler)
        return;
    // Copy: the handler may change the table.
    const Handler handler = it->handler;
    handler(sender);
}

bool ActionHandlers::validateUserInterfaceItem(const UserInterfaceItem &item)
{
    const auto it = m_actions.constFind(item.action);
    if (it == m_actions.constEnd())
        return false;
    // Without a validator, an action in the table is enabled.
    return !it->validator || it->validator(item);
}

} // namespace platform
