// Tab views that remember their tab and move between tabs by key, the action-menu button's menu, and the
// button bar's thumb rectangles and hairlines.

#include <KTUIKit/Views/KTActionMenuButton.h>
#include <KTUIKit/Views/KTAutosavingTabView.h>
#include <KTUIKit/Views/KTButtonBar.h>
#include <KTUIKit/Views/KTGearMenuButton.h>
#include <KTUIKit/Views/KTKeyNavTabView.h>
#include <KTUIKit/Views/KTTabViewUtilities.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Events/KeyEvent.h>

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

using namespace Qt::StringLiterals;
using platform::UserDefaults;

namespace
{

// --- Autosaving tab views ------------------------------------------------------------------------------

const QString InspectorKey = u"KTAutosavingTabView Selected Tab (Inspector)"_s;

// The standard defaults are shared by the whole process, so the one key these tests use is removed
// before and after each of them. An index left behind would otherwise be restored by the next tab
// view that takes the same name.
class AutosavingTabs : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::standard().removeObject(InspectorKey); }
    void TearDown() override { UserDefaults::standard().removeObject(InspectorKey); }

    // Fills a tab view with items numbered from 0, so an item's index, identifier and label carry
    // the same number. No item is selected here, which leaves each test to decide when a selection
    // happens.
    static void addItems(platform::TabView &tabs, int count)
    {
        for (int i = 0; i < count; ++i)
            tabs.addTabViewItem(u"item%1"_s.arg(i), u"Item %1"_s.arg(i), new QWidget);
    }
    // Asked apart from the number, so that a stored 0 can be told from no entry at all.
    static bool stored() { return UserDefaults::standard().existsInPersistentDomain(InspectorKey); }
    static qint64 storedIndex() { return UserDefaults::standard().integerForKey(InspectorKey); }
};

// One starting state of the defaults and the tab expected once the view has its name. An empty
// optional means the key is left absent.
struct StoredIndexCase
{
    const char *name;
    std::optional<qint64> stored;
    int expectedSelection;
};

class AutosavingTabsStoredIndex : public AutosavingTabs, public ::testing::WithParamInterface<StoredIndexCase>
{
};

TEST_P(AutosavingTabsStoredIndex, NamingSelectsTheStoredItemOrTheFirst)
{
    const StoredIndexCase &c = GetParam();
    if (c.stored) {
        // The index is written before the view exists, as if an earlier run had saved it. A failed
        // write ends the test here, since the later checks would then say nothing about restoring.
        ASSERT_TRUE(UserDefaults::standard().setValue(InspectorKey, *c.stored));
    }
    KTAutosavingTabView tabs;
    addItems(tabs, 3);
    // Index 1 is not the expected result of any case, so a selection of 2 or 0 after the naming
    // can only come from the naming itself.
    tabs.selectTabViewItemAtIndex(1);
    // This has force in the case with nothing stored. In the others the test has filled the key
    // itself, and the condition is false whatever the view did.
    EXPECT_FALSE(stored() && !c.stored) << "no name, nothing stored";
    tabs.setAutosavingName(u"Inspector"_s);
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), c.expectedSelection);
    EXPECT_EQ(tabs.autosavedSelectedTabKey(), InspectorKey);
    // Naming left the view on 2 or 0, so selecting 1 is a real change and also differs from each
    // value stored at the start.
    tabs.selectTabViewItemAtIndex(1);
    EXPECT_EQ(storedIndex(), 1) << "each later selection is stored under the name";
}

// With three items the valid indexes are 0 to 2. The stored 2 is taken as it is, while 7 and -1
// lie outside on either side and fall back to 0, as does a missing entry.
INSTANTIATE_TEST_SUITE_P(KTAutosavingTabView, AutosavingTabsStoredIndex,
    ::testing::Values(StoredIndexCase {"StoredThird", 2, 2}, StoredIndexCase {"StoredPastTheEnd", 7, 0}, StoredIndexCase {"StoredNegative", -1, 0},
        StoredIndexCase {"NothingStored", std::nullopt, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AutosavingTabs, TheSameNameAgainChangesNothingAndNoNameStoresNothing)
{
    KTAutosavingTabView tabs;
    addItems(tabs, 3);
    tabs.selectTabViewItemAtIndex(2);
    EXPECT_FALSE(stored());
    tabs.setAutosavingName(u"Inspector"_s);
    // Nothing was stored while the view had no name, so naming it moves the selection from 2 back
    // to the first item.
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 0);
    tabs.selectTabViewItemAtIndex(2);
    // The selection just above stored 2. Putting 1 there behind the view's back makes a second
    // read visible, because it would move the selection to 1.
    ASSERT_TRUE(UserDefaults::standard().setValue(InspectorKey, qint64(1)));
    tabs.setAutosavingName(u"Inspector"_s);
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 2) << "the same name does not read the defaults again";
    // Taking the name away drops the key but leaves the stored 1 in the defaults, so the next
    // selection, 0, would show up there if the view still saved.
    tabs.setAutosavingName(std::nullopt);
    EXPECT_EQ(tabs.autosavedSelectedTabKey(), std::nullopt);
    tabs.selectTabViewItemAtIndex(0);
    EXPECT_EQ(storedIndex(), 1) << "without a name nothing is written";
}

