/*
 * Checks the life of a layout constraint, from creation through activation to its removal, and how
 * anchors build one. A constraint starts inactive; activating it finds the nearest view that
 * contains both items and enters it in that view's list, which constraints() reads back. Adding it
 * to another view, moving an item out of the tree or deleting an item must take it out of that
 * list again. The tests build small widget trees in which the parent owns its children, and run
 * the layout only where resulting positions matter. Where a refusal is logged, the process-wide
 * message handler is swapped for the call and then put back.
 */
#include "LayoutTestSupport.h"

#include <Platform/UI/Layout/LayoutEngine.h>
#include <Platform/UI/Layout/LayoutGuide.h>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;
using namespace Qt::StringLiterals;
using namespace layouttest;
using A = LayoutAttribute;

namespace
{

// Also fixes the defaults: a new constraint is inactive, is not archived and has the priority
// 1000.
TEST(LayoutConstraint, KeepsWhatItWasMadeWithAndClampsPriorities)
{
    QWidget a, b;
    const LayoutConstraintPtr constraint = LayoutConstraint::create(&a, A::Width, LayoutRelation::GreaterThanOrEqual, &b, A::Height, 0.5, 12);
    EXPECT_EQ(constraint->firstItem(), &a);
    EXPECT_EQ(constraint->firstAttribute(), A::Width);
    EXPECT_EQ(constraint->relation(), LayoutRelation::GreaterThanOrEqual);
    EXPECT_EQ(constraint->secondItem(), &b);
    EXPECT_EQ(constraint->secondAttribute(), A::Height);
    EXPECT_EQ(constraint->multiplier(), 0.5);
    EXPECT_EQ(constraint->constant(), 12);
    EXPECT_EQ(constraint->priority(), 1000.0f);
    EXPECT_FALSE(constraint->shouldBeArchived());
    EXPECT_FALSE(constraint->isActive());
    // Priorities are held within 1 to 1000: 1500 is cut to 1000 and 0 is raised to 1, with no
    // error in either case.
    constraint->setPriority(1500);
    EXPECT_EQ(constraint->priority(), 1000.0f);
    constraint->setPriority(0);
    EXPECT_EQ(constraint->priority(), 1.0f);
    // The enumerators' numbers are part of the contract, so reordering or inserting values in
    // either enumeration fails here.
    EXPECT_EQ(int(A::Height), 8);
    EXPECT_EQ(int(LayoutRelation::LessThanOrEqual), -1);

    // The form for one item takes the constant directly after the relation; the missing second
    // side reads back as a null item with NotAnAttribute.
    const LayoutConstraintPtr single = LayoutConstraint::create(&a, A::Height, LayoutRelation::Equal, 20);
    EXPECT_EQ(single->secondItem(), nullptr);
    EXPECT_EQ(single->secondAttribute(), A::NotAnAttribute);
}

// A row supplies a function instead of pointers, because the widgets do not exist until the test
// body has built its own tree.
struct ActivationCase
{
    const char *name;
    // Builds the items in a small tree (window > box > {left, right}, window > other) and answers the two
    // items and the view the constraint should be installed on.
    std::function<std::tuple<QObject *, QObject *, QWidget *>(QWidget *window, QWidget *box, QWidget *left, QWidget *right, QWidget *other)> items;
};

class ConstraintActivation : public ::testing::TestWithParam<ActivationCase>
{
};

TEST_P(ConstraintActivation, InstallsOnTheNearestCommonAncestor)
{
    QWidget window;
    auto *box = new QWidget(&window);
    auto *left = new QWidget(box);
    auto *right = new QWidget(box);
    auto *other = new QWidget(&window);
    const auto [first, second, expected] = GetParam().items(&window, box, left, right, other);
    // A null second item selects the one-item form with a fixed width of 10, since a left edge
    // needs something to be measured against.
    const LayoutConstraintPtr constraint = second ? LayoutConstraint::create(first, A::Left, LayoutRelation::Equal, second, A::Left)
                                                  : LayoutConstraint::create(first, A::Width, LayoutRelation::Equal, 10);
    constraint->setActive(true);
    EXPECT_TRUE(constraint->isActive());
    // Both views of the state must agree: the constraint names its view, and that view's list
    // contains the constraint. Deactivating has to undo both.
    EXPECT_EQ(constraint->installedView(), expected);
    EXPECT_TRUE(constraints(expected).contains(constraint));
    constraint->setActive(false);
    EXPECT_FALSE(constraint->isActive());
    EXPECT_FALSE(constraints(expected).contains(constraint));
}

INSTANTIATE_TEST_SUITE_P(Table, ConstraintActivation,
    ::testing::Values(ActivationCase {"Siblings",
                          [](QWidget *, QWidget *box, QWidget *left, QWidget *right, QWidget *) {
                              return std::tuple<QObject *, QObject *, QWidget *> {left, right, box};
                          }},
        ActivationCase {"ViewAndItsSuperview",
            [](QWidget *, QWidget *box, QWidget *left, QWidget *, QWidget *) {
                // A view counts as its own ancestor here, so a constraint between left and its
                // parent box goes on box, not on the window above it.
                return std::tuple<QObject *, QObject *, QWidget *> {left, box, box};
            }},
        ActivationCase {"Cousins",
            [](QWidget *window, QWidget *, QWidget *left, QWidget *, QWidget *other) {
                // left sits two levels down and other one level down, so the search has to climb
                // from different depths before it meets at the window.
                return std::tuple<QObject *, QObject *, QWidget *> {left, other, window};
            }},
        ActivationCase {"OneItem",
            [](QWidget *, QWidget *, QWidget *left, QWidget *, QWidget *) {
                // With a single item there is nothing to climb for, and the constraint is
                // installed on the item itself.
                return std::tuple<QObject *, QObject *, QWidget *> {left, nullptr, left};
            }},
        ActivationCase {"GuideAndAViewInItsOwner",
            [](QWidget *, QWidget *box, QWidget *left, QWidget *, QWidget *) {
                // A guide is no widget and has no parent widget of its own; the view it was added
                // to stands in its place, so guide and left meet at box.
                auto *guide = new LayoutGuide;
                addLayoutGuide(box, guide);
                return std::tuple<QObject *, QObject *, QWidget *> {guide, left, box};
            }}),
    [](const ::testing::TestParamInfo<ActivationCase> &info) { return std::string(info.param.name); });

TEST(LayoutConstraint, ItemsWithoutACommonAncestorStayInactive)
{
    // Two top-level widgets, hence two separate trees.
    QWidget one, two;
    const LayoutConstraintPtr constraint = LayoutConstraint::create(&one, A::Left, LayoutRelation::Equal, &two, A::Left);
    // Static because a message handler is a plain function pointer, and a lambda converted to one
    // cannot capture locals. The assignment below resets the count when the test is run again in
    // the same process.
    static int criticals = 0;
    criticals = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
        if (type == QtCriticalMsg)
            ++criticals;
    });
    constraint->setActive(true);
    // Put back before the expectations, so that messages from them or from later tests are neither
    // swallowed nor counted.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(constraint->isActive());
    EXPECT_EQ(criticals, 1);
}

