// The table column controller and the slow slider.

#include <KTUIKit/Tables/KTSlowSlider.h>
#include <KTUIKit/Tables/KTTableColumnController.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Tables/CellRenderer.h>
#include <Platform/UI/Tables/OutlineView.h>

#include <gtest/gtest.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace platform;

namespace
{

// Passing an empty optional for `visible` leaves the key out of the map altogether, which is
// different from storing false.
QVariantMap config(const QString &identifier, int position, double width, std::optional<bool> visible = true)
{
    QVariantMap map {{kTableColumnInfoIdentifier, identifier}, {kTableColumnInfoPosition, position}, {kTableColumnInfoWidth, width}};
    if (visible)
        map.insert(kTableColumnInfoIsVisible, *visible);
    return map;
}

QStringList identifiers(const TableView &table)
{
    QStringList list;
    const auto columns = table.tableColumns();
    for (const TableColumnPtr &column : columns)
        list << column->identifier();
    return list;
}

// Answers the controller's questions about defaults. Only "date" has a configuration of its own;
// for any other identifier the empty answer leaves the controller to its built-in default. The
// identifier list is public so that a test can change it before creating a controller.
class Defaults : public QObject, public KTTableColumnControllerDefaultsDelegate
{
public:
    std::optional<QStringList> defaultColumnIdentifiers(KTTableColumnController &) override { return defaultIdentifiers; }
    std::optional<QVariantMap> wantsDefaultColumnConfiguration(KTTableColumnController &, const QString &identifier) override
    {
        if (identifier == u"date"_s)
            return config(u"date"_s, 5, 90);
        return std::nullopt;
    }
    std::optional<QString> wantsLocalizedTitle(KTTableColumnController &, const QString &identifier) override
    {
        if (identifier == u"untitled"_s)
            return std::nullopt;
        // Upper case makes a title from the delegate distinguishable from the bare identifier.
        return identifier.toUpper();
    }
    QStringList defaultIdentifiers {u"title"_s, u"date"_s, u"author"_s};
};

class ColumnController : public ::testing::Test
{
protected:
    // The standard defaults are shared by all tests, so each one stores its layout under a key
    // made from its own name and removes it when done.
    void SetUp() override { m_key = u"ColumnLayout-%1"_s.arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())); }
    void TearDown() override { UserDefaults::standard().removeObject(m_key); }
    void store(const QVariantMap &dictionary) { ASSERT_TRUE(UserDefaults::standard().setValue(m_key, dictionary)); }
    QString m_key;
};

TEST_F(ColumnController, BuildsColumnsFromStoredAndDefaultConfigurations)
{
    // The layout must be stored before the controller is created, since the controller reads it
    // and sets up the table's columns in its constructor.
    store({{u"title"_s, config(u"title"_s, 1, 200)}, {u"stale"_s, config(u"stale"_s, 0, 50)}, {u"hidden"_s, config(u"hidden"_s, 2, 70, false)}});
    Defaults defaults;
    // Being listed as a default is what keeps the stored entry for "hidden"; "stale" is not listed
    // and gets dropped.
    defaults.defaultIdentifiers << u"hidden"_s;
    TableView table;
    table.addTableColumn(std::make_shared<TableColumn>(u"fromLayout"_s));
    KTTableColumnController controller(&table, m_key, &defaults);

    // "stale" is neither a default nor a column of the table; "fromLayout" was a column at creation.
    EXPECT_FALSE(controller.configurationForColumnID(u"stale"_s));
    // "author" is neither stored nor configured by the delegate, so it receives the static
    // default, with position -1 and width -1.
    EXPECT_EQ(controller.configurationForColumnID(u"author"_s), KTTableColumnController::defaultConfiguration(u"author"_s));
    EXPECT_EQ(controller.configurationForColumnID(u"date"_s)->value(kTableColumnInfoWidth).toDouble(), 90);

    // Shown by position: author (-1), title (1), date (5); hidden is configured but not shown; the layout's
    // own column is removed.
    EXPECT_EQ(identifiers(table), (QStringList {u"author"_s, u"title"_s, u"date"_s}));
    // One entry for each of the four default identifiers. "hidden" is among them although its flag
    // is false, so the size does not tell how many columns are shown.
    EXPECT_EQ(controller.visibleColumnConfigs().size(), 4);
    const TableColumnPtr title = table.tableColumnWithIdentifier(u"title"_s);
    EXPECT_EQ(title->headerCell().stringValue, u"TITLE"_s);
    EXPECT_TRUE(title->headerCell().bordered);
    EXPECT_EQ(title->width(), 200);
    const TableColumnPtr author = table.tableColumnWithIdentifier(u"author"_s);
    EXPECT_EQ(author->width(), author->headerCell().cellSize().width()) << "width -1 falls back to the header title's width";
    EXPECT_EQ(author->minWidth(), author->headerCell().cellSize().width());
}