// Covers the order in which a view gets its name before its items. With no item to select, naming
// must neither report a selection nor overwrite the index saved earlier.
TEST_F(AutosavingTabs, NamingATabViewWithoutItemsSelectsAndStoresNothing)
{
    ASSERT_TRUE(UserDefaults::standard().setValue(InspectorKey, qint64(2)));
    KTAutosavingTabView tabs;
    tabs.setAutosavingName(u"Inspector"_s);
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), platform::TabView::NotFound);
    EXPECT_EQ(storedIndex(), 2) << "the stored choice survives a tab view that is not filled yet";
    // Whatever the view makes its current tab as the items arrive, the stored 2 must stay. Storing
    // at this point would lose the user's choice before it could be restored.
    addItems(tabs, 3);
    EXPECT_EQ(storedIndex(), 2) << "adding items is not a selection";
}

TEST_F(AutosavingTabs, AClickOnATabIsStored)
{
    KTAutosavingTabView tabs;
    addItems(tabs, 3);
    // The key is empty, so naming selects the first tab and the click on the third is a real
    // change.
    tabs.setAutosavingName(u"Inspector"_s);
    tabs.resize(400, 200);
    tabs.show();
    // The tab rectangles are used as click positions below, so the window has to be up and laid
    // out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    QTabBar *bar = tabs.tabBar();
    // The rectangle is in the bar's own coordinates, so the click goes to the bar and not to the
    // tab view. This takes the user's path to a selection, where the other tests select by call.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 2);
    EXPECT_EQ(storedIndex(), 2);
}

// An identifier leads to the widget added under it, and removal reports whether there was such an
// item. An unknown identifier gives a null pointer or false and leaves the count alone.
TEST(KTTabViewUtilities, FindAndRemoveByIdentifier)
{
    platform::TabView tabs;
    auto *first = new QWidget;
    tabs.addTabViewItem(u"a"_s, u"A"_s, first);
    tabs.addTabViewItem(u"b"_s, u"B"_s, new QWidget);
    EXPECT_EQ(ktTabViewItemWithIdentifier(tabs, u"a"_s), first);
    EXPECT_EQ(ktTabViewItemWithIdentifier(tabs, u"z"_s), nullptr);
    EXPECT_FALSE(ktRemoveTabViewItemWithIdentifier(tabs, u"z"_s));
    EXPECT_EQ(tabs.numberOfTabViewItems(), 2);
    EXPECT_TRUE(ktRemoveTabViewItemWithIdentifier(tabs, u"a"_s));
    EXPECT_EQ(tabs.numberOfTabViewItems(), 1);
    // The remaining item moves down from index 1 to 0, so indexes held from before a removal no
    // longer fit.
    EXPECT_EQ(tabs.identifierOfTabViewItemAtIndex(0), u"b"_s);
}

// --- Key navigation ------------------------------------------------------------------------------------

struct KeyNavCase
{
    const char *name;
    int start;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Whether the view claims the key. Where this is false, the expected index equals the start,
    // since an unclaimed key must not move the selection.
    bool handled;
    int expected;
};

class KeyNavTabs : public ::testing::TestWithParam<KeyNavCase>
{
};

// Qt's Control is the platform's Command and Meta its Control.
constexpr Qt::KeyboardModifiers CommandControl = Qt::ControlModifier | Qt::MetaModifier;

// The event is built by hand and given straight to the view, so no window or keyboard focus is
// needed and the return value can be checked along with the selection.
TEST_P(KeyNavTabs, CommandControlArrowsWrapRound)
{
    const KeyNavCase &c = GetParam();
    KTKeyNavTabView tabs;
    for (int i = 0; i < 3; ++i)
        tabs.addTabViewItem(u"t%1"_s.arg(i), u"Tab %1"_s.arg(i), new QWidget);
    tabs.selectTabViewItemAtIndex(c.start);
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    EXPECT_EQ(tabs.performKeyEquivalent(platform::KeyEvent::fromQKeyEvent(press)), c.handled);
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), c.expected);
}

