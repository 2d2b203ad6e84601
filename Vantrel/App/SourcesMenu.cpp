/*
 * Turns the aggregator's sources into menu items and back. userEnabledPuzzleSources() picks the
 * list, updateSourcesMenu() clears the old items and builds new ones from it, and
 * representedSource() recovers the source from a triggered item. The build takes two passes,
 * because a member may stand before its group in the list: the first finds which sources belong in
 * submenus, the second inserts items and submenus.
 */
#include "SourcesMenu.h"

#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <Platform/UI/Responders/ActionBinding.h>

#include <QAction>
#include <QMenu>
#include <QSet>

using namespace Qt::StringLiterals;

namespace
{

/** A menu title showing \a name as it is ("&" is no mnemonic marker there). */
QString menuTitle(const QString &name)
{
    QString title = name;
    // "Q&A" becomes "Q&&A", which the menu draws as "Q&A".
    return title.replace(u'&', u"&&"_s);
}

/** A source item: the menu item of one source, which knows its source. */
class SourceMenuItem : public QAction
{
public:
    // The base class is initialized first, so the name is read before the pointer is moved into
    // the member.
    SourceMenuItem(std::shared_ptr<PuzzleSourceUI> source, QObject *parent)
        : QAction(menuTitle(source->displayName()), parent)
        , m_source(std::move(source))
    {
    }
    const std::shared_ptr<PuzzleSourceUI> &source() const { return m_source; }

private:
    std::shared_ptr<PuzzleSourceUI> m_source;
};

QAction *sourceItem(const std::shared_ptr<PuzzleSourceUI> &source, QObject *target, QMenu *menu)
{
    // The menu owns the item; updateSourcesMenu() checks that parent before it deletes anything.
    auto *item = new SourceMenuItem(source, menu);
    item->setIcon(SourcesMenu::menuIconForSource(*source));
    platform::setItemAction(item, SourcesMenu::openNextPuzzleAction, target);
    return item;
}

/** Inserts \a item just above the menu's fixed items. */
void insertAboveFixedItems(QMenu *menu, QAction *item)
{
    const QList<QAction *> items = menu->actions();
    // With five items and three fixed, the position is 2: the new item goes before the first fixed
    // one and below those inserted earlier, which keeps the list's order. A menu with fewer than
    // three items gets it at the top, and an empty one simply gets it appended.
    const qsizetype position = items.size() - SourcesMenu::fixedItemCount;
    menu->insertAction(position >= 0 ? items.at(position) : (items.isEmpty() ? nullptr : items.first()), item);
}

std::shared_ptr<PuzzleSourceUI> firstWithIdentifier(const PuzzleAggregatorLegacy::SourceList &sources, const QString &identifier)
{
    for (const auto &source : sources)
        if (source->uniqueIdentifier() == identifier)
            return source;
    return nullptr;
}

} // namespace

namespace SourcesMenu
{

PuzzleAggregatorLegacy::SourceList userEnabledPuzzleSources(const PuzzleAggregatorLegacy &aggregator)
{
    PuzzleAggregatorLegacy::SourceList enabled;
    // Groups pass even when inactive, because updateSourcesMenu() needs them to form submenus.
    for (const auto &source : aggregator.puzzleSources())
        if (source->isActive() || source->isGroupSource())
            enabled.append(source);
    return enabled;
}

QIcon menuIconForSource(const PuzzleSourceUI &source)
{
    QIcon image = source.image();
    if (image.isNull())
        image = PuzzleSourceUI::namedImage(u"GenericFavicon"_s);
    if (image.isNull())
        return {};
    // Drawn at 16 by 16 points on any screen: one pixmap per usual pixel density.
    const QSize size(16, 16);
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0, 3.0})
        icon.addPixmap(image.pixmap(size, ratio));
    return icon;
}

void updateSourcesMenu(QMenu *menu, const PuzzleAggregatorLegacy::SourceList &enabledSources, QObject *target)
{
    if (!menu)
        return;
    const QList<QAction *> items = menu->actions();
    // With seven items this starts at index 3 and leaves 4 to 6 alone; with three or fewer it
    // removes nothing.
    for (qsizetype i = items.size() - fixedItemCount - 1; i >= 0; --i) {
        QAction *item = items.at(i);
        menu->removeAction(item);
        // The menu may be on screen while it is rebuilt; the old items go once it is done with them.
        if (QMenu *submenu = item->menu(); submenu && submenu->parent() == menu)
            submenu->deleteLater();
        else if (item->parent() == menu)
            item->deleteLater();
    }

    // A group takes its members into a submenu only when two or more of them are enabled.
    QSet<QString> enabledIdentifiers;
    for (const auto &source : enabledSources)
        enabledIdentifiers.insert(source->uniqueIdentifier());
    QSet<QString> grouped;
    for (const auto &source : enabledSources) {
        if (!source->isGroupSource())
            continue;
        QStringList members;
        for (const QString &identifier : *source->childSourceIdentifiers())
            if (enabledIdentifiers.contains(identifier))
                members.append(identifier);
        // For a group listing A, B and C with only A and C enabled, A and C are grouped. With A
        // alone enabled nothing is added, and A keeps its own place.
        if (members.size() >= 2)
            grouped.unite(QSet<QString>(members.cbegin(), members.cend()));
    }

    for (const auto &source : enabledSources) {
        // Grouped sources appear in the second pass only through their group's submenu.
        if (grouped.contains(source->uniqueIdentifier()))
            continue;
        if (!source->isGroupSource()) {
            insertAboveFixedItems(menu, sourceItem(source, target, menu));
            continue;
        }
        if (grouped.isEmpty())
            continue;
        QStringList members;
        for (const QString &identifier : *source->childSourceIdentifiers())
            if (grouped.contains(identifier))
                members.append(identifier);
        // Counted again because the set joins the members of all groups: if one group holds A and
        // B and another only B, the second finds B here but still gets no submenu.
        if (members.size() < 2)
            continue;
        auto *submenu = new QMenu(menuTitle(source->displayName()), menu);
        submenu->setIcon(menuIconForSource(*source));
        insertAboveFixedItems(menu, submenu->menuAction());
        // Follows the group's own order, not that of the enabled list.
        for (const QString &identifier : std::as_const(members))
            if (const auto member = firstWithIdentifier(enabledSources, identifier))
                submenu->addAction(sourceItem(member, target, submenu));
    }
}

std::shared_ptr<PuzzleSourceUI> representedSource(const QObject *item)
{
    // SourceMenuItem has no Q_OBJECT macro, so qobject_cast cannot identify it; dynamic_cast can,
    // and it turns a null item into null.
    if (const auto *sourceItem = dynamic_cast<const SourceMenuItem *>(item))
        return sourceItem->source();
    return nullptr;
}

} // namespace SourcesMenu
