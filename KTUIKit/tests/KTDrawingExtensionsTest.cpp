#include <KTUIKit/Extensions/KTDrawingExtensions.h>

#include <gtest/gtest.h>

#include <cmath>

TEST(KTDrawingExtensions, AngleConversions)
{
    EXPECT_DOUBLE_EQ(ktFromDegreesToRadians(180), 3.141592653589793);
    EXPECT_DOUBLE_EQ(ktFromRadiansToDegrees(3.141592653589793), 180);
    EXPECT_DOUBLE_EQ(ktFromRadiansToDegrees(ktFromDegreesToRadians(37.5)), 37.5);
}

TEST(KTDrawingExtensions, RadianArcIsAQuarterCircleFromThePositiveXAxis)
{
    const QPainterPath path = ktBezierPathWithArc({5, 5}, 2, 0, 3.141592653589793 / 2);
    const QPointF start = path.pointAtPercent(0), end = path.pointAtPercent(1);
    EXPECT_NEAR(start.x(), 7, 1e-9);
    EXPECT_NEAR(start.y(), 5, 1e-9);
    EXPECT_NEAR(end.x(), 5, 1e-9);
    EXPECT_NEAR(end.y(), 7, 1e-9);
}

TEST(KTDrawingExtensions, AffineTransformCoefficientsMapAsWritten)
{
    QPainterPath path;
    path.moveTo(1, 2);
    ktApply(path, KTAffineTransform {2, 0, 0, 3, 10, 20});
    EXPECT_EQ(path.elementAt(0), QPointF(12, 26));
    QPainterPath sheared;
    sheared.moveTo(1, 1);
    ktApply(sheared, KTAffineTransform {1, 1, 0, 1, 0, 0}); // b adds x into y
    EXPECT_EQ(sheared.elementAt(0), QPointF(1, 2));
}