TEST_F(ColumnController, ChangesApplyOnlyWhenAskedAndComeBackAsADictionary)
{
    TableView table;
    KTTableColumnController controller(&table, m_key, nullptr);
    EXPECT_TRUE(identifiers(table).isEmpty());
    controller.setTableColumnInfo(u"b"_s, 2, 80, true);
    controller.setTableColumnInfo(u"a"_s, 1, 60, true);
    // Position 0 would put "c" first, but an entry that is not visible creates no column here.
    controller.setTableColumnInfo(u"c"_s, 0, 60, false);
    EXPECT_TRUE(identifiers(table).isEmpty());
    controller.applyConfigurationToTableView();
    EXPECT_EQ(identifiers(table), (QStringList {u"a"_s, u"b"_s})) << "titles come from the main bundle, the identifier itself";
    // The dictionary is keyed by identifier, and each value is itself a map in the form that
    // `config` builds.
    EXPECT_EQ(controller.configurationDictionary().value(u"b"_s).toMap().value(kTableColumnInfoPosition).toInt(), 2);

    // A new data cell is given to every column and the columns are rebuilt.
    auto cell = std::make_shared<HTMLCellRenderer>();
    // Unlike changes to the column entries, a new cell takes effect without a call to
    // `applyConfigurationToTableView`.
    controller.setColumnDataCell(cell);
    EXPECT_EQ(table.tableColumnWithIdentifier(u"a"_s)->dataCell(), cell);
    const TableColumnPtr before = table.tableColumnWithIdentifier(u"a"_s);
    controller.setColumnDataCell(cell);
    // Comparing pointers shows that the column object survived; a rebuild would have made a new
    // one under the same identifier.
    EXPECT_EQ(table.tableColumnWithIdentifier(u"a"_s), before) << "the same cell changes nothing";

    KTTableColumnController again(&table, m_key, nullptr);
    // A dictionary taken from one controller can be handed to another, where it is applied to the
    // table as a separate step.
    again.setConfigurationDictionary(controller.configurationDictionary());
    again.applyConfigurationToTableView();
    EXPECT_EQ(identifiers(table), (QStringList {u"a"_s, u"b"_s}));
}

TEST_F(ColumnController, AnOutlineKeepsItsOutlineColumnWhereItsEntryPutsIt)
{
    OutlineView outline;
    const auto tree = std::make_shared<TableColumn>(u"tree"_s);
    outline.addTableColumn(tree);
    // An outline can't do without the column that carries its tree, so the controller moves and
    // resizes this one, while the ordinary column "old" is removed like any other from the layout.
    outline.setOutlineTableColumn(tree);
    outline.addTableColumn(std::make_shared<TableColumn>(u"old"_s));
    Defaults defaults;
    defaults.defaultIdentifiers = {u"tree"_s, u"x"_s, u"y"_s};
    // "tree" is marked as not visible and still ends up between "x" and "y", because its position
    // 1 lies between 0 and 2.
    store({{u"tree"_s, config(u"tree"_s, 1, 180, false)}, {u"x"_s, config(u"x"_s, 0, 60)}, {u"y"_s, config(u"y"_s, 2, 60)}});
    KTTableColumnController controller(&outline, m_key, &defaults);
    EXPECT_EQ(identifiers(outline), (QStringList {u"x"_s, u"tree"_s, u"y"_s}));
    EXPECT_EQ(outline.tableColumnWithIdentifier(u"tree"_s)->width(), 180) << "its width applies even when it is not visible";

    // Without an entry among the visible configurations it goes after the created columns, 250 wide.
    store({{u"x"_s, config(u"x"_s, 0, 60)}, {u"y"_s, config(u"y"_s, 2, 60)}});
    defaults.defaultIdentifiers = {u"x"_s, u"y"_s};
    KTTableColumnController second(&outline, m_key, &defaults);
    EXPECT_EQ(identifiers(outline), (QStringList {u"x"_s, u"y"_s, u"tree"_s}));
    EXPECT_EQ(outline.tableColumnWithIdentifier(u"tree"_s)->width(), 250);
}

