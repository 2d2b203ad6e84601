// Columns of a connected flow moving together: drags, releases and their settling, wheel gestures, and
// revealing the active clue; first on the coordinator with synthetic phases and offsets, then on real column
// widgets driven with the mouse and the wheel under virtual time.

#include "InlineClueTestSupport.h"

#include <Gridscape/InlineClues/ConnectedColumnScrolling.h>
#include <Gridscape/InlineClues/ConnectedWrappedColumns.h>

#include <QTest>
#include <QWheelEvent>

using namespace inlinetest;
using Phase = ConnectedColumnScrolling::Phase;
using inlineclues::ConnectedFlow;

namespace
{

inlineclues::ClueID itemClue(int k)
{
    return {PuzzleFocusDirection::across, k};
}

/** Three columns of 150, 100 and 200 points over \a count rows of 40 points (30 in the wide last column). */
ConnectedFlow handFlow(int count = 24)
{
    QList<inlineclues::WrappedLayoutItem> items;
    std::vector<std::vector<double>> heights(3);
    for (int k = 0; k < count; ++k) {
        inlineclues::Row row;
        row.id = itemClue(k);
        row.numberText = QString::number(k + 1) + u'.';
        items.append({u"row-across-"_s + QString::number(k), inlineclues::WrappedLayoutItem::RowContent {row, {}}, k});
        heights[0].push_back(40);
        heights[1].push_back(40);
        heights[2].push_back(30);
    }
    return ConnectedFlow(u"hand"_s, items, {QRectF(0, 0, 100, 150), QRectF(100, 0, 100, 100), QRectF(200, 0, 150, 200)}, heights);
}

/** The coordinator with columns that apply every request at once, as a column without animation does. */
struct Harness
{
    ConnectedColumnScrolling scrolling {handFlow()};
    QList<ConnectedColumnScrolling::ScrollRequest> requests;

    Harness()
    {
        scrolling.scrollRequested = [this](const ConnectedColumnScrolling::ScrollRequest &request) {
            requests.append(request);
            scrolling.offsetChanged(request.column, request.offset);
        };
    }
    const ConnectedFlow &flow() const { return scrolling.flow(); }
    /** Each column's offset for the first-column start \a first. */
    std::vector<double> offsetsFor(double first) const
    {
        std::vector<double> offsets;
        const std::vector<double> starts = flow().columnStarts(first);
        for (int c = 0; c < flow().columnCount(); ++c)
            offsets.push_back(scrolling.offsetForStart(c, starts[size_t(c)]));
        return offsets;
    }
    void drag(int column, double by)
    {
        scrolling.phaseChanged(column, Phase::tracking);
        scrolling.offsetChanged(column, scrolling.offsets()[size_t(column)] + by);
    }
};

} // namespace

TEST(ConnectedColumnScrolling, ADragMovesEveryColumnByTheSameDistanceWithinItsRange)
{
    Harness harness;
    const auto &scrolling = harness.scrolling;
    harness.drag(0, 50);
    for (int c = 1; c < 3; ++c)
        EXPECT_DOUBLE_EQ(scrolling.offsets()[size_t(c)], std::min(50.0, scrolling.maximumOffset(c))) << "column " << c;
    EXPECT_EQ(scrolling.drivingColumn(), 0);

    // Far past the end: each column stops at its own largest offset; back past the top: at 0.
    harness.scrolling.offsetChanged(0, 5000);
    for (int c = 1; c < 3; ++c)
        EXPECT_DOUBLE_EQ(scrolling.offsets()[size_t(c)], scrolling.maximumOffset(c)) << "column " << c;
    harness.scrolling.offsetChanged(0, -300);
    for (int c = 1; c < 3; ++c)
        EXPECT_DOUBLE_EQ(scrolling.offsets()[size_t(c)], 0) << "column " << c;
}

