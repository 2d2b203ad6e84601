/*
 * Checks how a calendar picker presents the puzzles of a day: the status it derives from the day's
 * data, the place and look of the indicator in the cell, and the menu offered for a day of several
 * puzzles. Status and geometry tests call the picker directly. Drawing and click tests share a
 * fixture whose fake delegate supplies data for chosen days of September 2024 and records what the
 * picker reports back. They look up a day's cell, then read pixels from a grabbed image or send
 * mouse events, with a callback receiving the menu.
 */
#include <Gridscape/Calendar/VantrelCalendarPicker.h>
#include <Gridscape/Calendar/VantrelCalendarPickerDelegate.h>

#include <Platform/UI/Colors/Color.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using Kind = VantrelCalendarPicker::Status::Kind;

namespace
{
// Noon in UTC keeps the date well away from either midnight. The fixture sets its picker to UTC
// too, so day numbers agree on a machine in any time zone. The result of dateFromComponents is
// dereferenced without a check, so the arguments must form a real date.
KTCalendarDate day(int year, int month, int dayOfMonth)
{
    platform::Calendar calendar(platform::Calendar::Identifier::Gregorian);
    calendar.setTimeZone(platform::TimeZone::utc());
    calendar.setFirstWeekday(1);
    platform::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = dayOfMonth;
    components.hour = 12;
    return KTCalendarDate(*calendar.dateFromComponents(components), calendar);
}

// The list goes into the variant under its own type, the one expected under puzzlesKey.
// DayPuzzlesHaveTheirOwnStatus shows that a value of another type there counts as no puzzles.
QVariant puzzles(const QList<PuzzleCalendarDayPuzzle> &list)
{
    return QVariant::fromValue(list);
}

const QString progressKey = QString::fromUtf16(PuzzleCalendarUserInfoKey::completionProgress);
const QString missingKey = QString::fromUtf16(PuzzleCalendarUserInfoKey::isKnownMissing);
const QString puzzlesKey = QString::fromUtf16(PuzzleCalendarUserInfoKey::dayPuzzles);

// Answers the picker's questions from the replaceable userInfo function and keeps choices and
// double clicks for the tests to compare. Until a test or fixture sets userInfo, every day has an
// empty map.
class FakePuzzleCalendarDelegate : public QObject, public VantrelCalendarPickerDelegate
{
public:
    std::function<QVariantMap(const KTCalendarDate &)> userInfo = [](const KTCalendarDate &) { return QVariantMap(); };
    QList<std::pair<int, int>> chosen; // index, day of month
    int doubleClicks = 0;

    KTCalendarDayProperties calendarPickerPropertiesFor(KTCalendarPicker *, const KTCalendarDate &date) override { return {true, userInfo(date)}; }
    KTCalendarTextAttributes calendarPickerAttributesForProperties(
        KTCalendarPicker *, const KTCalendarDayProperties &, const KTCalendarTextAttributes &a) override
    {
        return a;
    }
    void calendarPickerSelectionChangedTo(KTCalendarPicker *, const KTCalendarDate &) override { }
    void calendarPickerReceivedDoubleClick(KTCalendarPicker *) override { ++doubleClicks; }
    bool calendarPickerShouldHandleKey(KTCalendarPicker *, char16_t) override { return true; }
    // The index is the position in the day's puzzle list. Storing the day number beside it shows
    // that the choice was reported for the clicked day, not for the one selected before.
    void calendarPickerChoseDayPuzzleAt(VantrelCalendarPicker *, int index, const KTCalendarDate &date) override
    {
        chosen.append({index, int(date.dayOfMonth())});
    }
};

// Makes displayDates callable from the fixture, which needs the cell rectangles to aim clicks and
// pixel samples.
class TestablePuzzleCalendar : public VantrelCalendarPicker
{
public:
    using KTCalendarPicker::displayDates;
};
} // namespace

// One row of the status table: the input of dayStatus and the result expected from it. The
// progress is 0 in all rows but the one in progress, even where the input holds another number,
// such as 1.2 for a completed day.
struct StatusCase
{
    const char *name;
    bool clickable;
    QVariantMap userInfo;
    Kind kind;
    double progress;
};

class PuzzleCalendarStatus : public testing::TestWithParam<StatusCase>
{
};

// Fills in just the two parts of the drawing context that vary between rows and leaves the rest at
// its defaults, so the status has to follow from these alone.
TEST_P(PuzzleCalendarStatus, FollowsTheDaysUserInfo)
{
    const StatusCase &c = GetParam();
    KTCalendarDayDrawingContext context;
    context.isClickable = c.clickable;
    context.properties.userInfo = c.userInfo;
    const VantrelCalendarPicker::Status status = VantrelCalendarPicker::dayStatus(context);
    EXPECT_EQ(status.kind, c.kind);
    EXPECT_DOUBLE_EQ(status.progress, c.progress);
}