// With three tabs, right from 2 goes to 0 and left from 0 goes to 2. Both modifiers are required,
// so either one alone is refused, while an extra Shift does no harm and still moves 1 to 2.
INSTANTIATE_TEST_SUITE_P(KTKeyNavTabView, KeyNavTabs,
    ::testing::Values(KeyNavCase {"RightFromTheLastWraps", 2, Qt::Key_Right, CommandControl, true, 0},
        KeyNavCase {"RightMovesOn", 0, Qt::Key_Right, CommandControl, true, 1}, KeyNavCase {"LeftFromTheFirstWraps", 0, Qt::Key_Left, CommandControl, true, 2},
        KeyNavCase {"LeftMovesBack", 2, Qt::Key_Left, CommandControl, true, 1},
        KeyNavCase {"ShiftAlsoHeld", 1, Qt::Key_Right, CommandControl | Qt::ShiftModifier, true, 2},
        KeyNavCase {"CommandAlone", 2, Qt::Key_Right, Qt::ControlModifier, false, 2}, KeyNavCase {"ControlAlone", 2, Qt::Key_Right, Qt::MetaModifier, false, 2},
        KeyNavCase {"OtherKey", 1, Qt::Key_Up, CommandControl, false, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTKeyNavTabView, TheKeysReachItThroughItsTabBar)
{
    KTKeyNavTabView tabs;
    for (int i = 0; i < 3; ++i)
        tabs.addTabViewItem(u"t%1"_s.arg(i), u"Tab %1"_s.arg(i), new QWidget);
    tabs.resize(300, 200);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    tabs.selectTabViewItemAtIndex(2);
    // QTabBar handles plain arrow keys itself but stops at its last tab. Starting on 2 and landing
    // on 0 therefore shows that the wrapping navigation got the key.
    QTest::keyClick(tabs.tabBar(), Qt::Key_Right, CommandControl);
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 0);
}

// --- Action-menu buttons -------------------------------------------------------------------------------

class MenuSupplier : public QObject, public KTActionMenuButtonDelegate
{
public:
    QMenu *menuForActionButton(KTActionMenuButton *) override
    {
        // Counted even when the answer is null, so a test can tell a delegate that was asked and
        // had no menu from one that was never asked.
        ++asked;
        return answer;
    }
    int asked = 0;
    QMenu *answer = nullptr;
};

TEST(KTActionMenuButton, AsksItsDelegateEachTimeAndFallsBackToItsOwnMenu)
{
    KTActionMenuButton button;
    QMenu own;
    own.addAction(u"Own"_s);
    button.setOwnMenu(&own);
    EXPECT_EQ(button.effectiveMenu(), &own);
    MenuSupplier supplier;
    button.setDelegate(&supplier);
    EXPECT_EQ(button.effectiveMenu(), &own) << "a delegate answering none leaves the own menu";
    QMenu supplied;
    supplier.answer = &supplied;
    EXPECT_EQ(button.effectiveMenu(), &supplied);
    // One call came with the null answer and one with the supplied menu. The first check ran
    // before the delegate was set and adds nothing.
    EXPECT_EQ(supplier.asked, 2);
    {
        // The delegate goes away: the button holds it weakly.
        MenuSupplier shortLived;
        // This delegate is destroyed at the end of the block while the button still refers to it.
        // The next request must notice that and use the own menu instead of calling a dead object.
        button.setDelegate(&shortLived);
    }
    EXPECT_EQ(button.effectiveMenu(), &own);
}

TEST(KTActionMenuButton, APressOpensTheDelegatesMenuAndChoosingKeepsTheImage)
{
    KTGearMenuButton button;
    MenuSupplier supplier;
    QMenu supplied;
    QAction *item = supplied.addAction(u"Rename"_s);
    supplier.answer = &supplied;
    button.setDelegate(&supplier);
    button.resize(30, 20);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // The cache key changes when an icon's contents are replaced, so comparing it afterwards shows
    // whether the button took over anything from the chosen item.
    const qint64 image = button.icon().cacheKey();
    bool shown = false;
    bool chosen = false;
    QObject::connect(item, &QAction::triggered, item, [&] { chosen = true; });
    // The signal comes before the menu is on screen, so closing it right here would be too early.
    // The queued call waits until the menu's event loop runs.
    QObject::connect(&supplied, &QMenu::aboutToShow, &supplied, [&] {
        shown = true;
        // Choose the item once the menu runs, which closes it.
        QMetaObject::invokeMethod(
            &supplied,
            [&] {
                item->trigger();
                supplied.close();
            },
            Qt::QueuedConnection);
    });
    // The checks below follow at once and expect the item to be chosen already, so they depend on
    // the press not returning until the menu has closed.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(shown);
    EXPECT_EQ(supplier.asked, 1);
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(button.text().isEmpty()) << "choosing an item changes nothing the button shows";
    EXPECT_EQ(button.icon().cacheKey(), image);
}

TEST(KTGearMenuButton, ShowsTheGearAndDimsItWhenDisabled)
{
    KTGearMenuButton button;
    EXPECT_EQ(button.iconSize(), QSize(19, 11));
    ASSERT_FALSE(button.icon().isNull());
    // The ratio is fixed at 1.0 so that the picture has at most 19 × 11 = 209 pixels on any
    // screen, which gives the ink count below a known scale.
    const QImage normal = button.icon().pixmap(QSize(19, 11), 1.0, QIcon::Normal).toImage();
    const QImage disabled = button.icon().pixmap(QSize(19, 11), 1.0, QIcon::Disabled).toImage();
    int ink = 0;
    // Only pixels more than half opaque count, so a faint edge or an empty picture does not pass
    // for a gear.
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x)
            ink += qAlpha(normal.pixel(x, y)) > 128;
    EXPECT_GT(ink, 20) << "the gear has a shape";
    EXPECT_NE(normal, disabled);
}

