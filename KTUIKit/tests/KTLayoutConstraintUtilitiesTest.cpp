/*
 * Checks the helpers that build layout constraints, mainly by comparing the text description of
 * each constraint they return with an expected one. A table of cases runs each helper on a fresh
 * small widget tree, then checks where the constraints were installed and that no other view of
 * the tree received any. The separate tests cover what the table cannot: the geometry after a real
 * layout pass, the exception raised when a superview is missing, lookup by identifier, and copies
 * of a constraint with one item replaced.
 */
#include <KTUIKit/Layout/KTConstraints.h>
#include <KTUIKit/Layout/KTLayoutConstraintUtilities.h>

#include <KTFoundation/Errors/KTException.h>

#include <Platform/UI/Layout/ViewLayout.h>

#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

using namespace platform;
using namespace Qt::StringLiterals;
using A = LayoutAttribute;
using R = LayoutRelation;

namespace
{

/** A small widget with a natural size, so constrained views have something to hug. */
class Box : public QWidget
{
public:
    Box(const QString &name, QSize hint, QWidget *parent)
        : QWidget(parent)
        , m_hint(hint)
    {
        // The name is what a constraint's description prints, so the expected texts such as
        // "(a).width == 40" depend on it.
        setObjectName(name);
        // Keeps the widget's own geometry from being turned into constraints, which would compete
        // with those under test.
        setTranslatesAutoresizingMaskIntoConstraints(this, false);
    }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

/** window > superview > {a, b, c} */
struct Views
{
    // Owns the whole tree: the other widgets are raw pointers deleted by their Qt parents. It must
    // stay declared first, as each member below passes an earlier one as its parent.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // A size of -1 by -1 is Qt's invalid size, so this view brings no natural size and its extent
    // must come from constraints.
    Box *superview = new Box(u"super"_s, QSize(-1, -1), window.get());
    Box *a = new Box(u"a"_s, QSize(30, 10), superview);
    Box *b = new Box(u"b"_s, QSize(40, 10), superview);
    Box *c = new Box(u"c"_s, QSize(50, 10), superview);

    // The layout results further down are worked out from this 300 by 200.
    Views() { window->resize(300, 200); }