INSTANTIATE_TEST_SUITE_P(VantrelCalendarPicker, PuzzleCalendarStatus,
    testing::Values(StatusCase {"NotClickableIgnoresProgress", false, {{progressKey, 0.5}}, Kind::unavailable, 0},
        StatusCase {"NothingKnown", true, {}, Kind::notDownloaded, 0}, StatusCase {"MissingWithoutProgress", true, {{missingKey, true}}, Kind::knownMissing, 0},
        StatusCase {"MissingWinsOverProgress", true, {{progressKey, 0.5}, {missingKey, true}}, Kind::knownMissing, 0},
        StatusCase {"ProgressNotANumber", true, {{progressKey, u"half"_s}}, Kind::notDownloaded, 0},
        StatusCase {"MissingNotABool", true, {{missingKey, 1}}, Kind::notDownloaded, 0},
        StatusCase {"Downloaded", true, {{progressKey, 0.0}}, Kind::downloaded, 0},
        StatusCase {"NegativeIsDownloaded", true, {{progressKey, -0.2}}, Kind::downloaded, 0},
        StatusCase {"InProgress", true, {{progressKey, 0.5}}, Kind::inProgress, 0.5}, StatusCase {"Completed", true, {{progressKey, 1.0}}, Kind::completed, 0},
        StatusCase {"OverCompleted", true, {{progressKey, 1.2}}, Kind::completed, 0}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

// The braces hold title, optional progress and missing flag. No progress means not downloaded,
// while 0.0 means downloaded, so the two must stay distinct. The flag wins even over a progress of
// 1.0.
TEST(VantrelCalendarPicker, DayPuzzlesHaveTheirOwnStatus)
{
    EXPECT_EQ(VantrelCalendarPicker::puzzleStatus({u"A"_s, std::nullopt, false}).kind, Kind::notDownloaded);
    EXPECT_EQ(VantrelCalendarPicker::puzzleStatus({u"A"_s, 0.0, false}).kind, Kind::downloaded);
    EXPECT_EQ(VantrelCalendarPicker::puzzleStatus({u"A"_s, 0.3, false}), (VantrelCalendarPicker::Status {Kind::inProgress, 0.3}));
    EXPECT_EQ(VantrelCalendarPicker::puzzleStatus({u"A"_s, 1.0, false}).kind, Kind::completed);
    EXPECT_EQ(VantrelCalendarPicker::puzzleStatus({u"A"_s, 1.0, true}).kind, Kind::knownMissing);
    EXPECT_TRUE(VantrelCalendarPicker::dayPuzzles({{puzzlesKey, u"not a list"_s}}).isEmpty());
    EXPECT_EQ(VantrelCalendarPicker::dayPuzzles({{puzzlesKey, puzzles({{u"A"_s, {}, false}, {u"B"_s, {}, true}})}}).size(), 2);
}

TEST(VantrelCalendarPicker, TheIndicatorIsASquareInTheLowerHalfOfTheCell)
{
    VantrelCalendarPicker picker;
    picker.resize(200, 200); // v = 1
    // Wide: k = 40 × 0.25 × 1.35 = 13.5, so 13 × 3 before squaring.
    EXPECT_EQ(picker.indicatorRect(QRectF(0, 0, 40, 30), 1), QRectF(18.5, 19, 3, 3));
    // Tall: k = 20 × 0.3375 = 6.75, so 6.5 × 46.5, squared to 6.5 and moved down by 20.
    EXPECT_EQ(picker.indicatorRect(QRectF(10, 0, 20, 60), 1), QRectF(16.75, 60 - 46.5 - (30 - 46.5) / 2 - 2 + 20, 6.5, 6.5));
    // Only the picker's width changes while the cell passed in stays the same. The top goes from
    // 19 to 17, and the left edge and size are unaffected.
    picker.resize(400, 200); // v = 2 moves it up by 2 more
    EXPECT_EQ(picker.indicatorRect(QRectF(0, 0, 40, 30), 1), QRectF(18.5, 17, 3, 3));
}

// A shown picker on September 2024 with one day for each status. The delegate is declared before
// the picker, so it is destroyed after it and outlives the picker's use of it.
class PuzzleCalendarFixture : public testing::Test
{
protected:
    PuzzleCalendarFixture()
    {
        picker.resize(400, 400);
        picker.setTimeZone(platform::TimeZone::utc());
        picker.setDate(day(2024, 9, 15));
        delegate.userInfo = [](const KTCalendarDate &date) {
            // Days 3 to 6 carry data for the day itself, while day 10 carries only a list of
            // puzzles. Any other day, such as 12, has no data and counts as not downloaded.
            switch (date.dayOfMonth()) {
            case 3:
                return QVariantMap {{progressKey, 0.0}};
            case 4:
                return QVariantMap {{progressKey, 0.5}};
            case 5:
                return QVariantMap {{progressKey, 1.0}};
            case 6:
                return QVariantMap {{missingKey, true}};
            case 10:
                return QVariantMap {{puzzlesKey, puzzles({{u"Daily"_s, 1.0, false}, {u"Weekly"_s, std::nullopt, false}})}};
            default:
                return QVariantMap();
            }
        };
        picker.setDelegate(&delegate);
        picker.show();
        (void)picker.grab();
    }

    // The displayed dates can include days of the neighbouring months, so the number alone could
    // match the wrong cell. A day that isn't found gives a null rectangle.
    QRectF cellOf(int dayOfMonth) const
    {
        for (const auto &cell : picker.displayDates()) {
            if (cell.inCurrentMonth && cell.date.dayOfMonth() == dayOfMonth)
                return cell.rect;
        }
        return {};
    }

    // Runs of ink across the indicator's middle row.
    int inkRuns(const QImage &image, int dayOfMonth) const
    {
        // The scan starts 6 pixels left of the indicator, where the background colour is sampled,
        // and ends 6 pixels right of it. View coordinates serve as pixel positions, so the image
        // must have one pixel per point.
        const QRectF s = picker.indicatorRect(cellOf(dayOfMonth), 1);
        const QColor background = image.pixelColor(QPointF(s.left() - 6, s.center().y()).toPoint());
        int runs = 0;
        bool inRun = false;
        for (int x = int(s.left()) - 6; x <= int(s.right()) + 6; ++x) {
            const QColor c = image.pixelColor(x, int(s.center().y()));
            const bool ink = std::abs(c.lightness() - background.lightness()) > 40;
            // Adds 1 only where ink begins, so a stroke several pixels wide counts once. A row of
            // blank, ink, ink, blank, ink gives 2.
            runs += ink && !inRun;
            inRun = ink;
        }
        return runs;
    }

    FakePuzzleCalendarDelegate delegate;
    TestablePuzzleCalendar picker;
};

TEST_F(PuzzleCalendarFixture, DaysDrawTheirIndicators)
{
    const QImage image = picker.grab().toImage();
    EXPECT_EQ(inkRuns(image, 10), 3) << "two puzzles show three dots";
    EXPECT_EQ(inkRuns(image, 3), 2) << "downloaded: a circle, crossed twice";
    EXPECT_EQ(inkRuns(image, 12), 0) << "not downloaded: nothing";
    // Half done: the right half of the circle is filled (clockwise from twelve), the left is not.
    const QRectF s = picker.indicatorRect(cellOf(4), 1.1);
    // The two samples lie a quarter of the width either side of the centre, inside the circle and
    // clear of its outline. With progress 0.5 the right one must be darker by more than 60 levels
    // of lightness.
    const QColor right = image.pixelColor(QPointF(s.center().x() + s.width() / 4, s.center().y()).toPoint());
    const QColor left = image.pixelColor(QPointF(s.center().x() - s.width() / 4, s.center().y()).toPoint());
    EXPECT_LT(right.lightness() + 60, left.lightness());
    // Completed: green ink.
    const QRectF done = picker.indicatorRect(cellOf(5), 1);
    // Counts clearly green pixels in and around the indicator rather than testing one point, so
    // the check doesn't depend on the exact shape of the mark.
    int green = 0;
    for (int y = int(done.top()) - 6; y < int(done.bottom()) + 6; ++y) {
        for (int x = int(done.left()) - 8; x < int(done.right()) + 8; ++x) {
            const QColor c = image.pixelColor(x, y);
            green += c.green() > 150 && c.red() < 120 && c.blue() < 140;
        }
    }
    EXPECT_GT(green, 5);
}

TEST_F(PuzzleCalendarFixture, ADayOfSeveralPuzzlesOffersThemInAMenu)
{
    QStringList titles;
    int icons = 0;
    // The presenter gets the menu instead of having it open on screen, so the test can inspect the
    // items and trigger one at once. Triggering item 1 must report index 1 for day 10.
    picker.setMenuPresenter([&](QMenu &menu, QPoint) {
        for (QAction *action : menu.actions()) {
            titles.append(action->text());
            icons += !action->icon().isNull() && action->isIconVisibleInMenu();
        }
        menu.actions().at(1)->trigger();
    });
    QTest::mouseClick(&picker, Qt::LeftButton, {}, cellOf(10).center().toPoint());
    EXPECT_EQ(titles, (QStringList {u"Daily"_s, u"Weekly"_s}));
    EXPECT_EQ(icons, 2);
    ASSERT_EQ(delegate.chosen.size(), 1);
    EXPECT_EQ(delegate.chosen[0], std::make_pair(1, 10));
    EXPECT_EQ(picker.date().dayOfMonth(), 10) << "the day is selected as well";

    // The icons show each puzzle's own status: a check mark (green) for the first, nothing for the second.
    QList<QImage> images;
    // This presenter triggers nothing, so it only collects the icons. Day 10 is already selected
    // by the first click, and clicking it again must still offer the menu.
    picker.setMenuPresenter([&](QMenu &menu, QPoint) {
        for (QAction *action : menu.actions())
            images.append(action->icon().pixmap(QSize(14, 14)).toImage());
    });
    QTest::mouseClick(&picker, Qt::LeftButton, {}, cellOf(10).center().toPoint());
    ASSERT_EQ(images.size(), 2);
    // The alpha test leaves out the transparent parts of the icon, so only painted pixels count.
    const auto greenPixels = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.alpha() > 100 && c.green() > 150 && c.red() < 120;
            }
        }
        return count;
    };
    EXPECT_GT(greenPixels(images[0]), 3);
    EXPECT_EQ(greenPixels(images[1]), 0);
}

