// The Sources menu: which sources it lists and how (plain items, group submenus), what it leaves of the
// menu's own items, and what a source item carries and sends.

#include <Vantrel/App/SourcesMenu.h>

#include <VantrelUI/Sources/PuzzleAggregatorLegacy.h>
#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace
{

// Builds one entry of the configuration list that PuzzleAggregatorLegacy is constructed from.
// Giving child identifiers makes the entry a group; the cases below may name children that have no
// entry of their own.
QVariantMap sourceDictionary(const QString &name, const QString &identifier, const QStringList &children = {}, bool active = true)
{
    QVariantMap dictionary {
        {kPuzzleSourceNameKey, name},
        {kPuzzleSourceUniqueIdentifer, identifier},
        {kPuzzleSourceURLKey, QString(u"https://example.com/"_s + identifier + u"/%Y%m%d.puz"_s)},
        {kPuzzleSourceAvailableDaysKey, qint64(127)},
        {kPuzzleSourceActiveKey, active},
    };
    // A plain source has no child key at all, rather than a key holding an empty list.
    if (!children.isEmpty())
        dictionary.insert(kPuzzleSourceChildIdentifiersKey, children);
    return dictionary;
}

/** A menu with the Sources menu's own three items. */
class MenuWithFixedItems
{
public:
    // The snapshot is taken before anything is inserted, so `fixed` holds exactly the three
    // trailing items that updateSourcesMenu must leave alone.
    MenuWithFixedItems()
    {
        menu.addSeparator();
        menu.addAction(u"Show Welcome Window"_s);
        menu.addAction(u"Edit Sources…"_s);
        fixed = menu.actions();
    }
    /** What the menu shows, one line per item: titles, submenus as "Title: A, B", the fixed items as "|". */
    QStringList outline() const
    {
        QStringList lines;
        for (QAction *item : menu.actions()) {
            // The fixed items are recognised by pointer before anything else, so the separator and
            // the two actions all print as a bar whatever their text. A lost one shows up as a
            // missing bar.
            if (fixed.contains(item)) {
                lines << u"|"_s;
            } else if (QMenu *submenu = item->menu()) {
                QStringList members;
                for (QAction *member : submenu->actions())
                    members << member->text();
                lines << item->text() + u": "_s + members.join(u", "_s);
            } else {
                lines << item->text();
            }
        }
        return lines;
    }

    QMenu menu;
    // Pointers only: the menu owns these actions, so they are valid for as long as the menu keeps
    // them.
    QList<QAction *> fixed;
};

/** Records the actions it is sent and the source of the item that sent each. */
class RecordingTarget : public QObject, public platform::ActionResponder
{
public:
    bool respondsToAction(const QString &action) const override { return action == SourcesMenu::openNextPuzzleAction; }
    void performAction(const QString &action, QObject *sender) override
    {
        // The sender is the triggered menu item, and its source is looked up through
        // representedSource. An item without a source is recorded as "(none)" instead of
        // dereferencing null.
        const auto source = SourcesMenu::representedSource(sender);
        sent << action + u" "_s + (source ? source->sourceName() : u"(none)"_s);
    }
    QStringList sent;
};

struct MenuCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters and digits.
    const char *name;
    QVariantList configuration;
    QStringList expectedOutline;
};

class SourcesMenuLayout : public ::testing::TestWithParam<MenuCase>
{
};

TEST_P(SourcesMenuLayout, ListsTheEnabledSourcesAboveTheMenusOwnItems)
{
    const PuzzleAggregatorLegacy list(GetParam().configuration);
    MenuWithFixedItems sources;
    RecordingTarget target;
    SourcesMenu::updateSourcesMenu(&sources.menu, SourcesMenu::userEnabledPuzzleSources(list), &target);
    EXPECT_EQ(sources.outline(), GetParam().expectedOutline);
    // Built again from the same list, the menu is the same: the earlier items are gone.
    SourcesMenu::updateSourcesMenu(&sources.menu, SourcesMenu::userEnabledPuzzleSources(list), &target);
    EXPECT_EQ(sources.outline(), GetParam().expectedOutline);
}

