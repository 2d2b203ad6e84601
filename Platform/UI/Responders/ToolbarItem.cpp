/*
 * Keeps a list of the toolbar items that exist, so those sitting in a toolbar can be found and
 * validated together.
 */
#include "ToolbarItem.h"

#include <Platform/UI/Responders/ActionBinding.h>

#include <QtCore/QPointer>
#include <QtWidgets/QToolBar>

#include <algorithm>

namespace platform
{

namespace
{

// Weak pointers turn null when an item is destroyed, so the destructor need not unregister it.
QList<QPointer<ToolbarItem>> &liveItems()
{
    static QList<QPointer<ToolbarItem>> items;
    return items;
}

} // namespace

ToolbarItem::ToolbarItem(const QString &identifier, QObject *parent)
    : QWidgetAction(parent)
    , m_identifier(identifier)
{
    auto &items = liveItems();
    items.removeAll(QPointer<ToolbarItem>());
    items.append(this);
}

ToolbarItem::~ToolbarItem() = default;

void ToolbarItem::setLabel(const QString &label)
{
    setText(label);
    setIconText(label);
}

void ToolbarItem::validate()
{
    validateItem(this);
}

QList<ToolbarItem *> ToolbarItem::itemsInToolbars()
{
    auto &items = liveItems();
    // Pruned first, so the loop meets no null pointer.
    items.removeAll(QPointer<ToolbarItem>());
    QList<ToolbarItem *> result;
    for (const auto &item : std::as_const(items)) {
        const auto owners = item->associatedObjects();
        // An item added just to menus is left out.
        if (std::any_of(owners.begin(), owners.end(), [](QObject *owner) { return qobject_cast<QToolBar *>(owner) != nullptr; }))
            result.append(item.data());
    }
    return result;
}

} // namespace platform