TEST(LayoutConstraint, ViewListsKeepOrderAndMovingAConstraintUninstallsItFirst)
{
    QWidget window;
    auto *box = new QWidget(&window);
    const LayoutConstraintPtr first = LayoutConstraint::create(box, A::Width, LayoutRelation::Equal, 10);
    const LayoutConstraintPtr second = LayoutConstraint::create(box, A::Height, LayoutRelation::Equal, 10);
    addConstraints(box, {first, second});
    EXPECT_EQ(constraints(box), (QList<LayoutConstraintPtr> {first, second}));
    // Adding a constraint that is already installed elsewhere moves it: it leaves box's list,
    // second stays there, and the constraint is never on two views at once.
    addConstraint(&window, first);
    EXPECT_EQ(constraints(box), QList<LayoutConstraintPtr> {second});
    EXPECT_EQ(constraints(&window), QList<LayoutConstraintPtr> {first});
    EXPECT_EQ(first->installedView(), &window);
    removeConstraints(&window, {first});
    EXPECT_FALSE(first->isActive());
}

TEST(LayoutConstraint, LeavingTheSuperviewRemovesTheConstraintsTyingTheViewToIt)
{
    QWidget window;
    auto *box = new QWidget(&window);
    auto *view = new QWidget(box);
    auto *child = new QWidget(view);
    // The first two constraints meet at box, which holds them; the last two concern only view and
    // its child and so are held by view itself.
    const LayoutConstraintPtr toBox = on(anchor(view, A::Left).constraintEqualTo(anchor(box, A::Left)));
    const LayoutConstraintPtr childToBox = on(anchor(child, A::Top).constraintEqualTo(anchor(box, A::Top)));
    const LayoutConstraintPtr own = on(anchor(view, A::Width).constraintEqualToConstant(20));
    const LayoutConstraintPtr inside = on(anchor(child, A::Left).constraintEqualTo(anchor(view, A::Left)));
    // After this move neither view nor child is inside box, so the constraints held there lose
    // their common ancestor. Those held by view travel with it, including the one that involves
    // child.
    view->setParent(&window);
    EXPECT_FALSE(toBox->isActive());
    EXPECT_FALSE(childToBox->isActive());
    EXPECT_TRUE(own->isActive());
    EXPECT_TRUE(inside->isActive());
}

