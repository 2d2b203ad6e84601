/*
 * Attaches an action name, a target and a tag to a QAction and uses them to send the action and to
 * enable or disable the item. The data lives in a child object created by the first set call,
 * whose connection to triggered() sends whatever action and target are current at that time. A
 * list of weak pointers remembers the items bound this way, so the toolbar and shortcut passes can
 * find them without walking menus or windows. Both passes end in validateItem(), except for
 * toolbar items with their own validate().
 */
#include "ActionBinding.h"
#include "ActionBinding_p.h"

#include <Platform/UI/Application/ApplicationEventFilter_p.h>
#include <Platform/UI/Cells/Control.h>
#include <Platform/UI/Logging.h>
#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Responders/ToolbarItem.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QToolBar>

#include <exception>

namespace platform
{

namespace
{

// What an item is bound to; a child of the QAction, so it goes with it.
class ItemBinding : public QObject
{
public:
    explicit ItemBinding(QAction *item)
        : QObject(item)
    {
        connect(item, &QAction::triggered, this, [this, item] { sendAction(action, target, item); });
    }

    static ItemBinding *of(const QAction *item) { return item ? item->findChild<ItemBinding *>(QString(), Qt::FindDirectChildrenOnly) : nullptr; }

    QString action;
    QPointer<QObject> target;
    // Tells an item that has no target from one whose target was destroyed; the pointer is null in
    // both cases.
    bool hasTarget = false;
    int tag = 0;
};

QList<QPointer<QAction>> &boundItems()
{
    static QList<QPointer<QAction>> items;
    return items;
}

ItemBinding *bindingFor(QAction *item)
{
    if (ItemBinding *binding = ItemBinding::of(item))
        return binding;
    auto *binding = new ItemBinding(item);
    boundItems().append(item);
    return binding;
}

// Drops entries whose item was deleted, then answers a separate list, so a validator that binds
// further items does not disturb the caller's loop.
QList<QAction *> liveBoundItems()
{
    auto &items = boundItems();
    items.removeAll(QPointer<QAction>());
    QList<QAction *> result;
    result.reserve(items.size());
    for (const auto &item : std::as_const(items))
        result.append(item.data());
    return result;
}

} // namespace

void setItemAction(QAction *item, const QString &action, QObject *target)
{
    checkMainThread("setItemAction");
    if (!item)
        return;
    detail::ensureApplicationEventFilter();
    ItemBinding *binding = bindingFor(item);
    binding->action = action;
    binding->target = target;
    binding->hasTarget = target != nullptr;
}

QString itemAction(const QAction *item)
{
    const ItemBinding *binding = ItemBinding::of(item);
    return binding ? binding->action : QString();
}

QObject *itemTarget(const QAction *item)
{
    const ItemBinding *binding = ItemBinding::of(item);
    return binding ? binding->target.data() : nullptr;
}

void setItemTarget(QAction *item, QObject *target)
{
    if (!item)
        return;
    ItemBinding *binding = bindingFor(item);
    binding->target = target;
    binding->hasTarget = target != nullptr;
}

int itemTag(const QAction *item)
{
    const ItemBinding *binding = ItemBinding::of(item);
    return binding ? binding->tag : 0;
}

void setItemTag(QAction *item, int tag)
{
    if (item)
        bindingFor(item)->tag = tag;
}

int tagOfSender(const QObject *sender)
{
    if (const auto *item = qobject_cast<const QAction *>(sender))
        return itemTag(item);
    if (const auto *control = dynamic_cast<const Control *>(sender))
        return control->tag();
    return 0;
}

bool validateItem(QAction *item)
{
    const ItemBinding *binding = ItemBinding::of(item);
    // A null item has no binding either and answers false.
    if (!binding || binding->action.isEmpty())
        return item && item->isEnabled();
    // Stays false when the target is gone or validation throws a std::exception, so such an item
    // ends up disabled; the exception goes no further than the log.
    bool enabled = false;
    // A target that was given and has gone receives nothing.
    if (!binding->hasTarget || binding->target) {
        try {
            enabled = validateUserInterfaceItem(UserInterfaceItem {binding->action, binding->tag, item}, binding->target);
        } catch (const std::exception &error) {
            qCCritical(lcPlatformUI, "Validating %ls failed: %s", qUtf16Printable(binding->action), error.what());
        }
    }
    item->setEnabled(enabled);
    return enabled;
}

void validateMenu(QMenu *menu)
{
    if (!menu)
        return;
    // Only the menu's own entries are visited; those of a submenu need a call with that submenu.
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (ItemBinding::of(action))
            validateItem(action);
    }
}

void validateToolbarItems()
{
    // A toolbar item decides its own validation; plain actions in a toolbar are validated through their binding.
    const auto toolbarItems = ToolbarItem::itemsInToolbars();
    for (ToolbarItem *item : toolbarItems)
        item->validate();
    const auto items = liveBoundItems();
    for (QAction *item : items) {
        if (qobject_cast<ToolbarItem *>(item))
            continue;
        // An action knows the objects it was added to, so one shared by a menu and a toolbar is
        // included.
        const auto owners = item->associatedObjects();
        const bool inToolbar = std::any_of(owners.begin(), owners.end(), [](QObject *owner) { return qobject_cast<QToolBar *>(owner) != nullptr; });
        if (inToolbar)
            validateItem(item);
    }
}

namespace detail
{

void validateItemsForShortcut(const QKeyEvent *event)
{
    const int key = event->key();
    if (key == 0 || key == Qt::Key_unknown)
        return;
    const auto items = liveBoundItems();
    for (QAction *item : items) {
        const auto shortcuts = item->shortcuts();
        for (const QKeySequence &shortcut : shortcuts) {
            // Compares only the first key and leaves modifiers out, so pressing C checks items on
            // Ctrl+C and Ctrl+Shift+C alike, but not one on the sequence Ctrl+K, Ctrl+C.
            if (!shortcut.isEmpty() && shortcut[0].key() == Qt::Key(key)) {
                validateItem(item);
                // One match is enough; further shortcuts of the item would repeat the same
                // validation.
                break;
            }
        }
    }
}

} // namespace detail

} // namespace platform