// --- Button bar ----------------------------------------------------------------------------------------

struct ThumbCase
{
    const char *name;
    bool floatLeft;
    QRectF hit;
    QRectF drawn;
};

class ButtonBarThumb : public ::testing::TestWithParam<ThumbCase>
{
};

// The thumb takes the end opposite the buttons: in a 200-point bar with buttons on the left, its
// 13-point hit area starts at 200 - 13 = 187.
TEST_P(ButtonBarThumb, SitsAtTheEndAwayFromTheButtons)
{
    const ThumbCase &c = GetParam();
    KTButtonBar bar;
    bar.resize(200, 21);
    bar.setButtonsFloatLeft(c.floatLeft);
    bar.setShowsResizingThumb(true);
    EXPECT_EQ(bar.rectForHitTestingResizeThumb(), c.hit);
    EXPECT_EQ(bar.rectForDrawingResizeThumb(), c.drawn);
    EXPECT_TRUE(bar.mouseIsOverResizingThumb(c.hit.topLeft()));
    // The hit area includes its left edge but not its right one. For buttons on the left, x 187 is
    // inside and x 200 is not.
    EXPECT_FALSE(bar.mouseIsOverResizingThumb(c.hit.topRight())) << "the far edge is outside";
    // y 20 is the last row of the 21-point bar, so the thumb can be caught over the full height
    // although its picture is shorter.
    EXPECT_TRUE(bar.mouseIsOverResizingThumb(QPointF(c.hit.center().x(), 20)));
}

// Drawn 8 × 11 points with its bottom 5 points above the bar's bottom (y 21 − 16 = 5 in a 21-point bar).
INSTANTIATE_TEST_SUITE_P(KTButtonBar, ButtonBarThumb,
    ::testing::Values(ThumbCase {"ButtonsLeft", true, QRectF(187, 0, 13, 21), QRectF(187, 5, 8, 11)},
        ThumbCase {"ButtonsRight", false, QRectF(0, 0, 13, 21), QRectF(5, 5, 8, 11)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTButtonBar, DrawsAHairlineJustRightOfEveryButtonAndTheThumb)
{
    KTButtonBar bar;
    bar.resize(200, 24);
    bar.setButtonSeparatorColor(platform::Color::fromSRGB(1, 0, 0));
    for (int i = 0; i < 3; ++i) {
        auto *button = new QWidget(&bar);
        // The buttons cover x 0 to 29, 30 to 59 and 60 to 89, so each hairline falls on the first
        // column after its button. Plain widgets paint nothing themselves and leave the bar's
        // drawing visible.
        button->setGeometry(i * 30, 0, 30, 24);
    }
    bar.setShowsResizingThumb(true);
    const QImage image = bar.grab().toImage();
    // Rows 0 and 23 are the first and last of the 24-point bar, so the line must run its full
    // height. The column to its right must be free of it.
    for (const int x : {30, 60, 90}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.pixelColor(x, 0), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(x, 23), QColor(Qt::red));
        EXPECT_NE(image.pixelColor(x + 1, 12), QColor(Qt::red)) << "one pixel wide";
    }
    EXPECT_NE(image.pixelColor(29, 12), QColor(Qt::red));
    bool thumbInk = false;
    // The thumb's picture is 8 points wide from x 187. Its middle row is compared with x 150, a
    // bare part of the bar beyond the last button and its hairline.
    for (int x = 187; x < 195; ++x)
        thumbInk |= image.pixelColor(x, 12) != image.pixelColor(150, 12);
    EXPECT_TRUE(thumbInk) << "the thumb's picture is drawn";
}

} // namespace