TEST(ConnectedColumnScrolling, AReleaseSettlesOnAWholeItemOfTheDrivingColumn)
{
    Harness harness;
    auto &scrolling = harness.scrolling;
    harness.drag(1, 55); // mid-item: column 1's rows are 40 high
    const std::optional<double> resting = scrolling.settledOffset(1, scrolling.offsets()[1]);
    ASSERT_TRUE(resting);
    ASSERT_TRUE(scrolling.settling());
    const double first = scrolling.settling()->firstColumnStart;
    const double columnStart = harness.flow().columnStarts(first)[1];
    EXPECT_EQ(columnStart, std::floor(columnStart)) << "the driving column rests on a whole item";
    EXPECT_EQ(scrolling.settling()->restingOffsets, harness.offsetsFor(first));
    EXPECT_FALSE(scrolling.settledOffset(0, 10)) << "only the driving column settles";

    // The driving column decelerates onto its resting offset; the others glide to theirs in step.
    scrolling.offsetChanged(1, *resting);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(scrolling.offsets()[size_t(c)], harness.offsetsFor(first)[size_t(c)], 0.25) << "column " << c;
    scrolling.phaseChanged(1, Phase::idle);
    EXPECT_FALSE(scrolling.drivingColumn());
    EXPECT_DOUBLE_EQ(scrolling.firstColumnStart(), first);
    EXPECT_EQ(scrolling.visibleHeights(), harness.flow().visibleHeights(harness.flow().columnStarts(first)));
}

TEST(ConnectedColumnScrolling, ReleasingStraightToIdleSettlesThereWithTheSpringUnlessMotionIsReduced)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduce motion" : "spring");
        platform::setReducesMotion(reduced);
        Harness harness;
        harness.drag(0, 70);
        harness.requests.clear();
        harness.scrolling.phaseChanged(0, Phase::idle);
        EXPECT_FALSE(harness.scrolling.drivingColumn());
        ASSERT_FALSE(harness.requests.isEmpty());
        for (const auto &request : std::as_const(harness.requests))
            EXPECT_EQ(request.animated, !reduced);
        const std::vector<double> expected = harness.offsetsFor(harness.scrolling.firstColumnStart());
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(harness.scrolling.offsets()[size_t(c)], expected[size_t(c)], 0.25);
    }
    platform::setReducesMotion(false);
}

TEST(ConnectedColumnScrolling, RevealingTheActiveClue)
{
    Harness harness;
    auto &scrolling = harness.scrolling;
    const ConnectedFlow &flow = harness.flow();
    const double maximum = flow.maximumFirstColumnStart;

    // From the grid: a row beyond the end comes to end at the bottom of the last column.
    scrolling.revealActiveClue({itemClue(22), std::nullopt}, false, false);
    EXPECT_TRUE(flow.showsItemWhole(22, flow.columnStarts(scrolling.firstColumnStart())));
    EXPECT_LE(scrolling.firstColumnStart(), maximum);

    // From the grid: a row above the flow's beginning becomes the first thing in column 0, never past the maximum.
    scrolling.revealActiveClue({itemClue(2), std::nullopt}, false, false);
    EXPECT_DOUBLE_EQ(scrolling.firstColumnStart(), std::min(2.0, maximum));

    // Clicked: a row whose next item is not whole anywhere brings that item to its column's end.
    harness.requests.clear();
    const std::vector<double> starts = flow.columnStarts(scrolling.firstColumnStart());
    int clicked = -1;
    for (int k = 0; k + 1 < flow.itemCount(); ++k) {
        if (flow.showsItemWhole(k, starts) && !flow.showsItemWhole(k + 1, starts) && (k == 0 || flow.showsItemWhole(k - 1, starts))) {
            clicked = k;
            break;
        }
    }
    ASSERT_GE(clicked, 0);
    scrolling.revealActiveClue({itemClue(clicked), std::nullopt}, true, false);
    const std::vector<double> after = flow.columnStarts(scrolling.firstColumnStart());
    EXPECT_TRUE(flow.showsItemWhole(clicked, after));
    EXPECT_TRUE(flow.showsItemWhole(clicked + 1, after));

    // Clicked again with everything in view: nothing moves.
    harness.requests.clear();
    scrolling.revealActiveClue({itemClue(clicked), std::nullopt}, true, false);
    EXPECT_TRUE(harness.requests.isEmpty());

    // A selection change during a drag does nothing; nor does one without an active clue in the flow.
    harness.drag(2, 10);
    harness.requests.clear();
    scrolling.revealActiveClue({itemClue(23), std::nullopt}, false, true);
    scrolling.revealActiveClue({itemClue(99), std::nullopt}, false, true);
    EXPECT_TRUE(harness.requests.isEmpty());
}

