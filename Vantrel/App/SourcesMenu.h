#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <VantrelUI/Sources/PuzzleAggregatorLegacy.h>

#include <QIcon>
#include <QString>

#include <memory>

class QMenu;
class QObject;
class PuzzleSourceUI;

/*
 * The Sources menu of the main menu: one item per enabled puzzle source, built above the menu's own last
 * three items, which it never touches. A group source with two or more enabled members shows them in a
 * submenu (in the group's order) and they are not listed again at the top level; a group with fewer shows
 * nothing, and its one enabled member stands at its own place in the list. Each source item sends
 * "openNextPuzzle:" to the target the menu was built for and carries its source (representedSource()).
 * Main thread only.
 */
namespace SourcesMenu
{
/** How many items at the end of the menu belong to the menu itself. */
inline constexpr int fixedItemCount = 3;
/** The action of every source item. */
inline const QString openNextPuzzleAction = QStringLiteral("openNextPuzzle:");

/** The sources the menu offers: the aggregator's sources, in order, that are active or are groups. */
VANTRELAPP_EXPORT PuzzleAggregatorLegacy::SourceList userEnabledPuzzleSources(const PuzzleAggregatorLegacy &aggregator);

/** The source's image (its favicon, else the generic one) as a 16 by 16 point icon. */
VANTRELAPP_EXPORT QIcon menuIconForSource(const PuzzleSourceUI &source);

/**
 * Rebuilds \a menu: removes every item above the last three (their submenus go too), then inserts the items of
 * \a enabledSources above those three, in order. Source items send their action to \a target.
 */
VANTRELAPP_EXPORT void updateSourcesMenu(QMenu *menu, const PuzzleAggregatorLegacy::SourceList &enabledSources, QObject *target);

/** The source a source item of the menu stands for; null for anything else. */
VANTRELAPP_EXPORT std::shared_ptr<PuzzleSourceUI> representedSource(const QObject *item);
} // namespace SourcesMenu