// One bar each for the separator and the two actions. Every expected outline ends with them, which
// also pins the sources above the menu's own items.
const QStringList fixedItems {u"|"_s, u"|"_s, u"|"_s};

// In the submenu case the group names c, a and "missing": the result is "Charlie, Alpha", in the
// group's order rather than the list's, with the unknown identifier dropped and neither member
// repeated at the top level. With only one member enabled the group vanishes and that member
// becomes a plain item. The doubled ampersand is needed because Qt reads a single one in an
// action's text as a mnemonic marker.
INSTANTIATE_TEST_SUITE_P(Lists, SourcesMenuLayout,
    ::testing::Values(MenuCase {"NoSources", {}, fixedItems},
        MenuCase {"PlainSourcesInListOrder",
            {sourceDictionary(u"Daily Grid"_s, u"d"_s), sourceDictionary(u"Off Duty"_s, u"o"_s, {}, false), sourceDictionary(u"Weekend"_s, u"w"_s)},
            QStringList {u"Daily Grid"_s, u"Weekend"_s} + fixedItems},
        MenuCase {"AGroupWithTwoEnabledMembersIsASubmenuInItsOwnOrder",
            {sourceDictionary(u"Alpha"_s, u"a"_s), sourceDictionary(u"Family"_s, u"g"_s, {u"c"_s, u"a"_s, u"missing"_s}), sourceDictionary(u"Solo"_s, u"s"_s),
                sourceDictionary(u"Charlie"_s, u"c"_s)},
            QStringList {u"Family: Charlie, Alpha"_s, u"Solo"_s} + fixedItems},
        MenuCase {"AGroupWithOneEnabledMemberShowsNothingAndTheMemberStandsAlone",
            {sourceDictionary(u"Family"_s, u"g"_s, {u"a"_s, u"b"_s}), sourceDictionary(u"Alpha"_s, u"a"_s), sourceDictionary(u"Bravo"_s, u"b"_s, {}, false)},
            QStringList {u"Alpha"_s} + fixedItems},
        MenuCase {"OfTwoGroupsOnlyTheOneWithTwoEnabledMembersShows",
            {sourceDictionary(u"Pair"_s, u"p"_s, {u"a"_s, u"b"_s}), sourceDictionary(u"Alpha"_s, u"a"_s), sourceDictionary(u"Bravo"_s, u"b"_s),
                sourceDictionary(u"Lonely"_s, u"l"_s, {u"c"_s, u"x"_s}), sourceDictionary(u"Charlie"_s, u"c"_s),
                sourceDictionary(u"X-ray"_s, u"x"_s, {}, false)},
            QStringList {u"Pair: Alpha, Bravo"_s, u"Charlie"_s} + fixedItems},
        MenuCase {"ASourceNamedWithAnAmpersandKeepsIt", {sourceDictionary(u"Crosswords & Co"_s, u"c"_s)}, QStringList {u"Crosswords && Co"_s} + fixedItems}),
    [](const ::testing::TestParamInfo<MenuCase> &info) { return std::string(info.param.name); });

TEST(SourcesMenu, KeepsTheLastThreeItemsAndRemovesEverythingAbove)
{
    // The boundary case: with just the three items there is nothing above them to remove. No
    // sources are passed, so a null target is enough.
    MenuWithFixedItems exactlyThree;
    SourcesMenu::updateSourcesMenu(&exactlyThree.menu, {}, nullptr);
    EXPECT_EQ(exactlyThree.menu.actions(), exactlyThree.fixed);

    MenuWithFixedItems five;
    QAction *first = new QAction(u"Old 1"_s, &five.menu);
    auto *oldSubmenu = new QMenu(u"Old group"_s, &five.menu);
    five.menu.insertAction(five.fixed.first(), first);
    // A submenu sits in its parent as its menuAction, so this checks that old groups are removed
    // as well as old plain items. Two old items and three fixed ones make the five asserted next.
    five.menu.insertAction(five.fixed.first(), oldSubmenu->menuAction());
    ASSERT_EQ(five.menu.actions().size(), 5);
    SourcesMenu::updateSourcesMenu(&five.menu, {}, nullptr);
    // Compares pointers, so the surviving items must be the same objects in the same order, not
    // equal copies.
    EXPECT_EQ(five.menu.actions(), five.fixed);
}