// --- Slow slider ---------------------------------------------------------------------------------------

class Receiver : public QObject, public ActionHandlers
{
public:
    Receiver()
    {
        setActionHandler(u"changed:"_s, [this](QObject *) { ++count; });
    }
    int count = 0;
};

class SlowSlider : public ::testing::Test
{
protected:
    SlowSlider()
    {
        slider.setRange(0, 1000);
        slider.setTarget(&receiver);
        slider.setAction(u"changed:"_s);
    }
    static Event eventOfType(Event::Type type)
    {
        Event event;
        event.type = type;
        event.button = Qt::LeftButton;
        return event;
    }

    // The order of these members matters. `scopedClock` is built from `clock` and is in place
    // before the slider exists; the slider comes last and so is destroyed before the receiver it
    // targets.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScopedClock scopedClock {clock};
    Receiver receiver;
    KTSlowSlider slider;
};

TEST_F(SlowSlider, ADragSendsFiveTimesASecondAndTheReleaseAtOnce)
{
    {
        // The slider looks at the current event to tell a drag from a release, so the scope stands
        // in for a real mouse.
        ScopedCurrentEvent dragging(eventOfType(Event::Type::MouseDragged));
        // Fifty steps of 0.02 seconds make one second. The first send passes at once, and further
        // ones are due about 0.2, 0.4, 0.6 and 0.8 seconds later, which makes five.
        for (int step = 0; step < 50; ++step) {
            slider.sendAction(u"changed:"_s, &receiver);
            clock->advance(0.02);
        }
    }
    EXPECT_EQ(receiver.count, 5);
    // More than one interval passes, so the next send during a drag is due immediately.
    clock->advance(0.3);
    {
        ScopedCurrentEvent dragging(eventOfType(Event::Type::MouseDragged));
        EXPECT_TRUE(slider.sendAction(u"changed:"_s, &receiver));
        EXPECT_FALSE(slider.sendAction(u"changed:"_s, &receiver)) << "a held-back send answers false";
    }
    {
        ScopedCurrentEvent release(eventOfType(Event::Type::MouseUp));
        EXPECT_TRUE(slider.sendAction(u"changed:"_s, &receiver)) << "within 0.2 seconds, but the mouse went up";
    }
    // Five from the loop, one from the second drag and one from the release. The held-back send is
    // dropped, not delivered later.
    EXPECT_EQ(receiver.count, 7);
    clock->advance(0.1);
    {
        ScopedCurrentEvent dragging(eventOfType(Event::Type::MouseDragged));
        EXPECT_FALSE(slider.sendAction(u"changed:"_s, &receiver)) << "the mouse-up send starts a new interval";
    }
}

TEST_F(SlowSlider, EveryArrowKeySends)
{
    slider.show();
    // Keys reach the slider only once its window is up; without one the rest of the test would say
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    // The manual clock stands still, so all four presses fall within a single interval. They still
    // arrive, because the limit applies to dragging and not to keys.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(receiver.count, 4);
    // Each press moves the value by one step from the start of the range, 0.
    EXPECT_EQ(slider.value(), 4);
    slider.setValue(500);
    EXPECT_EQ(receiver.count, 4) << "a value set in code sends nothing";
}

} // namespace
