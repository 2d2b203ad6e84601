// Runs twice: at scale 1 and with QT_SCALE_FACTOR=2. The tables say what each scale gives.

#include <KTUIKit/Geometry/KTFocusRingSupport.h>
#include <KTUIKit/Geometry/KTRectGeometry.h>
#include <KTUIKit/Geometry/KTTextViewInsets.h>
#include <KTUIKit/Geometry/KTUserInterfaceAppearanceStyle.h>
#include <KTUIKit/Geometry/KTViewGeometry.h>

#include <Platform/UI/Layout/LayoutTypes.h>
#include <Platform/UI/Views/View.h>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <cmath>
#include <ostream>

// Checks the geometry helpers against fixed expected values: pixel alignment at two scales, edges
// and corners under both vertical orientations, text insets, subview search and removal, and focus
// ring bounds. The tables pair named inputs with results, and one parameterised test body runs
// over all rows of its table. The scale is fixed for a whole run, so environmentScale() picks the
// column to compare with. The PrintTo functions give GoogleTest readable text for Qt values when
// an expectation fails.
inline void PrintTo(const QRectF &rect, std::ostream *os)
{
    *os << "QRectF(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
inline void PrintTo(const QPointF &point, std::ostream *os)
{
    *os << "QPointF(" << point.x() << ", " << point.y() << ")";
}
inline void PrintTo(const QSizeF &size, std::ostream *os)
{
    *os << "QSizeF(" << size.width() << ", " << size.height() << ")";
}

using namespace platform;

namespace
{

/** The scale this run was started with. */
double environmentScale()
{
    // An unset or non-numeric variable converts to 0, which the next line turns into scale 1.
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    return scale > 0 ? scale : 1.0;
}

// The orientation is fixed at construction, so a test can ask a flipped and an unflipped view
// about the same rectangle.
class FlippableView : public View
{
public:
    explicit FlippableView(bool flipped, QWidget *parent = nullptr)
        : View(parent)
        , m_flipped(flipped)
    {
    }
    bool isFlipped() const override { return m_flipped; }

private:
    bool m_flipped;
};

TEST(KTViewGeometry, ScaleFollowsTheScreen)
{
    QWidget view;
    const double scale = environmentScale();
    EXPECT_EQ(contentScaleFactor(&view), scale);
    EXPECT_EQ(ktPixelSizeInPoints(&view), 1.0 / scale);
    EXPECT_EQ(pixelSizeInPoints(&view), 1.0 / scale);
}

struct ScaledCase
{
    const char *name;
    std::function<QVariant(QWidget *)> compute;
    // Also the expected value for any scale other than exactly 2, as the test body only tells 2
    // from the rest.
    QVariant atScale1;
    QVariant atScale2;
};

class ScaledGeometry : public ::testing::TestWithParam<ScaledCase>
{
};

TEST_P(ScaledGeometry, GivesTheValueOfTheCurrentScale)
{
    QWidget view;
    const ScaledCase &c = GetParam();
    const QVariant expected = environmentScale() == 2.0 ? c.atScale2 : c.atScale1;
    EXPECT_EQ(c.compute(&view), expected) << c.compute(&view).toString().toStdString();
}

QVariant sizeValue(QSizeF size)
{
    return QVariant::fromValue(size);
}

// The expected values follow from counting in device pixels. At scale 2, 1.3 is 2.6 pixels, rounds
// to 3 and gives 1.5, while 1.2 is 2.4 pixels and gives 1.0. Halves move away from zero: -0.25 is
// -0.5 pixels, becomes -1 and gives -0.5. A size without options grows: 10.2 is 20.4 pixels, so 21
// and 10.5. The outward rectangle spans 0.6 to 2.6 pixels, which widens to 0 to 3 and gives a
// width of 1.5.
INSTANTIATE_TEST_SUITE_P(Table, ScaledGeometry,
    ::testing::Values(ScaledCase {"DimensionRoundsUpAtHalfAPixel", [](QWidget *v) { return QVariant(backingAlignedDimension(v, 1.3)); }, 1.0, 1.5},
        ScaledCase {"DimensionRoundsDown", [](QWidget *v) { return QVariant(backingAlignedDimension(v, 1.2)); }, 1.0, 1.0},
        ScaledCase {"DimensionHalfAwayFromZero", [](QWidget *v) { return QVariant(backingAlignedDimension(v, 2.5)); }, 3.0, 2.5},
        ScaledCase {"DimensionQuarter", [](QWidget *v) { return QVariant(backingAlignedDimension(v, 0.25)); }, 0.0, 0.5},
        ScaledCase {"DimensionNegativeQuarter", [](QWidget *v) { return QVariant(backingAlignedDimension(v, -0.25)); }, -0.0, -0.5},
        ScaledCase {
            "SizeOutward", [](QWidget *v) { return sizeValue(ktBackingAlignedSize(v, QSizeF(10.2, 10.2))); }, sizeValue({11, 11}), sizeValue({10.5, 10.5})},
        ScaledCase {"SizeNearest", [](QWidget *v) { return sizeValue(ktBackingAlignedSize(v, QSizeF(10.2, 10.2), AlignAllEdgesNearest)); }, sizeValue({10, 10}),
            sizeValue({10, 10})},
        ScaledCase {"SizeInwardAsTheGridViewAsks", [](QWidget *v) { return sizeValue(backingAlignedSize(v, QSizeF(10.7, 10.3), 15)); }, sizeValue({10, 10}),
            sizeValue({10.5, 10})},
        ScaledCase {"PointToTheNearestPixel", [](QWidget *v) { return QVariant(backingAlignedPoint(v, QPointF(1.3, 1.2))); }, QVariant(QPointF(1, 1)),
            QVariant(QPointF(1.5, 1))},
        ScaledCase {"RectOutward", [](QWidget *v) { return QVariant(ktBackingAlignedRect(v, QRectF(0.3, 0.3, 1.0, 1.0))); }, QVariant(QRectF(0, 0, 2, 2)),
            QVariant(QRectF(0, 0, 1.5, 1.5))},
        ScaledCase {"InsetRectByPixelAlignedInsets", [](QWidget *v) { return QVariant(backingInsetRect(v, QRectF(0, 0, 11, 11), 0.9, 0.8)); },
            QVariant(QRectF(1, 1, 9, 9)), QVariant(QRectF(0.5, 1, 10, 9))}),
    [](const ::testing::TestParamInfo<ScaledCase> &info) { return std::string(info.param.name); });

struct EdgeCase
{
    const char *name;
    std::function<QVariant(const QWidget *, const std::optional<QRectF> &)> member;
    QVariant flipped;
    QVariant unflipped;
};

class ViewEdges : public ::testing::TestWithParam<EdgeCase>
{
};

TEST_P(ViewEdges, FollowTheViewsFlipping)
{
    const EdgeCase &c = GetParam();
    FlippableView flipped(true), unflipped(false);
    // The views are never resized, so matching results show that the given rectangle is used and
    // not the views' bounds.
    const QRectF rect(10, 20, 30, 40);
    EXPECT_EQ(c.member(&flipped, rect), c.flipped);
    EXPECT_EQ(c.member(&unflipped, rect), c.unflipped);
}

// Turns helpers that return a number or a point into one function type, so a single table holds
// both. A function pointer carries no default arguments, so the lambda passes view and rectangle
// itself.
template<typename F>
std::function<QVariant(const QWidget *, const std::optional<QRectF> &)> wrap(F f)
{
    return [f](const QWidget *view, const std::optional<QRectF> &rect) { return QVariant(f(view, rect)); };
}

// Rectangle (10, 20, 30, 40): x 10 … 40, y 20 … 60.
INSTANTIATE_TEST_SUITE_P(Table, ViewEdges,
    ::testing::Values(EdgeCase {"Top", wrap(top), 20.0, 60.0}, EdgeCase {"Bottom", wrap(bottom), 60.0, 20.0}, EdgeCase {"Left", wrap(left), 10.0, 10.0},
        EdgeCase {"Right", wrap(right), 40.0, 40.0}, EdgeCase {"HorizontalMiddle", wrap(horizontalMiddle), 25.0, 25.0},
        EdgeCase {"VerticalMiddle", wrap(verticalMiddle), 40.0, 40.0}, EdgeCase {"TopLeft", wrap(topLeft), QPointF(10, 20), QPointF(10, 60)},
        EdgeCase {"TopRight", wrap(topRight), QPointF(40, 20), QPointF(40, 60)}, EdgeCase {"BottomLeft", wrap(bottomLeft), QPointF(10, 60), QPointF(10, 20)},
        EdgeCase {"BottomRight", wrap(bottomRight), QPointF(40, 60), QPointF(40, 20)},
        EdgeCase {"TopMiddle", wrap(topMiddle), QPointF(25, 20), QPointF(25, 60)},
        EdgeCase {"BottomMiddle", wrap(bottomMiddle), QPointF(25, 60), QPointF(25, 20)},
        EdgeCase {"LeftMiddle", wrap(leftMiddle), QPointF(10, 40), QPointF(10, 40)},
        EdgeCase {"RightMiddle", wrap(rightMiddle), QPointF(40, 40), QPointF(40, 40)}),
    [](const ::testing::TestParamInfo<EdgeCase> &info) { return std::string(info.param.name); });

TEST(KTViewGeometry, TopWithoutARectangleUsesTheBounds)
{
    FlippableView flipped(true), unflipped(false);
    flipped.resize(50, 30);
    unflipped.resize(50, 30);
    // In an unflipped view y grows upwards, so the top edge is at the bounds' height, 30; in a
    // flipped view it is at y 0.
    EXPECT_EQ(top(&unflipped), 30.0);
    EXPECT_EQ(top(&flipped), 0.0);
    QWidget plain;
    EXPECT_EQ(top(&plain), 0.0); // a plain Qt widget is flipped
}

struct CornerCase
{
    const char *name;
    KTRectCorner corner;
    Qt::LayoutDirection direction;
    EdgeInsetsOriginOrientation orientation;
    QPointF expected;
};

class RectCorners : public ::testing::TestWithParam<CornerCase>
{
};

TEST_P(RectCorners, PointOfACorner)
{
    const CornerCase &c = GetParam();
    // The rectangle starts at the origin and is not square, so x is 0 or 10, y is 0 or 20, and the
    // result names exactly one physical corner.
    EXPECT_EQ(point(QRectF(0, 0, 10, 20), c.corner, c.direction, c.orientation), c.expected);
}

// Direction decides x and orientation decides y. Leading is left for left-to-right and right for
// right-to-left; verticalTop puts the top edge at y 0, verticalBottom at y 20.
// BottomLeadingRightToLeftFlipped therefore takes the right edge, 10, and the lower edge, 20.
INSTANTIATE_TEST_SUITE_P(Table, RectCorners,
    ::testing::Values(
        CornerCase {"BottomTrailingRightToLeftUnflipped", KTRectCorner::bottomTrailing, Qt::RightToLeft, EdgeInsetsOriginOrientation::verticalBottom, {0, 0}},
        CornerCase {"TopLeadingLeftToRightFlipped", KTRectCorner::topLeading, Qt::LeftToRight, EdgeInsetsOriginOrientation::verticalTop, {0, 0}},
        CornerCase {"TopLeadingLeftToRightUnflipped", KTRectCorner::topLeading, Qt::LeftToRight, EdgeInsetsOriginOrientation::verticalBottom, {0, 20}},
        CornerCase {"TopTrailingRightToLeftFlipped", KTRectCorner::topTrailing, Qt::RightToLeft, EdgeInsetsOriginOrientation::verticalTop, {0, 0}},
        CornerCase {"BottomLeadingRightToLeftFlipped", KTRectCorner::bottomLeading, Qt::RightToLeft, EdgeInsetsOriginOrientation::verticalTop, {10, 20}}),
    [](const ::testing::TestParamInfo<CornerCase> &info) { return std::string(info.param.name); });

TEST(KTRectGeometry, InsetsLeadingTrailingAndRawValues)
{
    const KTEdgeInsets insets {1, 2, 3, 4}; // top, left, bottom, right
    // Without an orientation the rectangle counts as bottom-up, so y moves by the bottom inset, 3;
    // with verticalTop it moves by the top inset, 1. The size is the same either way: 10 - 2 - 4 =
    // 4 wide and 20 - 1 - 3 = 16 high.
    EXPECT_EQ(inset(QRectF(0, 0, 10, 20), insets), QRectF(2, 3, 4, 16));
    EXPECT_EQ(inset(QRectF(0, 0, 10, 20), insets, EdgeInsetsOriginOrientation::verticalTop), QRectF(2, 1, 4, 16));
    EXPECT_EQ(leadingX(QRectF(5, 0, 10, 1), Qt::LeftToRight), 5.0);
    EXPECT_EQ(leadingX(QRectF(5, 0, 10, 1), Qt::RightToLeft), 15.0);
    EXPECT_EQ(trailingX(QRectF(5, 0, 10, 1), Qt::RightToLeft), 5.0);
    EXPECT_EQ(ktEdgeInsetsZero(), (KTEdgeInsets {0, 0, 0, 0}));
    EXPECT_EQ(ktEdgeInsetsAll(3), (KTEdgeInsets {3, 3, 3, 3}));
    EXPECT_EQ(ktEdgeInsetsTop(1), (KTEdgeInsets {1, 0, 0, 0}));
    EXPECT_EQ(ktEdgeInsetsLeft(1), (KTEdgeInsets {0, 1, 0, 0}));
    EXPECT_EQ(ktEdgeInsetsBottom(1), (KTEdgeInsets {0, 0, 1, 0}));
    EXPECT_EQ(ktEdgeInsetsRight(1), (KTEdgeInsets {0, 0, 0, 1}));
    EXPECT_EQ(ktRectCornerFromRawValue(3), KTRectCorner::bottomTrailing);
    // Raw values beyond either end of the enumeration give no value.
    EXPECT_EQ(ktRectCornerFromRawValue(4), std::nullopt);
    EXPECT_EQ(ktRectCornerFromRawValue(-1), std::nullopt);
    EXPECT_EQ(ktUserInterfaceAppearanceStyleFromRawValue(2), KTUserInterfaceAppearanceStyle::dark);
    EXPECT_EQ(ktUserInterfaceAppearanceStyleFromRawValue(3), std::nullopt);
    // The named autoresizing masks are the platform's bits.
    EXPECT_EQ(quint32(AutoresizingOption::FlexibleLeftMargin), 1u);
    EXPECT_EQ(quint32(AutoresizingOption::FlexibleWidth), 2u);
    EXPECT_EQ(quint32(AutoresizingOption::FlexibleRightMargin), 4u);
    EXPECT_EQ(quint32(AutoresizingOption::FlexibleTopMargin), 8u);
    EXPECT_EQ(quint32(AutoresizingOption::FlexibleHeight), 16u);
    EXPECT_EQ(quint32(AutoresizingOption::FlexibleBottomMargin), 32u);
}

// Only one horizontal and one vertical inset survive: left serves both sides and top both ends, so
// the 9 and the 11 are dropped and cannot be read back.
TEST(KTTextViewInsets, KeepWidthFromLeftAndHeightFromTop)
{
    QTextEdit rich;
    setTextContainerInsets(&rich, KTEdgeInsets {5, 7, 9, 11});
    const QTextFrameFormat format = rich.document()->rootFrame()->frameFormat();
    EXPECT_EQ(format.leftMargin(), 7);
    EXPECT_EQ(format.rightMargin(), 7);
    EXPECT_EQ(format.topMargin(), 5);
    EXPECT_EQ(format.bottomMargin(), 5);
    EXPECT_EQ(textContainerInsets(&rich), (KTEdgeInsets {5, 7, 5, 7}));

    QPlainTextEdit plain;
    setTextContainerInsets(&plain, KTEdgeInsets {5, 7, 9, 11});
    EXPECT_EQ(textContainerInsets(&plain), (KTEdgeInsets {5, 7, 5, 7}));
    // documentMargin() is a single number for all sides and carries the 7; the top inset of 5 read
    // back above has to be kept apart from it.
    EXPECT_EQ(plain.document()->documentMargin(), 7);

    EXPECT_EQ(optionalTextStorage(&rich), rich.document());
    EXPECT_EQ(optionalLayoutManager(&rich), rich.document()->documentLayout());
    EXPECT_EQ(optionalTextContainer(&plain), plain.document()->rootFrame());
    EXPECT_EQ(optionalTextStorage(static_cast<const QTextEdit *>(nullptr)), nullptr);
}

TEST(KTViewGeometry, BreadthFirstSearchTriesALevelBeforeGoingIntoEachSubtreeInTurn)
{
    // root > [a > [a1 > [a11*]], b > [b1*], c*]: c is on the first level, so it wins.
    QWidget root;
    auto *a = new QWidget(&root);
    auto *a1 = new QWidget(a);
    auto *a11 = new QWidget(a1);
    auto *b = new QWidget(&root);
    auto *b1 = new QWidget(b);
    auto *c = new QWidget(&root);
    for (QWidget *match : {a11, b1, c})
        match->setObjectName(QStringLiteral("match"));
    auto matches = [](QWidget *view) { return view->objectName() == QStringLiteral("match"); };
    EXPECT_EQ(firstBreadthFirstSubview(&root, matches), c);
    // Without c, a's subtree is searched completely before b's: the deeper a11 comes before b1.
    c->setObjectName(QString());
    // The first level a, b, c has no match now, so the search goes into a: a1 fails, then a11
    // matches at depth three. A strict level-by-level search would have met b1 at depth two first.
    EXPECT_EQ(firstBreadthFirstSubview(&root, matches), a11);
    EXPECT_EQ(firstBreadthFirstSubview(&root, [](QWidget *) { return false; }), nullptr);
}

TEST(KTViewGeometry, RemovingAllSubviewsHandsThemOverInOrder)
{
    QWidget empty;
    EXPECT_TRUE(ktRemoveAllSubviews(&empty).empty());

    QWidget view, elsewhere;
    auto *first = new QWidget(&view);
    auto *second = new QWidget(&view);
    auto *third = new QWidget(&view);
    QPointer<QWidget> dropped = second;
    KTRemovedSubviews removed = ktRemoveAllSubviews(&view);
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_EQ(removed[0].get(), first);
    EXPECT_EQ(removed[1].get(), second);
    EXPECT_EQ(removed[2].get(), third);
    EXPECT_TRUE(view.children().isEmpty());
    // A new parent set before the list is cleared takes this subview out of the list's cleanup;
    // second has no parent and is destroyed.
    third->setParent(&elsewhere);
    removed.clear();
    // The subviews go through deferred deletion, which normally waits for an event loop. None runs
    // here, so the pending deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dropped.isNull());
    EXPECT_EQ(third->parentWidget(), &elsewhere);
}

TEST(KTViewGeometry, ASubviewPutBackAfterTheListWentIsKept)
{
    QWidget view;
    auto *kept = new QWidget(&view);
    auto *dropped = new QWidget(&view);
    QPointer<QWidget> keptWatch = kept;
    QPointer<QWidget> droppedWatch = dropped;
    {
        KTRemovedSubviews removed = ktRemoveAllSubviews(&view);
        ASSERT_EQ(removed.size(), 2u);
    }
    // The end of the list only schedules the deletion, so kept is still a live widget here.
    // Whether it goes is decided when the deferred event is handled, and by then it has a parent
    // again.
    kept->setParent(&view);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(keptWatch.isNull()) << "back in a view by the time it would go";
    EXPECT_EQ(kept->parentWidget(), &view);
    EXPECT_TRUE(droppedWatch.isNull());
}

/** A placard-like container that widens the focus ring of what it holds by its borders. */
class RingWidener : public QWidget, public KTFocusRingOverridingAncestor
{
public:
    // Negative insets widen. The order is top, left, bottom, right, and the four values differ, so
    // a swapped edge shows up in the bounds.
    KTEdgeInsets insetsForOverriddenFocusRingBounds() const override { return {-1, -2, -3, -4}; }
};

TEST(KTFocusRingSupport, NearestOverridingAncestorWidensTheRingOnTheRightEdges)
{
    RingWidener placard;
    auto *content = new QWidget(&placard);
    auto *field = new QWidget(content);
    field->resize(100, 20);
    // The search passes over content, which overrides nothing, and stops at placard. The width is
    // 100 + 2 + 4 = 106 and the height 20 + 1 + 3 = 24; in this flipped view y starts at minus the
    // top inset.
    EXPECT_EQ(ktFocusRingMaskBoundsRespectingOverridingAncestor(field), QRectF(-2, -1, 106, 24));
    auto *unflipped = new FlippableView(false, content);
    unflipped->resize(100, 20);
    // Unflipped, the lowest y belongs to the bottom edge, so y starts at -3 while the size stays
    // the same.
    EXPECT_EQ(ktFocusRingMaskBoundsRespectingOverridingAncestor(unflipped), QRectF(-2, -3, 106, 24));
    QWidget alone;
    alone.resize(30, 10);
    EXPECT_EQ(ktFocusRingMaskBoundsRespectingOverridingAncestor(&alone), QRectF(0, 0, 30, 10));
}

TEST(KTFocusRingSupport, MaskFillsTheRingRectangleAtDoubleDensity)
{
    RingWidener placard;
    placard.resize(120, 40);
    auto *field = new QWidget(&placard);
    field->setGeometry(10, 10, 100, 20);
    QImage image(240, 80, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    // A new QImage has undefined contents, so without this the zero-alpha checks below would mean
    // nothing.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before pixels
        // are read.
        QPainter painter(&image);
        painter.translate(10, 10); // the field's origin in the placard
        ktDrawFocusRingMaskRespectingOverridingAncestor(field, painter);
    }
    // The ring covers the field widened by 2 points left (x 8 …) and 1 point up (y 9 …), in device pixels.
    EXPECT_EQ(qAlpha(image.pixel(16, 18)), 255);
    EXPECT_EQ(qAlpha(image.pixel(15, 18)), 0);
    EXPECT_EQ(qAlpha(image.pixel(16, 17)), 0);
    // The right edge is 10 - 2 + 106 = 114 and the bottom edge 10 - 1 + 24 = 33 points. Doubled,
    // the last covered pixel is (227, 65), and x 228 already lies outside.
    EXPECT_EQ(qAlpha(image.pixel(2 * 114 - 1, 2 * 33 - 1)), 255);
    EXPECT_EQ(qAlpha(image.pixel(2 * 114, 2 * 33 - 1)), 0);
}

} // namespace