TEST(LayoutConstraint, DestroyingAnItemUninstallsTheConstraintsReferringToIt)
{
    QWidget window;
    window.resize(100, 100);
    auto *kept = constrained(new SizedWidget(QSize(10, 10), &window));
    auto *doomed = constrained(new SizedWidget(QSize(10, 10), &window));
    const LayoutConstraintPtr between = on(anchor(kept, A::Left).constraintEqualTo(anchor(doomed, A::Right)));
    // The returned pointer is dropped, yet the constraint still takes part in the layout below:
    // being installed is enough to keep it alive.
    on(anchor(doomed, A::Left).constraintEqualTo(anchor(&window, A::Left), 5));
    layoutSubtreeIfNeeded(&window);
    // doomed starts at 5 and is 10 wide, so its right edge, and with it the left edge of kept, is
    // at 15.
    EXPECT_EQ(kept->x(), 15);
    delete doomed;
    EXPECT_FALSE(between->isActive());
    // Both constraints were held by the window, not by the deleted widget, and both name that
    // widget, so nothing may be left.
    EXPECT_TRUE(constraints(&window).isEmpty());
    // A second layout, and then the delivery of posted events, run over the tree after the
    // deletion, where a remaining reference to the dead widget would be used.
    layoutSubtreeIfNeeded(&window);
    settle();
}

TEST(LayoutConstraint, DescriptionNamesItemsAttributesAndPriority)
{
    QWidget window;
    window.setObjectName(u"window"_s);
    auto *label = new QWidget(&window);
    label->setObjectName(u"label"_s);
    // With two arguments the second is the constant, which is why the text below ends its equation
    // in + 8; the multiplier of 1 is not written out.
    const LayoutConstraintPtr constraint = anchor(label, A::Leading).constraintEqualTo(anchor(&window, A::Leading), 8);
    constraint->setPriority(999);
    constraint->setIdentifier(u"labelLeading"_s);
    EXPECT_EQ(constraint->description(), u"QWidget(label).leading == QWidget(window).leading + 8 @999 (labelLeading)"_s);
}

TEST(LayoutAnchor, RefusesToRelateDifferentKinds)
{
    QWidget a, b;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // A horizontal position cannot be tied to a vertical one, nor to a size, and a position cannot
    // equal a bare constant. Each refusal gives a null pointer, which callers must check before
    // activating it.
    EXPECT_EQ(anchor(&a, A::Left).constraintEqualTo(anchor(&b, A::Top)), nullptr);
    EXPECT_EQ(anchor(&a, A::Left).constraintEqualTo(anchor(&b, A::Width)), nullptr);
    EXPECT_EQ(anchor(&a, A::Top).constraintEqualToConstant(5), nullptr);
    qInstallMessageHandler(previous);
    // With three arguments the order is multiplier, then constant: half of b's width plus 3.
    const LayoutConstraintPtr proportional = anchor(&a, A::Width).constraintEqualTo(anchor(&b, A::Width), 0.5, 3);
    ASSERT_NE(proportional, nullptr);
    EXPECT_EQ(proportional->multiplier(), 0.5);
}

} // namespace