// Menus are counted across both halves: none for day 4, then one for the click and one for the
// double click on day 10. The delegate's count must stay at 1 through the second half.
TEST_F(PuzzleCalendarFixture, ADayOfOnePuzzleShowsNoMenuAndItsDoubleClickReachesTheDelegate)
{
    int menus = 0;
    picker.setMenuPresenter([&](QMenu &, QPoint) { ++menus; });
    const QPoint p = cellOf(4).center().toPoint();
    QTest::mouseClick(&picker, Qt::LeftButton, {}, p);
    QTest::mouseDClick(&picker, Qt::LeftButton, {}, p);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, p);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(delegate.doubleClicks, 1);

    // A double click on a day of several puzzles opens the menu and reaches no delegate.
    const QPoint several = cellOf(10).center().toPoint();
    QTest::mouseClick(&picker, Qt::LeftButton, {}, several);
    QTest::mouseDClick(&picker, Qt::LeftButton, {}, several);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, several);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(delegate.doubleClicks, 1);
}

// The delegate here lacks calendarPickerChoseDayPuzzleAt. The picker must still show the menu and
// accept a choice without having anyone to tell.
TEST_F(PuzzleCalendarFixture, AMonthCalendarDelegateHearsNothingOfMenuChoices)
{
    // A delegate of the plain month calendar only: choosing an item does nothing.
    class PlainDelegate : public QObject, public KTCalendarPickerDelegate
    {
    public:
        // Every day gets two puzzles, so day 12, which has no data in the fixture's delegate,
        // opens a menu here.
        KTCalendarDayProperties calendarPickerPropertiesFor(KTCalendarPicker *, const KTCalendarDate &) override
        {
            return {true, {{puzzlesKey, puzzles({{u"A"_s, {}, false}, {u"B"_s, {}, false}})}}};
        }
        KTCalendarTextAttributes calendarPickerAttributesForProperties(
            KTCalendarPicker *, const KTCalendarDayProperties &, const KTCalendarTextAttributes &a) override
        {
            return a;
        }
        void calendarPickerSelectionChangedTo(KTCalendarPicker *, const KTCalendarDate &) override { }
        void calendarPickerReceivedDoubleClick(KTCalendarPicker *) override { }
        bool calendarPickerShouldHandleKey(KTCalendarPicker *, char16_t) override { return true; }
    } plain;
    picker.setDelegate(&plain);
    bool shown = false;
    picker.setMenuPresenter([&](QMenu &menu, QPoint) {
        shown = true;
        menu.actions().at(0)->trigger();
    });
    QTest::mouseClick(&picker, Qt::LeftButton, {}, cellOf(12).center().toPoint());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(delegate.chosen.isEmpty());
    // The plain delegate is local to this test, while the picker belongs to the fixture and lives
    // longer. Detaching it keeps the picker from holding a pointer to a destroyed object.
    picker.setDelegate(nullptr);
}
