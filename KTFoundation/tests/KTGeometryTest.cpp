/*
 * Checks the rectangle and point helpers with values small enough to work out by hand, chiefly how
 * centring rounds and which edges an inset moves.
 */
#include <KTFoundation/Geometry/KTGeometry.h>

#include <gtest/gtest.h>

struct CentringCase
{
    const char *name;
    QRectF rect;
    QRectF container;
    QPointF expectedOrigin;
};

class KTRectCentring : public testing::TestWithParam<CentringCase>
{
};

TEST_P(KTRectCentring, OriginIsContainerOriginPlusFlooredHalfDifference)
{
    // The fractional half is floored, not truncated. A width of 10 in 15 gives 2.5, so 2; a width
    // of 20 in 15 gives -2.5, so -3. With an offset container, x is 10 + (10 - 4) / 2 = 13. The
    // rectangle's original position plays no part.
    const CentringCase &c = GetParam();
    const QRectF result = KTRectByCenteringRectInRect(c.rect, c.container);
    EXPECT_EQ(result.topLeft(), c.expectedOrigin);
    EXPECT_EQ(result.size(), c.rect.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, KTRectCentring,
    testing::Values(CentringCase {"HalfPixelRoundsDown", {7, 9, 10, 10}, {0, 0, 15, 15}, {2, 2}},
        CentringCase {"LargerThanContainerRoundsTowardMinusInfinity", {0, 0, 20, 20}, {0, 0, 15, 15}, {-3, -3}},
        CentringCase {"OffsetContainer", {0, 0, 4, 6}, {10, 20, 10, 10}, {13, 22}}, CentringCase {"ExactFit", {5, 5, 15, 15}, {1, 1, 15, 15}, {1, 1}}),
    [](const testing::TestParamInfo<CentringCase> &info) { return std::string(info.param.name); });

TEST(KTGeometry, CentringByAxisLeavesTheOtherAxisAlone)
{
    const QRectF rect(7, 9, 10, 10);
    const QRectF container(0, 0, 15, 15);
    EXPECT_EQ(KTRectByCenteringRectInRectByAxis(rect, container, Qt::Horizontal).topLeft(), QPointF(2, 9));
    EXPECT_EQ(KTRectByCenteringRectInRectByAxis(rect, container, Qt::Vertical).topLeft(), QPointF(7, 2));
    EXPECT_EQ(KTRectByCenteringRectInRectByAxis(rect, container, {}), rect);
}

TEST(KTGeometry, InsetsMoveTheOriginByLeftAndBottom)
{
    // The origin moves by the second and third values, to (2, 3). The width loses 2 + 4 and the
    // height 1 + 3, leaving 94 by 96.
    EXPECT_EQ(KTRectByApplyingEdgeInsets(QRectF(0, 0, 100, 100), KTEdgeInsets {1, 2, 3, 4}), QRectF(2, 3, 94, 96));
}

TEST(KTGeometry, OffsetAndResize)
{
    EXPECT_EQ(ktOffset(QPointF(1.5, -2), 2, 3), QPointF(3.5, 1));
    EXPECT_EQ(ktResized(QRectF(1, 2, 10, 20), 5, -5), QRectF(1, 2, 15, 15));
    // A rectangle stored with a negative width still grows from its absolute width.
    EXPECT_EQ(ktResized(QRectF(1, 2, -10, 20), 5, 0).width(), 15);
}
