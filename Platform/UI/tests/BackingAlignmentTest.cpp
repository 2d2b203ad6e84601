/*
 * Checks how rectangles snap to the pixel grid at a given scale, and how calls from outside the
 * main thread are reported. The alignment cases run as a table, each row giving a rectangle, its
 * options, the scale and the exact result. The thread check installs its own violation handler and
 * removes it again, since that handler is shared.
 */
#include "LayoutTestSupport.h"

#include <Platform/UI/Views/BackingAlignment.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <gtest/gtest.h>

#include <thread>

using namespace platform;

namespace
{

struct AlignmentCase
{
    const char *name;
    QRectF rect;
    AlignmentOptions options;
    double scale;
    QRectF expected;
};

class BackingAlignment : public ::testing::TestWithParam<AlignmentCase>
{
};

TEST_P(BackingAlignment, MovesEdgesOntoThePixelGrid)
{
    const AlignmentCase &c = GetParam();
    // One row asks for an invalid set of options, which is reported as a message. The handler is
    // process-wide, so output is silenced only around the call and restored before the check.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QRectF aligned = backingAlignedRect(c.rect, c.options, c.scale);
    qInstallMessageHandler(previous);
    EXPECT_EQ(aligned, c.expected);
}

constexpr AlignmentOptions MinAndWidth = AlignMinXOutward | AlignWidthNearest | AlignMinYOutward | AlignHeightNearest;
// The maximum edge and the extent are rounded, and the minimum edge follows. From 0.4 with extent
// 2.2, the maximum 2.6 goes inward to 2, the extent outward to 3, and the minimum becomes 2 - 3 =
// -1.
constexpr AlignmentOptions MaxAndHeight = AlignMaxXInward | AlignWidthOutward | AlignMaxYInward | AlignHeightOutward;

// At scale 2 the grid has half-point steps: the edges 0.3 and 1.3 are 0.6 and 2.6 pixels, go
// outward to 0 and 3, and come back as 0 and 1.5.
INSTANTIATE_TEST_SUITE_P(Table, BackingAlignment,
    ::testing::Values(AlignmentCase {"OutwardAtScale1", {0, 0, 10.2, 10.2}, AlignAllEdgesOutward, 1, {0, 0, 11, 11}},
        AlignmentCase {"NearestAtScale1", {0, 0, 10.2, 10.2}, AlignAllEdgesNearest, 1, {0, 0, 10, 10}},
        AlignmentCase {"InwardAtScale1", {0.5, 0.5, 10, 10}, AlignAllEdgesInward, 1, {1, 1, 9, 9}},
        AlignmentCase {"OutwardAtScale2", {0.3, 0.3, 1.0, 1.0}, AlignAllEdgesOutward, 2, {0, 0, 1.5, 1.5}},
        AlignmentCase {"InwardAtScale2", {0.3, 0.3, 1.0, 1.0}, AlignAllEdgesInward, 2, {0.5, 0.5, 0.5, 0.5}},
        // Halves round away from zero, on either side of it.
        AlignmentCase {"NearestHalvesAtScale2", {0.25, 0, 1.0, 1.0}, AlignAllEdgesNearest, 2, {0.5, 0, 1.0, 1.0}},
        AlignmentCase {"NearestNegativeHalf", {-0.5, 0, 1, 1}, AlignAllEdgesNearest, 1, {-1, 0, 2, 1}},
        AlignmentCase {"InwardTinyRectKeepsNoExtent", {0.2, 0.2, 0.5, 0.5}, AlignAllEdgesInward, 1, {1, 1, 0, 0}},
        AlignmentCase {"MinimumEdgeAndExtent", {0.4, 0.4, 2.6, 2.6}, MinAndWidth, 1, {0, 0, 3, 3}},
        AlignmentCase {"MaximumEdgeAndExtent", {0.4, 0.4, 2.2, 2.2}, MaxAndHeight, 1, {-1, -1, 3, 3}},
        // Three specifications on one axis: reported, and aligned outward instead.
        AlignmentCase {"TooManyOptionsFallBackToOutward", {0.4, 0.4, 1, 1}, AlignAllEdgesInward | AlignWidthInward, 1, {0, 0, 2, 2}}),
    [](const ::testing::TestParamInfo<AlignmentCase> &info) { return std::string(info.param.name); });

TEST(MainThreadChecker, ReportsACallFromAnotherThread)
{
    // Being static, the string can be used by the handler without a capture. It also survives a
    // repeated run, so it is cleared first.
    static std::string reported;
    reported.clear();
    setMainThreadViolationHandler([](const char *function) { reported = function; });
    EXPECT_TRUE(checkMainThread("onMain"));
    // Starts as true, so a false can only come from the call on the other thread.
    bool answer = true;
    // Joining before anything is read makes the thread's writes to both variables visible here
    // without a lock.
    std::thread([&] { answer = checkMainThread("ktRemoveAllSubviews"); }).join();
    setMainThreadViolationHandler({});
    EXPECT_FALSE(answer);
    EXPECT_EQ(reported, "ktRemoveAllSubviews");
}

} // namespace
