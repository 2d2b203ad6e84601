// The puzzle window's pieces that need no window: the size rule, the clue look-up's addresses and the solving
// timer with its clock readings.

#include <VantrelUI/Lookup/OneAcrossLookupQuery.h>
#include <VantrelUI/Timer/PuzzleTimer.h>
#include <VantrelUI/Timer/PuzzleTimerDelegate.h>
#include <VantrelUI/Window/PuzzleWindowSizing.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace
{

// Sizing: a 15 × 15 grid shown in 30-point cells with 2-point lines (452 × 452) inside 300 × 100 of chrome.

PuzzleWindowGeometry fifteenByFifteen()
{
    PuzzleWindowGeometry geometry;
    geometry.chromeSize = QSizeF(300, 100);
    geometry.gridDimensions = QSize(15, 15);
    // Room for 20-point cells without their lines, 600 × 400. The answer for such cells is one
    // point larger each way, because the line width is added after the cell is chosen.
    geometry.minimumSize = QSizeF(300 + 15 * 20, 100 + 15 * 20);
    return geometry;
}

// The frame each sizer is reset to, 752 × 552. Whether a proposal counts as growing or shrinking
// is judged against it.
const QSizeF startFrame(300 + 452, 100 + 452);

// One proposal and the frame it must give. The two flags default to false, so the plain resizing
// cases leave them out.
struct SizingCase
{
    // Becomes the suffix of the generated test's name, so it must be unique within the suite and
    // hold only letters, digits and underscores.
    const char *name;
    QSizeF proposed;
    QSizeF expected;
    bool fullScreen = false;
    bool zooming = false;
};

class PuzzleWindowSizing : public ::testing::TestWithParam<SizingCase>
{
};

// Each case starts from a fresh sizer at the same frame, so no stored answer carries over. The
// sizer must also remember both the raw proposal and its answer, which the memo test below relies
// on.
TEST_P(PuzzleWindowSizing, WholeCellsOfOneSize)
{
    const SizingCase &c = GetParam();
    PuzzleWindowSizer sizer;
    sizer.reset(startFrame);
    PuzzleWindowGeometry geometry = fifteenByFifteen();
    geometry.fullScreen = c.fullScreen;
    geometry.zooming = c.zooming;
    EXPECT_EQ(sizer.constrainedWindowSizeForProposedSize(c.proposed, geometry), c.expected);
    EXPECT_EQ(sizer.lastProposedSize(), c.proposed);
    EXPECT_EQ(sizer.lastConstrainedSize(), c.expected);
}

// Each dimension offers a cell size: the proposal less the chrome, divided by 15 and rounded down.
// Growing takes the larger of the two, shrinking the smaller. For 1000 × 600 the candidates are
// 700 / 15 = 46 and 500 / 15 = 33, hence 46 when growing and 33 in full screen or when zooming.
// Lines are not deducted first: 751 wide leaves 451, still 30-point cells, so the frame stays at
// 752.
INSTANTIATE_TEST_SUITE_P(FifteenByFifteen, PuzzleWindowSizing,
    ::testing::Values(
        // 15 points wider is one point more per cell: both dimensions grow to 31-point cells.
        SizingCase {"FifteenWiderGrowsBothByFifteen", QSizeF(767, 552), QSizeF(767, 567)}, SizingCase {"OneNarrowerKeepsTheSize", QSizeF(751, 552), startFrame},
        // 29-point cells take 1-point lines.
        SizingCase {"ThreeNarrowerShrinksBothToTwentyNine", QSizeF(749, 552), QSizeF(300 + 435 + 1, 100 + 435 + 1)},
        SizingCase {"BelowTheMinimumGivesTwentyPointCells", QSizeF(100, 100), QSizeF(300 + 300 + 1, 100 + 300 + 1)},
        SizingCase {"TallerOnlyGrowsToTheLargerCell", QSizeF(752, 600), QSizeF(300 + 15 * 33 + 2, 100 + 15 * 33 + 2)},
        SizingCase {"FullScreenTakesTheSmallerCell", QSizeF(1000, 600), QSizeF(300 + 15 * 33 + 2, 100 + 15 * 33 + 2), true},
        SizingCase {"ZoomCountsAsShrinking", QSizeF(1000, 600), QSizeF(300 + 15 * 33 + 2, 100 + 15 * 33 + 2), false, true},
        SizingCase {"GrowingWithoutFullScreenTakesTheLargerCell", QSizeF(1000, 600), QSizeF(300 + 15 * 46 + 2, 100 + 15 * 46 + 2)}),
    [](const auto &info) { return std::string(info.param.name); });

// Covers two rules: a repeated proposal is answered from memory, and the screen's limit is applied
// to the proposal before the cell size is worked out.
TEST(PuzzleWindowSizingMemo, TheSameQuestionGetsTheStoredAnswerAndTheScreenLimitApplies)
{
    PuzzleWindowSizer sizer;
    sizer.reset(startFrame);
    PuzzleWindowGeometry geometry = fifteenByFifteen();
    const QSizeF first = sizer.constrainedWindowSizeForProposedSize(QSizeF(767, 552), geometry);
    // With no chrome, 767 / 15 would offer 51-point cells across, so an answer worked out afresh
    // would differ from the first. Equality therefore proves that the stored one was returned.
    geometry.chromeSize = QSizeF(0, 0); // a changed window is not asked again for the same proposal
    EXPECT_EQ(sizer.constrainedWindowSizeForProposedSize(QSizeF(767, 552), geometry), first);

    PuzzleWindowSizer limited;
    limited.reset(startFrame);
    PuzzleWindowGeometry onScreen = fifteenByFifteen();
    // Bounds the proposal, not the answer: 2000 × 2000 becomes 800 × 560, which leaves 500 and 460
    // points for the grid.
    onScreen.constrainToScreen = [](QSizeF size) { return size.boundedTo(QSizeF(800, 560)); };
    // Limited to 800 × 560 the candidates are 33 and 30 points; growing takes the larger.
    EXPECT_EQ(limited.constrainedWindowSizeForProposedSize(QSizeF(2000, 2000), onScreen), QSizeF(300 + 15 * 33 + 2, 100 + 15 * 33 + 2))
        << "the screen's limit comes before the cell is chosen";
}

// Without a grid size the division would be by zero, so 0 × 0 is treated as 1 × 1. The proposal
// leaves 50 - 10 = 40 points for that one cell, and both dimensions agree, so growing or shrinking
// makes no difference. The line is one point at scale 2, where a 30-point cell in the cases above
// gets two.
TEST(PuzzleWindowSizingMemo, AnEmptyGridCountsAsOneCellAndScaleTwoDrawsThinLines)
{
    PuzzleWindowSizer sizer;
    PuzzleWindowGeometry geometry;
    geometry.chromeSize = QSizeF(10, 10);
    geometry.gridDimensions = QSize(0, 0);
    geometry.backingScale = 2.0;
    EXPECT_EQ(sizer.constrainedWindowSizeForProposedSize(QSizeF(50, 50), geometry), QSizeF(10 + 40 + 1, 10 + 40 + 1));
}

// The clue look-up's addresses

const QString base = u"https://www.example.com/"_s;

// A clue and a pattern as the solver would type them, with the encoded query they must produce.
struct QueryCase
{
    const char *name;
    QString clue;
    QString pattern;
    QString expectedQuery; // after the search path
};

class OneAcrossLookupQueries : public ::testing::TestWithParam<QueryCase>
{
};

// Checks the address twice: as exact text, and by taking it apart again the way a server reads a
// form query. The second check catches an encoding that looks plausible but changes a value.
TEST_P(OneAcrossLookupQueries, EachValueIsOneQueryComponent)
{
    const QueryCase &c = GetParam();
    const QString search = OneAcrossLookupQuery::buildSearchString(base, c.clue, c.pattern);
    EXPECT_EQ(search, base + u"cgi-bin/search_banner.cgi?"_s + c.expectedQuery);
    const auto url = OneAcrossLookupQuery::searchURL(base, c.clue, c.pattern);
    // An ASSERT, because the optional is dereferenced on the next line of code.
    ASSERT_TRUE(url);
    // The service reads the query back into exactly the three values that were meant.
    const QStringList items = url->query(QUrl::FullyEncoded).split(u'&');
    // An ampersand left bare in a clue would make a fourth item here. The split is done on the
    // encoded text, so %26 does not count as a separator. The calls to mid() below then skip the
    // names "c0=", "p0=" and "s=".
    ASSERT_EQ(items.size(), 3);
    // The plus signs must become spaces before the percent codes are decoded. "C%2B+grade" turns
    // into "C%2B grade" and then "C+ grade"; in the other order the real plus would be lost as
    // well.
    const auto decoded = [](QString value) { return QUrl::fromPercentEncoding(value.replace(u'+', u' ').toUtf8()); };
    EXPECT_EQ(decoded(items[0].mid(3)), c.clue);
    EXPECT_EQ(decoded(items[1].mid(3)), c.pattern);
    EXPECT_EQ(decoded(items[2].mid(2)), u" Go! "_s);
}

// Spaces are written differently in the two values: as + in the clue and as %20 in the pattern. A
// question mark stays bare in the pattern, but a hash must be encoded, since it would otherwise
// begin the fragment and cut off the rest of the query.
INSTANTIATE_TEST_SUITE_P(Cases, OneAcrossLookupQueries,
    ::testing::Values(QueryCase {"Plain", u"Opera set in Egypt"_s, u"A??A"_s, u"c0=Opera+set+in+Egypt&p0=A??A&s=+Go%21+"_s},
        QueryCase {"Ampersand", u"Rock & roll"_s, u"??"_s, u"c0=Rock+%26+roll&p0=??&s=+Go%21+"_s},
        QueryCase {"Equals", u"E=mc2 author"_s, u"E?N"_s, u"c0=E%3Dmc2+author&p0=E?N&s=+Go%21+"_s},
        QueryCase {"Plus", u"C+ grade"_s, u"B"_s, u"c0=C%2B+grade&p0=B&s=+Go%21+"_s},
        QueryCase {"Hash", u"#1 hit"_s, u"A#"_s, u"c0=%231+hit&p0=A%23&s=+Go%21+"_s},
        QueryCase {"NonASCII", u"Café ôlé"_s, u"É?"_s, u"c0=Caf%C3%A9+%C3%B4l%C3%A9&p0=%C3%89?&s=+Go%21+"_s},
        QueryCase {"EmptyClue", QString(), u"??"_s, u"c0=&p0=??&s=+Go%21+"_s},
        QueryCase {"SpaceInPattern", u"Two words"_s, u"A B"_s, u"c0=Two+words&p0=A%20B&s=+Go%21+"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// A base that is unset or does not parse must give an empty result, not a half-built address, so a
// caller can test the result before opening anything.
TEST(OneAcrossLookupAddresses, AnUnsetOrBrokenBaseAddressGivesNoURL)
{
    EXPECT_FALSE(OneAcrossLookupQuery::searchURL(QString(), u"clue"_s, u"?"_s));
    EXPECT_FALSE(OneAcrossLookupQuery::searchURL(u"not a url/"_s, u"clue"_s, u"?"_s));
    EXPECT_EQ(OneAcrossLookupQuery::helpURL(base), QUrl(u"https://www.example.com/crosswords/searchhelp.html"_s));
    EXPECT_FALSE(OneAcrossLookupQuery::helpURL(QString()));
}

// The timer

struct TimeCase
{
    const char *name;
    // A double, so that fractions, infinities and not-a-number can be passed in.
    double seconds;
    QString expected;
};

class PuzzleTimerFormatting : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(PuzzleTimerFormatting, ClockReading)
{
    EXPECT_EQ(PuzzleTimer::formattedTimeString(GetParam().seconds), GetParam().expected);
}

// The first part is not padded and the later ones take two digits, and hours appear from 3600
// seconds on. 100000 is 27 hours (97200), 46 minutes (2760) and 40 seconds. Fractions are cut off,
// so 61.9 reads as 61. Values with no sensible reading give 0:00; 1e30 is among them because
// converting it to an integer type too small for it is undefined.
INSTANTIATE_TEST_SUITE_P(Cases, PuzzleTimerFormatting,
    ::testing::Values(TimeCase {"Zero", 0, u"0:00"_s}, TimeCase {"Seven", 7, u"0:07"_s}, TimeCase {"FiftyNine", 59, u"0:59"_s},
        TimeCase {"LastBeforeAnHour", 3599, u"59:59"_s}, TimeCase {"OneHour", 3600, u"1:00:00"_s}, TimeCase {"ADayAndMore", 100000, u"27:46:40"_s},
        TimeCase {"FractionTruncated", 61.9, u"1:01"_s}, TimeCase {"NotANumber", std::nan(""), u"0:00"_s},
        TimeCase {"Infinite", std::numeric_limits<double>::infinity(), u"0:00"_s}, TimeCase {"Negative", -5, u"0:00"_s},
        TimeCase {"TooLargeForAnInteger", 1e30, u"0:00"_s}),
    [](const auto &info) { return std::string(info.param.name); });

class RecordingTimerDelegate : public PuzzleTimerDelegate
{
public:
    QStringList events;
    // Records the reading during the callback, which shows that the second has already been
    // counted when the delegate hears of the tick.
    void puzzleTimerTicked(PuzzleTimer &timer) override { events.append(u"tick "_s + timer.formattedElapsedTime()); }
    void puzzleTimerDidStart(PuzzleTimer &) override { events.append(u"start"_s); }
    void puzzleTimerDidStop(PuzzleTimer &) override { events.append(u"stop"_s); }
    void puzzleTimerDidReset(PuzzleTimer &) override { events.append(u"reset"_s); }
};

class PuzzleTimerTest : public ::testing::Test
{
protected:
    // Ticks are delivered while the queue drains, so a step of several seconds brings several
    // ticks before this returns.
    void advance(double seconds)
    {
        m_clock->advance(seconds);
        platform::MainQueue::drain();
    }
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>();
    // The timers are locals of the test bodies, so they are destroyed before this scope, the clock
    // and the delegate.
    platform::ScopedClock m_scoped {m_clock};
    RecordingTimerDelegate delegate;
};

TEST_F(PuzzleTimerTest, CountsOneSecondPerTickOnlyWhileRunning)
{
    PuzzleTimer timer(&delegate, 58);
    EXPECT_FALSE(timer.isRunning());
    advance(5);
    EXPECT_EQ(timer.elapsedTime(), 58) << "nothing counts before start";
    timer.start();
    // Two whole seconds have passed and the half counts for nothing: 58 becomes 60, with ticks at
    // 0:59 and 1:00.
    advance(2.5);
    EXPECT_EQ(timer.elapsedTime(), 60);
    timer.pause();
    advance(10);
    EXPECT_EQ(timer.elapsedTime(), 60);
    EXPECT_EQ(delegate.events, (QStringList {u"start"_s, u"tick 0:59"_s, u"tick 1:00"_s, u"stop"_s}));
}

TEST_F(PuzzleTimerTest, StartingTwiceKeepsOneRateAndPausingTwiceStopsTwice)
{
    PuzzleTimer timer(&delegate, 0);
    timer.start();
    // Reports a second start but must not add a second source of ticks; with two of them the three
    // seconds below would count as six.
    timer.start();
    advance(3);
    EXPECT_EQ(timer.elapsedTime(), 3);
    timer.pause();
    timer.pause();
    EXPECT_EQ(delegate.events, (QStringList {u"start"_s, u"start"_s, u"tick 0:01"_s, u"tick 0:02"_s, u"tick 0:03"_s, u"stop"_s, u"stop"_s}));
}

// A reset always reports stop and reset, and adds a start only if the timer was running. The
// paused timer shares the delegate with the second one but never ticks, so it adds no events to
// the later list.
TEST_F(PuzzleTimerTest, ResetEndsInTheStateItBeganIn)
{
    PuzzleTimer paused(&delegate, 42);
    paused.reset();
    EXPECT_EQ(paused.elapsedTime(), 0);
    EXPECT_FALSE(paused.isRunning());
    EXPECT_EQ(delegate.events, (QStringList {u"stop"_s, u"reset"_s}));

    delegate.events.clear();
    PuzzleTimer running(&delegate, 42);
    running.start();
    // Drops the event from start(), so that the list compared below holds only what reset()
    // reports.
    delegate.events.clear();
    running.reset();
    EXPECT_TRUE(running.isRunning());
    EXPECT_EQ(running.formattedElapsedTime(), u"0:00"_s);
    EXPECT_EQ(delegate.events, (QStringList {u"stop"_s, u"reset"_s, u"start"_s}));
    // Shows that the timer truly counts again after the reset and does not merely report that it
    // is running.
    advance(1);
    EXPECT_EQ(running.elapsedTime(), 1);
}

TEST_F(PuzzleTimerTest, ATimerWithoutDelegateCountsAndAGoneTimerStops)
{
    // Held by a unique_ptr so that the test can destroy it in the middle of a run.
    auto timer = std::make_unique<PuzzleTimer>(nullptr, 0);
    timer->start();
    advance(2);
    EXPECT_EQ(timer->elapsedTime(), 2);
    // This is the pointer's reset(), which destroys the timer, and not the timer's own reset().
    // The timer is still running at this point, so a tick left in the queue would reach a
    // destroyed object.
    timer.reset();
    advance(2); // nothing left to tick
}

} // namespace