/** The real column widgets of a hand-built flow under a manual clock, with real animations. */
class ConnectedColumnsWidget : public InlineClueFixture
{
protected:
    void SetUp() override
    {
        InlineClueFixture::SetUp();
        platform::setAnimationsFinishImmediately(false);
        columns = std::make_unique<ConnectedWrappedColumns>(handFlow(), model.get(), testFont(), 20);
        columns->resize(350, 200);
        columns->show();
    }
    void TearDown() override
    {
        columns.reset();
        InlineClueFixture::TearDown();
    }
    std::vector<double> columnOffsets() const
    {
        std::vector<double> offsets;
        for (int c = 0; c < 3; ++c)
            offsets.push_back(columns->columnView(c)->offset());
        return offsets;
    }
    void wheel(QWidget *target, int angle, Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        QWheelEvent event(QPointF(20, 20), target->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(target, &event);
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::ScopedClock clockScope {clock};
    std::unique_ptr<ConnectedWrappedColumns> columns;
};

TEST_F(ConnectedColumnsWidget, AMouseDragMovesAllColumnsAndTheReleaseSettlesThemTogether)
{
    QWidget *driver = columns->columnView(0);
    QTest::mousePress(driver, Qt::LeftButton, {}, QPoint(50, 100));
    QTest::mouseMove(driver, QPoint(50, 80));
    QTest::mouseMove(driver, QPoint(50, 50));
    EXPECT_EQ(columns->scrolling().drivingColumn(), 0);
    EXPECT_DOUBLE_EQ(columnOffsets()[0], 50);
    EXPECT_DOUBLE_EQ(columnOffsets()[1], 50);
    EXPECT_DOUBLE_EQ(columnOffsets()[2], std::min(50.0, columns->scrolling().maximumOffset(2)));

    const std::vector<double> start = columnOffsets();
    QTest::mouseRelease(driver, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(columns->scrolling().drivingColumn());
    const double first = columns->scrolling().firstColumnStart();
    std::vector<double> resting;
    const std::vector<double> starts = columns->flow().columnStarts(first);
    for (int c = 0; c < 3; ++c)
        resting.push_back(columns->scrolling().offsetForStart(c, starts[size_t(c)]));
    ASSERT_NE(resting, start);

    // Part way: every column has covered the same share of its way.
    clock->advance(platform::AnimationFrameInterval * 3);
    std::optional<double> share;
    for (int c = 0; c < 3; ++c) {
        const double distance = resting[size_t(c)] - start[size_t(c)];
        if (std::abs(distance) < 1)
            continue;
        const double covered = (columnOffsets()[size_t(c)] - start[size_t(c)]) / distance;
        EXPECT_GT(covered, 0);
        EXPECT_LT(covered, 1);
        if (share) {
            EXPECT_NEAR(covered, *share, 0.02) << "column " << c;
        }
        share = covered;
    }
    for (int frame = 0; frame < 60; ++frame)
        clock->advance(platform::AnimationFrameInterval);
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(columnOffsets()[size_t(c)], resting[size_t(c)]) << "column " << c;
}

TEST_F(ConnectedColumnsWidget, AWheelBurstWithoutPhasesIsOneGestureEndingAfter150Milliseconds)
{
    QWidget *driver = columns->columnView(1);
    wheel(driver, -120);
    clock->advance(0.05);
    wheel(driver, -120);
    EXPECT_EQ(columns->scrolling().drivingColumn(), 1);
    clock->advance(0.14);
    EXPECT_EQ(columns->scrolling().drivingColumn(), 1) << "140 ms after the last event";
    clock->advance(0.02);
    EXPECT_FALSE(columns->scrolling().drivingColumn()) << "ended 150 ms after the last event";
    for (int frame = 0; frame < 60; ++frame)
        clock->advance(platform::AnimationFrameInterval);
    const double columnStart = columns->flow().columnStarts(columns->scrolling().firstColumnStart())[1];
    EXPECT_EQ(columnStart, std::floor(columnStart));
    EXPECT_NEAR(columnOffsets()[1], columns->scrolling().offsetForStart(1, columnStart), 0.25);
}

TEST_F(ConnectedColumnsWidget, PhasedWheelEventsSettleAtTheFirstMomentumEvent)
{
    QWidget *driver = columns->columnView(0);
    wheel(driver, 0, Qt::ScrollBegin);
    wheel(driver, -90, Qt::ScrollUpdate);
    EXPECT_EQ(columns->scrolling().drivingColumn(), 0);
    wheel(driver, -30, Qt::ScrollMomentum);
    ASSERT_TRUE(columns->scrolling().settling());
    const double resting = columns->scrolling().settling()->restingOffsets[0];
    wheel(driver, -300, Qt::ScrollMomentum);
    for (int frame = 0; frame < 60; ++frame)
        clock->advance(platform::AnimationFrameInterval);
    EXPECT_DOUBLE_EQ(columnOffsets()[0], resting) << "the rest of the momentum is swallowed";
    wheel(driver, 0, Qt::ScrollEnd);
    EXPECT_FALSE(columns->scrolling().drivingColumn());
}