    // Maps a name from the table to the widget of this particular tree, since the table is built
    // before any tree exists.
    QWidget *named(const std::string &name) const
    {
        if (name == "window")
            return window.get();
        if (name == "super")
            return superview;
        if (name == "a")
            return a;
        if (name == "b")
            return b;
        if (name == "c")
            return c;
        // The empty name ends up here, and null is also what installedView() gives for a
        // constraint that is not installed, so one comparison covers both kinds of case.
        return nullptr;
    }
};

struct HelperCase
{
    std::string name;
    // Receives the tree at run time; returning the constraints in a list lets helpers that make
    // one, several or none share the same checks.
    std::function<QList<LayoutConstraintPtr>(Views &)> call;
    std::vector<std::string> expected; // descriptions, in the order returned
    std::string installedOn; // "" when the constraints are returned uninstalled
};

// Found by GoogleTest through its name and argument types; failure messages then show the case's
// name in place of the struct's raw bytes.
void PrintTo(const HelperCase &c, std::ostream *os)
{
    *os << c.name;
}

// Removes the class name from the description, leaving "(a).top >= (b).top". A priority is printed
// only when it is not the required one, as in "@999", so a text without one also checks the
// priority.
std::string text(const LayoutConstraintPtr &constraint)
{
    return constraint->description().remove(u"QWidget"_s).toStdString();
}

class ConstraintHelpers : public ::testing::TestWithParam<HelperCase>
{
};

TEST_P(ConstraintHelpers, MakeTheirConstraintsInOrderAndInstallThemWhereTheySay)
{
    Views views;
    const HelperCase &c = GetParam();
    const QList<LayoutConstraintPtr> made = c.call(views);
    std::vector<std::string> descriptions;
    for (const LayoutConstraintPtr &constraint : made)
        descriptions.push_back(text(constraint));
    // Compares order as well as content, as callers may pick constraints out of the list by
    // position.
    EXPECT_EQ(descriptions, c.expected);
    QWidget *expectedView = views.named(c.installedOn);
    for (const LayoutConstraintPtr &constraint : made) {
        EXPECT_EQ(constraint->installedView(), expectedView) << text(constraint);
        // Checked apart from the text for every constraint made.
        EXPECT_EQ(constraint->multiplier(), 1.0);
        if (expectedView) {
            EXPECT_TRUE(constraints(expectedView).contains(constraint));
        }
    }
    // Nothing else was installed anywhere.
    qsizetype installed = 0;
    // Counts over all five views of the tree, so a constraint installed twice or on the wrong view
    // changes the sum.
    for (QWidget *view : {views.window.get(), static_cast<QWidget *>(views.superview), static_cast<QWidget *>(views.a), static_cast<QWidget *>(views.b),
             static_cast<QWidget *>(views.c)})
        installed += constraints(view).size();
    // Either all the constraints made are installed or none is.
    EXPECT_EQ(installed, expectedView ? made.size() : 0);
}

QList<LayoutConstraintPtr> one(const LayoutConstraintPtr &constraint)
{
    return {constraint};
}

// Helpers named ktConstraintFor or ktConstraintsFor hand back constraints for the caller to
// install, hence the empty last field; the ktConstrain ones install theirs. A constraint on one
// view alone goes on that view, and one between siblings goes on their superview. Negative
// paddings differ by overload: with plain numbers -1 leaves the edge free, while with optional
// values only an absent one does, and -2 is kept as a real offset.
INSTANTIATE_TEST_SUITE_P(Table, ConstraintHelpers,
    ::testing::Values(HelperCase {"AttributeToAnotherView", [](Views &v) { return one(ktConstrainAttribute(v.a, A::Top, R::GreaterThanOrEqual, v.b)); },
                          {"(a).top >= (b).top"}, "super"},
        HelperCase {"ExtentWithPriority", [](Views &v) { return one(ktConstrainExtentTo(v.a, 30, R::LessThanOrEqual, 999, Qt::Horizontal)); },
            {"(a).width <= 30 @999"}, "a"},
        HelperCase {"ExtentRequired", [](Views &v) { return one(ktConstrainExtentTo(v.a, 12, R::Equal, Qt::Vertical)); }, {"(a).height == 12"}, "a"},
        HelperCase {"HeightAtLeast", [](Views &v) { return one(ktConstrainHeightToGreaterThan(v.a, 5)); }, {"(a).height >= 5"}, "a"},
        HelperCase {"HeightAtMost", [](Views &v) { return one(ktConstrainHeightToLessThan(v.a, 6)); }, {"(a).height <= 6"}, "a"},
        HelperCase {"HeightAt999", [](Views &v) { return one(ktConstrainHeightTo(v.a, 40, 999)); }, {"(a).height == 40 @999"}, "a"},
        HelperCase {"WidthAtLeast", [](Views &v) { return one(ktConstrainWidthToGreaterThan(v.a, 7)); }, {"(a).width >= 7"}, "a"},
        HelperCase {"WidthAtMost", [](Views &v) { return one(ktConstrainWidthToLessThan(v.a, 8)); }, {"(a).width <= 8"}, "a"},
        HelperCase {"Width", [](Views &v) { return one(ktConstrainWidthTo(v.a, 40)); }, {"(a).width == 40"}, "a"},
        HelperCase {"ConstantRelationToSuperview", [](Views &v) { return one(ktConstraintForConstantRelationToSuperview(v.a, A::CenterX, 4)); },
            {"(a).centerX == (super).centerX + 4"}, ""},
        HelperCase {"OffsetsFromSuperview",
            [](Views &v) {
                // Right and bottom offsets are used with their sign, so an inset is negative: -3
                // puts the right edge 3 inside. The pinning helper in the next case takes positive
                // insets and writes the superview first to get the same effect.
                return QList<LayoutConstraintPtr> {ktConstraintForLeftOffsetFromSuperview(v.a, 1), ktConstraintForTopOffsetFromSuperview(v.a, 2),
                    ktConstraintForRightOffsetFromSuperview(v.a, -3), ktConstraintForBottomOffsetFromSuperview(v.a, -4)};
            },
            {"(a).left == (super).left + 1", "(a).top == (super).top + 2", "(a).right == (super).right - 3", "(a).bottom == (super).bottom - 4"}, ""},
        HelperCase {"PinningInTheOrderLeftRightTopBottom", [](Views &v) { return ktConstraintsForPinningToSuperview(v.a, 1, 2, 3, 4); },
            {"(a).left == (super).left + 1", "(super).right == (a).right + 3", "(a).top == (super).top + 2", "(super).bottom == (a).bottom + 4"}, ""},
        HelperCase {"PinningNothingWithNegativePaddings", [](Views &v) { return ktConstraintsForPinningToSuperview(v.a, -1, -1, -1, -1); }, {}, ""},
        HelperCase {"SubviewsFillHorizontally",
            [](Views &v) {
                // The first view meets the leading edge, each later one the trailing edge of the
                // one before, and the last the far edge: two views give three constraints.
                return ktConstrainSubviewsToFillHorizontally(v.superview, {v.a, v.b});
            },
            {"(a).leading == (super).leading", "(b).leading == (a).trailing", "(super).trailing == (b).trailing"}, "super"},
        HelperCase {"SubviewsFillVertically",
            [](Views &v) {
                return ktConstrainSubviewsToFillVertically(v.superview, {v.a, v.b});
            },
            {"(a).top == (super).top", "(b).top == (a).bottom", "(super).bottom == (b).bottom"}, "super"},
        HelperCase {"SubviewsFillWithNoViewsMakesNothing", [](Views &v) { return ktConstrainSubviewsToFill(v.superview, {}, Qt::Horizontal); }, {}, ""},
        HelperCase {"EqualWidthChainSkipsTheNullPlaceholder",
            [](Views &v) {
                // The null entry is passed over without breaking the chain, so a is tied to b, its
                // next real neighbour. Three views give two constraints.
                return ktConstrainDescendentViewsToEqualWidths(v.superview, {v.a, nullptr, v.b, v.c});
            },
            {"(a).width == (b).width", "(b).width == (c).width"}, "super"},
        HelperCase {"LeadingEdgeChain",
            [](Views &v) {
                // The views need not be direct children: the window is their grandparent, and the
                // constraint is installed on the view that was passed.
                return ktConstrainDescendentViewsToAlignLeadingEdges(v.window.get(), {v.a, v.c});
            },
            {"(a).leading == (c).leading"}, "window"},
        HelperCase {"TrailingEdgeChain",
            [](Views &v) {
                return ktConstrainDescendentViewsToAlignTrailingEdges(v.superview, {v.b, v.c});
            },
            {"(b).trailing == (c).trailing"}, "super"},
        HelperCase {"ChainOfOneViewMakesNothing", [](Views &v) { return ktConstrainDescendentViews(v.superview, {v.a}, A::Width); }, {}, ""},
        HelperCase {"FlushPairSideBySide",
            [](Views &v) {
                // The constraints are read back from the superview, which had none before in this
                // fresh tree, so the list holds just what the call added.
                ktConstrainLeftView(v.superview, v.a, v.b);
                return constraints(v.superview);
            },
            {"(a).leading == (super).leading", "(b).leading == (a).trailing", "(super).trailing == (b).trailing"}, "super"},
        HelperCase {"FlushPairStacked",
            [](Views &v) {
                // The first view named goes on top, whatever the order in which the widgets were
                // created: b, then a below it.
                ktConstrainTopView(v.superview, v.b, v.a);
                return constraints(v.superview);
            },
            {"(b).top == (super).top", "(a).top == (b).bottom", "(super).bottom == (a).bottom"}, "super"},
        HelperCase {"SuperviewPaddingsInTheOrderLeftTopRightBottom", [](Views &v) { return constrainToSuperview(v.a, 0, 2, 0, 0); },
            {"(a).left == (super).left", "(a).top == (super).top + 2", "(super).right == (a).right", "(super).bottom == (a).bottom"}, "super"},
        HelperCase {"NegativePaddingLeavesTheEdgeFree", [](Views &v) { return ktConstrainToSuperview(v.a, 5, 0, 5, -1); },
            {"(a).left == (super).left + 5", "(a).top == (super).top", "(super).right == (a).right + 5"}, "super"},
        HelperCase {"OptionalPaddingsLeaveOutAbsentOnesButKeepNegativeOnes",
            [](Views &v) { return constrainToSuperview(v.a, 1.0, std::nullopt, -2.0, std::nullopt, R::LessThanOrEqual); },
            {"(a).left == (super).left + 1", "(super).right == (a).right - 2"}, "super"},
        HelperCase {"FillSuperview", [](Views &v) { return ktConstrainToFillSuperview(v.a); },
            {"(a).left == (super).left", "(a).top == (super).top", "(super).right == (a).right", "(super).bottom == (a).bottom"}, "super"},
        HelperCase {"SingleActivatedConstraintAgainstAnotherItem",
            [](Views &v) { return one(constrain(v.a, A::Height, 12, R::GreaterThanOrEqual, v.b, A::Height, 510)); }, {"(a).height >= (b).height + 12 @510"},
            "super"},
        HelperCase {"ConstrainWidthAndHeight", [](Views &v) { return QList<LayoutConstraintPtr> {constrainWidth(v.a, 50), constrainHeight(v.a, 20)}; },
            {"(a).width == 50", "(a).height == 20"}, "a"}),
    [](const ::testing::TestParamInfo<HelperCase> &info) { return info.param.name; });

TEST(KTLayoutConstraintUtilities, PaddedAndFilledViewsLandWhereTheirConstraintsSay)
{
    Views views;
    // With the bottom left free, the width is 300 - 10 - 10 = 280 and the height is open until it
    // is set to 50 below.
    constrainToSuperview(views.superview, 10, 20, 10, -1);
    // No height is given for a, so it takes the 10 of its size hint and lands at y = 2 across the
    // full 280.
    ktConstrainToSuperview(views.a, 0, 2, 0, -1);
    ktConstrainHeightTo(views.superview, 50, 999);
    // The window is never shown, so layout has to be run by hand before the geometry means
    // anything.
    layoutSubtreeIfNeeded(views.window.get());
    EXPECT_EQ(views.superview->geometry(), QRect(10, 20, 280, 50));
    EXPECT_EQ(views.a->geometry(), QRect(0, 2, 280, 10));

    // An empty list adds nothing; a stray constraint would disturb the second layout.
    ktConstrainSubviewsToFillHorizontally(views.window.get(), {});
    ktConstrainView(views.superview, views.b, views.c, Qt::Horizontal);
    // Filling alone leaves the split between b and c open. Equal widths settle it at 280 / 2 = 140
    // each, so c starts at 140, measured within the superview.
    ktConstrainDescendentViewsToEqualWidths(views.superview, {views.b, views.c});
    layoutSubtreeIfNeeded(views.window.get());
    EXPECT_EQ(views.b->geometry().width(), 140);
    EXPECT_EQ(views.c->geometry().left(), 140);
}

TEST(KTLayoutConstraintUtilities, SuperviewHelpersRaiseTheProgrammerErrorWithoutASuperview)
{
    // No parent, so there is no superview for any of the calls to use.
    QWidget lonely;
    // Each overload is called, as every one has to raise the error itself or pass it on.
    const std::vector<std::function<void()>> calls {
        [&] { constrainToSuperview(&lonely, 0, 0, 0, 0); },
        [&] { ktConstrainToSuperview(&lonely, 0, 0, 0, 0); },
        [&] { constrainToSuperview(&lonely, 0.0, std::nullopt, std::nullopt, std::nullopt, R::Equal); },
        [&] { constrainToFillSuperview(&lonely); },
        [&] { ktConstrainToFillSuperview(&lonely); },
    };
    for (const auto &call : calls) {
        try {
            call();
            // Reached only if the call returned normally. The failure is recorded without leaving
            // the loop, so the remaining calls are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const KTException &exception) {
            EXPECT_EQ(exception.name(), KTProgrammerErrorExceptionName);
            EXPECT_EQ(exception.reason(), u"Attempted to constrain a view to its superview when it doesn't have one"_s);
        }
    }
    // The error comes before any constraint is installed, so a failed call leaves the view as it
    // was.
    EXPECT_TRUE(constraints(&lonely).isEmpty());
}

TEST(KTLayoutConstraintUtilities, AttributeConstraintWithoutASuperviewComesBackUninstalled)
{
    QWidget lonely, other;
    // The views share no ancestor that could hold the constraint. In contrast to the padding
    // helpers above, this one does not raise: it returns the constraint inactive, so callers who
    // need it in force must check.
    const LayoutConstraintPtr constraint = ktConstrainAttribute(&lonely, A::Width, R::Equal, &other);
    ASSERT_NE(constraint, nullptr);
    EXPECT_FALSE(constraint->isActive());
}

TEST(KTLayoutConstraintUtilities, IdentifierLookupSeesOnlyTheViewsOwnConstraints)
{
    Views views;
    LayoutConstraintPtr own = ktConstrainWidthTo(views.superview, 100);
    own->setIdentifier(u"width"_s);
    LayoutConstraintPtr second = ktConstrainHeightTo(views.superview, 100);
    // Both constraints carry the same identifier on purpose: the lookup returns the one installed
    // first.
    second->setIdentifier(u"width"_s);
    LayoutConstraintPtr inSubview = ktConstrainHeightTo(views.a, 10);
    inSubview->setIdentifier(u"height"_s);
    EXPECT_EQ(ktConstraintWithIdentifier(views.superview, u"width"_s), own);
    // The height constraint sits on the subview a, and the search does not go down into subviews.
    EXPECT_EQ(ktConstraintWithIdentifier(views.superview, u"height"_s), nullptr);
    EXPECT_EQ(ktConstraintWithIdentifier(views.a, u"height"_s), inSubview);
}

TEST(KTLayoutConstraintUtilities, SubstitutedItemsKeepEverythingElseAndLeaveTheOriginalInstalled)
{
    Views views;
    // Creating does not install; that happens with addConstraint below. Relation, constant,
    // priority, identifier and the archive flag are all set away from plain values, so that one
    // lost in copying would show.
    const LayoutConstraintPtr original = LayoutConstraint::create(views.a, A::Leading, R::GreaterThanOrEqual, views.superview, A::Leading, 1.0, 8);
    original->setPriority(250);
    original->setIdentifier(u"leading"_s);
    original->setShouldBeArchived(true);
    addConstraint(views.superview, original);

    const LayoutConstraintPtr second = ktConstraintWithSubstitutedSecondItem(original, views.b);
    EXPECT_EQ(second->firstItem(), views.a);
    EXPECT_EQ(second->secondItem(), views.b);
    // The one text covers the items, relation, constant, priority and identifier together. The
    // archive flag is not part of it and is checked on its own.
    EXPECT_EQ(text(second), "(a).leading >= (b).leading + 8 @250 (leading)");
    EXPECT_TRUE(second->shouldBeArchived());
    // The copy comes back uninstalled, and the original stays in force until the caller swaps
    // them.
    EXPECT_FALSE(second->isActive());

    const LayoutConstraintPtr first = ktConstraintWithSubstitutedFirstItem(original, views.c);
    EXPECT_EQ(text(first), "(c).leading >= (super).leading + 8 @250 (leading)");

    // Substitution makes a new constraint and must not alter the one it was given.
    EXPECT_EQ(original->installedView(), views.superview);
    EXPECT_EQ(original->secondItem(), views.superview);
}

} // namespace