TEST(SourcesMenu, ASourceItemCarriesItsSourceIconAndActionAndSendsToItsTarget)
{
    const PuzzleAggregatorLegacy list({sourceDictionary(u"Daily Grid"_s, u"d"_s)});
    MenuWithFixedItems sources;
    RecordingTarget target;
    SourcesMenu::updateSourcesMenu(&sources.menu, SourcesMenu::userEnabledPuzzleSources(list), &target);
    QAction *item = sources.menu.actions().first();
    EXPECT_EQ(item->text(), u"Daily Grid"_s);
    EXPECT_EQ(platform::itemAction(item), SourcesMenu::openNextPuzzleAction);
    EXPECT_EQ(platform::itemTarget(item), &target);
    // The item leads back to the source held by the list itself, not to another one with the same
    // name.
    EXPECT_EQ(SourcesMenu::representedSource(item), list.puzzleSources().first());
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_EQ(platform::itemTag(item), 0);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->icon().isNull());
    // An icon without sizes yields an invalid QSize here, so the check fails instead of reading
    // past the end of an empty list.
    EXPECT_EQ(item->icon().availableSizes().value(0), QSize(16, 16));

    // Goes the whole way from Qt's trigger to performAction, with the item as sender; the recorded
    // name proves that the source was found from that sender.
    item->trigger();
    EXPECT_EQ(target.sent, QStringList {u"openNextPuzzle: Daily Grid"_s});
    // Anything else is no source item.
    EXPECT_EQ(SourcesMenu::representedSource(sources.fixed.last()), nullptr);
    EXPECT_EQ(SourcesMenu::representedSource(nullptr), nullptr);
}

// The inactive plain source is dropped, but the inactive group stays even though its only child is
// off. Whether a group is shown is decided later, when updateSourcesMenu counts its enabled
// members.
TEST(SourcesMenu, TheEnabledSourcesAreTheActiveOnesAndTheGroups)
{
    const PuzzleAggregatorLegacy list(
        {sourceDictionary(u"On"_s, u"on"_s), sourceDictionary(u"Off"_s, u"off"_s, {}, false), sourceDictionary(u"Quiet group"_s, u"g"_s, {u"off"_s}, false)});
    QStringList names;
    for (const auto &source : SourcesMenu::userEnabledPuzzleSources(list))
        names << source->sourceName();
    EXPECT_EQ(names, (QStringList {u"On"_s, u"Quiet group"_s}));
}

TEST(SourcesMenu, TheMenuIconIsTheSourcesImageAtSixteenPoints)
{
    const auto imported = PuzzleSourceUI::puzzleSourceWithName(u"Mine"_s, QString(), 0);
    imported->setImageName(u"ImportedItems"_s);
    const QIcon icon = SourcesMenu::menuIconForSource(*imported);
    // Two empty icons would also give equal images in the comparison below, so emptiness has to be
    // ruled out first.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().value(0), QSize(16, 16));
    // The same picture as the source's own image.
    EXPECT_EQ(icon.pixmap(QSize(16, 16), 1.0).toImage(), imported->image().pixmap(QSize(16, 16), 1.0).toImage());

    // Without an image of its own, a source gets the generic one.
    const auto plain = PuzzleSourceUI::puzzleSourceWithName(u"Plain"_s, u"https://example.com/p"_s, 127);
    // Clears whatever image the source was created with, so that the fallback is what gets
    // compared.
    plain->setImage(QIcon());
    EXPECT_EQ(SourcesMenu::menuIconForSource(*plain).pixmap(QSize(16, 16), 1.0).toImage(),
        PuzzleSourceUI::namedImage(u"GenericFavicon"_s).pixmap(QSize(16, 16), 1.0).toImage());
}

} // namespace
