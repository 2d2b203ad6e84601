/*
 * Checks a constraint solver that places Qt widgets. Each test builds a small widget tree, relates
 * edges and sizes through anchors, runs a layout pass and compares the resulting frames, size
 * limits or hook calls with figures that can be worked out by hand. Shown windows are laid out
 * through settle(); hidden ones through layoutSubtreeIfNeeded(), which finishes before it returns.
 * Natural sizes take part as priorities that constraints can outrank, while child views placed by
 * frame take part through their autoresizing masks.
 */
#include "LayoutTestSupport.h"

#include <Platform/UI/Layout/ConstraintLayout.h>
#include <Platform/UI/Layout/LayoutEngine.h>
#include <Platform/UI/Layout/LayoutGuide.h>

#include <gtest/gtest.h>

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <memory>

using namespace platform;
using namespace Qt::StringLiterals;
using namespace layouttest;
using A = LayoutAttribute;

namespace
{

/**
 * A window with two views in a row: A (natural 100 × 20, hugging vertically at 750) and B (natural 50 × 20,
 * hugging horizontally at 249 so it takes the spare width), 10 points from the window's edges and 8 points
 * apart.
 */
struct RowWindow
{
    // The window must come first: the initialisers of a and b use it as their parent. It owns
    // both, so the raw pointers are valid as long as this struct lives.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SizedWidget *a = constrained(new SizedWidget(QSize(100, 20), window.get()));
    SizedWidget *b = constrained(new SizedWidget(QSize(50, 20), window.get()));

    RowWindow()
    {
        setContentHuggingPriority(b, 249, Qt::Horizontal);
        // Above the 510 of a window drag, so the row fixes the window's height.
        setContentHuggingPriority(a, 750, Qt::Vertical);
        QWidget *w = window.get();
        on(anchor(a, A::Left).constraintEqualTo(anchor(w, A::Left), 10));
        on(anchor(a, A::Top).constraintEqualTo(anchor(w, A::Top), 10));
        // The third constraint added. ConstantChangesReSolveIncrementally fetches it by index 2,
        // so additions belong after it.
        on(anchor(b, A::Left).constraintEqualTo(anchor(a, A::Right), 8));
        // Written from the window's edge to the view's, so that the margin is a positive constant:
        // window.right = b.right + 10.
        on(anchor(w, A::Right).constraintEqualTo(anchor(b, A::Right), 10));
        on(anchor(b, A::Top).constraintEqualTo(anchor(a, A::Top)));
        on(anchor(w, A::Bottom).constraintEqualTo(anchor(a, A::Bottom), 10));
    }
};

// Follows the limits from the constraints to the window, then resizes the window within and beyond
// them.
TEST(ConstraintLayoutBridge, WindowResizesAndReportsItsSizeLimitsFromItsConstraints)
{
    RowWindow row;
    row.window->show();
    settle();

    // Across: 10 + 100 + 8 + 50 + 10 = 178. Down: 10 + 20 + 10 = 40.
    EXPECT_EQ(row.window->minimumSize(), QSize(178, 40));
    EXPECT_EQ(row.window->maximumHeight(), 40);
    // Nothing caps the width, because B gives way and stretches. The check asks only for a very
    // large limit, not for a particular one.
    EXPECT_GE(row.window->maximumWidth(), 100000);
    EXPECT_EQ(row.window->sizeHint(), QSize(178, 40));
    EXPECT_EQ(row.a->geometry(), QRect(10, 10, 100, 20));

    row.window->resize(400, 40);
    settle();
    EXPECT_EQ(row.a->geometry(), QRect(10, 10, 100, 20));
    // B starts at 10 + 100 + 8 = 118 and ends 10 before 400, which leaves 272. A keeps its 100
    // because B hugs its content less strongly.
    EXPECT_EQ(row.b->geometry(), QRect(118, 10, 272, 20));

    // Qt keeps the window within the limits the constraints set.
    row.window->resize(100, 300);
    settle();
    // Both requests are out of range: the width of 100 is raised to 178 and the height of 300 cut
    // to 40.
    EXPECT_EQ(row.window->size(), QSize(178, 40));
    EXPECT_EQ(row.b->geometry(), QRect(118, 10, 50, 20));
}

TEST(ConstraintLayoutBridge, ReLaysOutWhenAPlainWidgetsSizeHintChanges)
{
    RowWindow row;
    row.window->show();
    settle();
    // No constraint is touched here; the new size hint alone has to start another pass.
    row.a->setHint(QSize(160, 30));
    settle();
    // 10 + 160 + 8 + 50 + 10 = 238 across and 10 + 30 + 10 = 50 down.
    EXPECT_EQ(row.window->minimumSize(), QSize(238, 50));
    // The window may already be wider than its new minimum, so only the lower bound is certain.
    EXPECT_GE(row.window->width(), 238);
    EXPECT_EQ(row.a->geometry(), QRect(10, 10, 160, 30));
    EXPECT_EQ(row.b->geometry().left(), 178);
}

TEST(ConstraintLayoutBridge, ReLaysOutAfterInvalidateIntrinsicContentSize)
{
    QWidget window;
    auto *label = constrained(new RecordingView("label", nullptr, &window));
    label->setIntrinsic(QSizeF(80, 16));
    on(anchor(label, A::Leading).constraintEqualTo(anchor(&window, A::Leading), 20));
    on(anchor(label, A::Top).constraintEqualTo(anchor(&window, A::Top), 20));
    // An inequality, so a wider window leaves spare room after the label instead of stretching it.
    // The label therefore stays 80 wide whatever width the window is shown at.
    on(anchor(&window, A::Trailing).constraintGreaterThanOrEqualTo(anchor(label, A::Trailing), 20));
    on(anchor(&window, A::Bottom).constraintEqualTo(anchor(label, A::Bottom), 20));
    window.show();
    settle();
    EXPECT_EQ(label->geometry(), QRect(20, 20, 80, 16));
    EXPECT_EQ(window.minimumSize(), QSize(120, 56));

    // A fractional width rounds differently in two places. The label's right edge, 150.4, goes to
    // the nearest pixel and gives a width of 130, while the window's minimum, 20 + 130.4 + 20 =
    // 170.4, goes up to 171 so that the content still fits.
    label->setIntrinsic(QSizeF(130.4, 24));
    settle();
    EXPECT_EQ(label->geometry(), QRect(20, 20, 130, 24));
    EXPECT_EQ(window.minimumSize(), QSize(171, 64));
    EXPECT_GE(window.width(), 171);
}

// Constraints are gathered from the leaves upwards, so that a parent sees its children's
// constraints already made; frames are then handed out from the root downwards, as a child's place
// depends on its parent's.
TEST(ConstraintLayoutBridge, UpdateConstraintsRunSubviewsFirstThenLayoutFromTheTopDown)
{
    // Declared before the views, which keep a pointer to it, so it is destroyed after them.
    std::vector<std::string> log;
    auto *root = new RecordingView("root", &log);
    // Owns the root and, through Qt's parent links, the three views below it.
    std::unique_ptr<QWidget> window(root);
    auto *left = constrained(new RecordingView("left", &log, root));
    auto *inner = constrained(new RecordingView("inner", &log, left));
    auto *right = constrained(new RecordingView("right", &log, root));
    inner->setIntrinsic(QSizeF(30, 30));
    right->setIntrinsic(QSizeF(40, 30));
    // The constraints come from the views' own updateConstraints(), as views usually make them.
    left->setOnUpdate([&] {
        // updateConstraints() can run many times. Without this test each run would add the same
        // four constraints again.
        if (constraints(left).isEmpty()) {
            addConstraint(left, anchor(inner, A::Left).constraintEqualTo(anchor(left, A::Left), 5));
            addConstraint(left, anchor(inner, A::Top).constraintEqualTo(anchor(left, A::Top), 5));
            addConstraint(left, anchor(left, A::Right).constraintEqualTo(anchor(inner, A::Right), 5));
            addConstraint(left, anchor(left, A::Bottom).constraintEqualTo(anchor(inner, A::Bottom), 5));
        }
    });
    root->setOnUpdate([&] {
        // The same guard as in left. It also matters at the end of the test, where root's hook
        // runs a second time and must change nothing.
        if (constraints(root).isEmpty()) {
            addConstraint(root, anchor(left, A::Left).constraintEqualTo(anchor(root, A::Left)));
            addConstraint(root, anchor(left, A::Top).constraintEqualTo(anchor(root, A::Top)));
            addConstraint(root, anchor(right, A::Left).constraintEqualTo(anchor(left, A::Right), 10));
            addConstraint(root, anchor(right, A::Top).constraintEqualTo(anchor(root, A::Top)));
        }
    });
    root->resize(200, 100);
    // The window is never shown, so no event starts the pass; this call runs it on the spot.
    layoutSubtreeIfNeeded(root);

    const std::vector<std::string> updates(log.begin(), log.begin() + 4);
    // Children come before their parent, and siblings in the order they were created: inner
    // belongs to left, so it precedes left, and right follows.
    EXPECT_EQ(updates, (std::vector<std::string> {"update:inner", "update:left", "update:right", "update:root"}));
    auto position = [&](const std::string &entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
    // position() returns the log's size for an entry that is not there. This makes sure root was
    // laid out at all before its place is compared.
    ASSERT_LT(position("layout:root"), std::ptrdiff_t(log.size()));
    EXPECT_LT(position("update:root"), position("layout:root"));
    EXPECT_LT(position("layout:root"), position("layout:left"));
    EXPECT_LT(position("layout:left"), position("layout:inner"));
    // left wraps inner with 5 on each side: 5 + 30 + 5 = 40. right then starts at 40 + 10 = 50.
    EXPECT_EQ(left->geometry(), QRect(0, 0, 40, 40));
    EXPECT_EQ(inner->geometry(), QRect(5, 5, 30, 30));
    EXPECT_EQ(right->geometry(), QRect(50, 0, 40, 30));

    // Nothing changed: a second pass calls neither hook again.
    log.clear();
    layoutSubtreeIfNeeded(root);
    EXPECT_TRUE(log.empty());
    // Marks root alone. Its children's hooks stay silent, and since root's hook adds nothing this
    // time, no frame changes and no layout entry follows.
    root->setNeedsUpdateConstraints();
    layoutSubtreeIfNeeded(root);
    EXPECT_EQ(log, (std::vector<std::string> {"update:root"}));
}

TEST(ConstraintLayoutBridge, UnsatisfiableRequiredConstraintIsLoggedAndBrokenWithoutCrash)
{
    QWidget window;
    window.resize(300, 100);
    // Negative sizes mean no natural size, so the box is held by the constraints alone.
    auto *box = constrained(new SizedWidget(QSize(-1, -1), &window));
    on(anchor(box, A::Left).constraintEqualTo(anchor(&window, A::Left)));
    on(anchor(box, A::Top).constraintEqualTo(anchor(&window, A::Top)));
    on(anchor(box, A::Height).constraintEqualToConstant(10));
    const LayoutConstraintPtr first = on(anchor(box, A::Width).constraintEqualToConstant(100));
    // Required like the one before it, so the two widths cannot both hold. The one added later is
    // given up.
    const LayoutConstraintPtr conflicting = on(anchor(box, A::Width).constraintEqualToConstant(200));

    // qInstallMessageHandler() takes a plain function pointer, so the lambda can capture nothing
    // and reaches the list only because it is static. It keeps its content between runs of the
    // test, hence the clear().
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) { messages.append(message); });
    layoutSubtreeIfNeeded(&window);
    // The handler is global. It is put back before the checks, as a failed ASSERT would leave the
    // function early.
    qInstallMessageHandler(previous);

    EXPECT_EQ(box->geometry(), QRect(0, 0, 100, 10));
    const QList<LayoutConstraintPtr> broken = LayoutEngine::of(&window)->brokenConstraints();
    // An ASSERT, because first() below needs a list that is not empty.
    ASSERT_EQ(broken.size(), 1);
    EXPECT_EQ(broken.first(), conflicting);
    // The conflict is reported once, not once for every constraint involved.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(u"Will attempt to recover by breaking constraint"_s)) << messages.first().toStdString();

    // Once the conflict goes, the broken constraint takes effect.
    first->setActive(false);
    layoutSubtreeIfNeeded(&window);
    EXPECT_EQ(box->width(), 200);
    EXPECT_TRUE(LayoutEngine::of(&window)->brokenConstraints().isEmpty());
}

TEST(ConstraintLayoutBridge, ConstantChangesReSolveIncrementally)
{
    RowWindow row;
    row.window->show();
    settle();
    const LayoutConstraintPtr gap = constraints(row.window.get()).at(2); // b.left = a.right + 8
    // Guards the index above: if the order in RowWindow changes, this stops the test before it
    // alters the wrong constraint.
    ASSERT_EQ(gap->constant(), 8);
    gap->setConstant(30);
    settle();
    // 10 + 100 + 30 = 140; with B's 50 and the margin of 10 the window's minimum becomes 200.
    EXPECT_EQ(row.b->geometry().left(), 140);
    EXPECT_EQ(row.window->minimumWidth(), 200);
    // At 500 the gap is a wish and no longer a requirement. Nothing pulls against it, so it is
    // still met in full.
    gap->setPriority(500);
    settle();
    EXPECT_EQ(row.b->geometry().left(), 140);
}

TEST(ConstraintLayoutBridge, FixedHeightAt999WinsOverTheContentAndLimitsTheWindow)
{
    QWidget window;
    auto *content = constrained(new SizedWidget(QSize(200, 60), &window));
    on(anchor(content, A::Left).constraintEqualTo(anchor(&window, A::Left)));
    on(anchor(content, A::Top).constraintEqualTo(anchor(&window, A::Top)));
    on(anchor(&window, A::Right).constraintEqualTo(anchor(content, A::Right)));
    on(anchor(&window, A::Bottom).constraintEqualTo(anchor(content, A::Bottom)));
    // Built inactive so that the priority is set first; the constraint then enters the solver at
    // 999 and not as a required one.
    LayoutConstraintPtr height = anchor(content, A::Height).constraintEqualToConstant(45);
    height->setPriority(999);
    height->setActive(true);
    window.show();
    settle();
    // 999 outranks the compression resistance of 750 that defends the natural 60. The window's
    // edges are tied to the content's, so its height is fixed at 45 as well.
    EXPECT_EQ(window.minimumHeight(), 45);
    EXPECT_EQ(window.maximumHeight(), 45);
    EXPECT_EQ(content->height(), 45);
    // Without it, compression resistance (750) keeps the natural height and hugging (250) lets it grow.
    height->setActive(false);
    settle();
    EXPECT_EQ(window.minimumHeight(), 60);
    // Hugging at 250 is weaker than the 510 of a window drag, so the user can make the window
    // taller and no upper limit is reported.
    EXPECT_GE(window.maximumHeight(), 100000);
}

TEST(ConstraintLayoutBridge, ConstraintsRelateViewsInDifferentContainersOfOneWindow)
{
    // Two rows, each a container with a label: the labels' trailing edges line up across the rows.
    QWidget window;
    window.resize(300, 100);
    auto *row1 = constrained(new QWidget(&window));
    auto *row2 = constrained(new QWidget(&window));
    auto *short1 = constrained(new SizedWidget(QSize(40, 20), row1));
    auto *long2 = constrained(new SizedWidget(QSize(90, 20), row2));
    for (QWidget *row : {row1, row2}) {
        on(anchor(row, A::Left).constraintEqualTo(anchor(&window, A::Left)));
        on(anchor(row, A::Right).constraintEqualTo(anchor(&window, A::Right)));
        on(anchor(row, A::Height).constraintEqualToConstant(30));
    }
    on(anchor(row1, A::Top).constraintEqualTo(anchor(&window, A::Top)));
    on(anchor(row2, A::Top).constraintEqualTo(anchor(row1, A::Bottom)));
    for (QWidget *label : std::initializer_list<QWidget *> {short1, long2}) {
        on(anchor(label, A::Top).constraintEqualTo(anchor(label->parentWidget(), A::Top), 5));
        on(anchor(label, A::Leading).constraintGreaterThanOrEqualTo(anchor(label->parentWidget(), A::Leading), 10));
    }
    // The labels have different parents, so the constraint is kept by their nearest common
    // ancestor, here the window.
    const LayoutConstraintPtr aligned = on(anchor(short1, A::Trailing).constraintEqualTo(anchor(long2, A::Trailing)));
    EXPECT_EQ(aligned->installedView(), &window);
    layoutSubtreeIfNeeded(&window);
    // Frames are relative to the row. The longer label sits at its least inset, 10, and ends at
    // 100; the shorter one must end there too and so starts at 60.
    EXPECT_EQ(long2->geometry(), QRect(10, 5, 90, 20));
    // Mapped to the window first, because x values in two different rows are not comparable as
    // they stand.
    EXPECT_EQ(short1->mapTo(&window, QPoint(short1->width(), 0)).x(), long2->mapTo(&window, QPoint(long2->width(), 0)).x());
    EXPECT_EQ(row2->geometry(), QRect(0, 30, 300, 30));
}

TEST(ConstraintLayoutBridge, ConstraintContainerInsideAQtLayoutReportsItsLimitsToIt)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    // The vertical box places this container; constraints rule only what is inside it. The two
    // systems meet in the container's size limits.
    auto *container = new QWidget;
    column->addWidget(container);
    auto *field = constrained(new SizedWidget(QSize(120, 24), container));
    on(anchor(field, A::Left).constraintEqualTo(anchor(container, A::Left), 12));
    on(anchor(field, A::Top).constraintEqualTo(anchor(container, A::Top), 6));
    on(anchor(container, A::Right).constraintEqualTo(anchor(field, A::Right), 12));
    on(anchor(container, A::Bottom).constraintEqualTo(anchor(field, A::Bottom), 6));
    window.show();
    settle();
    // Nobody installs this layout by hand: adding constraints to the container gave it one,
    // through which the outer layout learns the limits.
    EXPECT_NE(dynamic_cast<ConstraintLayout *>(container->layout()), nullptr);
    // 12 + 120 + 12 = 144 and 6 + 24 + 6 = 36.
    EXPECT_EQ(container->minimumSize(), QSize(144, 36));
    EXPECT_GE(window.minimumWidth(), 144);
    window.resize(400, 36);
    settle();
    EXPECT_EQ(container->width(), 400);
    // The field takes what the margins leave: 400 - 24 = 376 by 36 - 12 = 24.
    EXPECT_EQ(field->geometry(), QRect(12, 6, 376, 24));
}

TEST(ConstraintLayoutBridge, LayoutGuideSpacesTwoViews)
{
    QWidget window;
    window.resize(300, 50);
    auto *left = constrained(new SizedWidget(QSize(50, 20), &window));
    auto *right = constrained(new SizedWidget(QSize(50, 20), &window));
    // A guide is a rectangle that takes part in constraints without being a widget. It has no
    // natural size, so it gives way before the views do.
    auto *gap = new LayoutGuide;
    addLayoutGuide(&window, gap);
    EXPECT_EQ(gap->owningView(), &window);
    on(anchor(left, A::Left).constraintEqualTo(anchor(&window, A::Left)));
    on(anchor(gap, A::Left).constraintEqualTo(anchor(left, A::Right)));
    on(anchor(right, A::Left).constraintEqualTo(anchor(gap, A::Right)));
    on(anchor(&window, A::Right).constraintEqualTo(anchor(right, A::Right)));
    on(anchor(gap, A::Top).constraintEqualTo(anchor(&window, A::Top)));
    on(anchor(gap, A::Height).constraintEqualToConstant(4));
    for (QWidget *view : std::initializer_list<QWidget *> {left, right})
        on(anchor(view, A::Top).constraintEqualTo(anchor(&window, A::Top)));
    layoutSubtreeIfNeeded(&window);
    // The views keep their 50 each and the guide takes the rest, 300 - 100 = 200.
    EXPECT_EQ(gap->frame(), QRectF(50, 0, 200, 4));
    EXPECT_EQ(right->geometry(), QRect(250, 0, 50, 20));
}

TEST(ConstraintLayoutBridge, LeadingAndTrailingFollowTheLayoutDirection)
{
    // The same constant of 10 is measured inwards from the leading edge in both directions. From
    // right to left the view ends at 190, so it starts at 200 - 10 - 50 = 140.
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget window;
        window.setLayoutDirection(direction);
        window.resize(200, 40);
        auto *view = constrained(new SizedWidget(QSize(50, 20), &window));
        on(anchor(view, A::Leading).constraintEqualTo(anchor(&window, A::Leading), 10));
        on(anchor(view, A::Top).constraintEqualTo(anchor(&window, A::Top)));
        layoutSubtreeIfNeeded(&window);
        EXPECT_EQ(view->x(), direction == Qt::LeftToRight ? 10 : 140) << direction;
    }
}

TEST(ConstraintLayoutBridge, AlignmentRectInsetsWidenTheFrameAroundWhatConstraintsPlace)
{
    QWidget window;
    window.resize(200, 100);
    auto *view = constrained(new RecordingView("inset", nullptr, &window));
    // The margins are left, top, right and bottom. Constraints place the rectangle without them,
    // (10, 10, 40, 20), and the frame is that rectangle grown outwards: x 10 - 2, y 10 - 3, width
    // 40 + 2 + 4 and height 20 + 3 + 5.
    view->setInsets(QMarginsF(2, 3, 4, 5));
    view->setIntrinsic(QSizeF(40, 20));
    on(anchor(view, A::Left).constraintEqualTo(anchor(&window, A::Left), 10));
    on(anchor(view, A::Top).constraintEqualTo(anchor(&window, A::Top), 10));
    layoutSubtreeIfNeeded(&window);
    EXPECT_EQ(view->geometry(), QRect(8, 7, 46, 28));
}

TEST(ConstraintLayoutBridge, TranslatedFrameAndMaskBecomeConstraintsSiblingsCanUse)
{
    // A view placed by frame with a flexible width, and a sibling held 5 points to its right.
    QWidget window;
    window.resize(200, 100);
    // Not passed through constrained(), so its frame and mask are turned into constraints that the
    // follower can refer to.
    auto *framed = new SizedWidget(QSize(-1, -1), &window);
    framed->setGeometry(10, 10, 80, 20);
    setAutoresizingMask(framed, AutoresizingOption::FlexibleWidth);
    auto *follower = constrained(new SizedWidget(QSize(30, 20), &window));
    on(anchor(follower, A::Left).constraintEqualTo(anchor(framed, A::Right), 5));
    on(anchor(follower, A::Top).constraintEqualTo(anchor(framed, A::Top)));
    layoutSubtreeIfNeeded(&window);
    EXPECT_EQ(framed->geometry(), QRect(10, 10, 80, 20));
    // 10 + 80 + 5 = 95.
    EXPECT_EQ(follower->geometry(), QRect(95, 10, 30, 20));

    window.resize(300, 100);
    layoutSubtreeIfNeeded(&window);
    // The window grew by 100 and only the width is flexible, so it takes all of it: 80 becomes
    // 180, and the follower moves to 195.
    EXPECT_EQ(framed->geometry(), QRect(10, 10, 180, 20));
    EXPECT_EQ(follower->geometry(), QRect(195, 10, 30, 20));

    // Placing the view by hand makes its new frame the one the mask works from.
    framed->setGeometry(20, 40, 50, 20);
    layoutSubtreeIfNeeded(&window);
    // 20 + 50 + 5 = 75. The window has not changed size since, so the new frame is kept as it was
    // set.
    EXPECT_EQ(follower->geometry(), QRect(75, 40, 30, 20));
}

/** A Qt control that takes part through the hooks: it makes its own width constraint on first update. */
class HookedLineEdit : public QLineEdit, public LayoutHooks
{
public:
    explicit HookedLineEdit(QWidget *parent)
        : QLineEdit(parent)
    {
    }
    // Counts every call but makes the constraint only on the first, so a repeated update does not
    // pile up copies.
    void updateConstraints() override
    {
        ++updates;
        if (!width) {
            width = anchor(this, A::Width).constraintGreaterThanOrEqualToConstant(150);
            addConstraint(this, width);
        }
    }
    int updates = 0;
    LayoutConstraintPtr width;
};

TEST(ConstraintLayoutBridge, QtControlsTakePartThroughTheHooks)
{
    QWidget window;
    window.resize(400, 100);
    auto *field = constrained(new HookedLineEdit(&window));
    // A Qt control has no intrinsic size of its own to declare; its size hint serves instead.
    EXPECT_EQ(intrinsicContentSize(field), QSizeF(field->sizeHint()));
    EXPECT_TRUE(needsUpdateConstraints(field));
    on(anchor(field, A::Left).constraintEqualTo(anchor(&window, A::Left), 10));
    on(anchor(field, A::Top).constraintEqualTo(anchor(&window, A::Top), 10));
    layoutSubtreeIfNeeded(&window);
    EXPECT_EQ(field->updates, 1);
    EXPECT_FALSE(needsUpdateConstraints(field));
    // The constraint is a lower bound: a hint wider than 150 wins, a narrower one is widened to
    // 150.
    EXPECT_EQ(field->geometry(), QRect(10, 10, std::max(150, field->sizeHint().width()), field->sizeHint().height()));
    // Its QLayout is untouched: layout never gives a control a layout of its own.
    EXPECT_EQ(field->QWidget::layout(), nullptr);
    setNeedsUpdateConstraints(field);
    layoutSubtreeIfNeeded(&window);
    EXPECT_EQ(field->updates, 2);
}

TEST(ConstraintLayoutBridge, ViewSizeHintIsItsIntrinsicSizeWithInsets)
{
    RecordingView view("hint", nullptr);
    // Without an intrinsic size the hint is (-1, -1), Qt's way of saying that there is none.
    EXPECT_EQ(view.sizeHint(), QSize(-1, -1));
    view.setIntrinsic(QSizeF(40.2, 20));
    view.setInsets(QMarginsF(1, 2, 3, 4));
    // 40.2 + 1 + 3 = 44.2 goes up to 45, so that the content is not cut; 20 + 2 + 4 = 26.
    EXPECT_EQ(view.sizeHint(), QSize(45, 26));
}

struct MaskCase
{
    const char *name;
    AutoresizingMask mask;
    QRect expected; // of a view at (10, 20, 50, 30) after its 200 × 100 superview becomes 300 × 160
};

class AutoresizingMasks : public ::testing::TestWithParam<MaskCase>
{
};

// No constraints are involved: the superview's own resizing has to move the child by its mask.
TEST_P(AutoresizingMasks, ActWhenThePlainSuperviewResizes)
{
    QWidget superview;
    superview.resize(200, 100);
    auto *view = new QWidget(&superview);
    view->setGeometry(10, 20, 50, 30);
    setAutoresizingMask(view, GetParam().mask);
    // Qt holds back a hidden widget's resize events until it is shown, so the superview has to be
    // visible for each resize to act at once.
    superview.show();
    superview.resize(300, 160);
    EXPECT_EQ(view->geometry(), GetParam().expected);
    // Back to the old size: no drift from rounding.
    superview.resize(201, 101);
    // In the step before, one extra point shared by two flexible parts gave each a half, which has
    // to be rounded. Returning to the exact frame shows that a resize does not build on the
    // rounded result of the last one.
    superview.resize(200, 100);
    EXPECT_EQ(view->geometry(), QRect(10, 20, 50, 30));
}

// The superview gains 100 across and 60 down. A single flexible part takes the whole change: the
// left margin goes from 10 to 110, the height from 30 to 90. A flexible right or bottom margin
// leaves the frame alone, just as no flexible part does.
INSTANTIATE_TEST_SUITE_P(NamedBits, AutoresizingMasks,
    ::testing::Values(MaskCase {"None", AutoresizingOption::None, QRect(10, 20, 50, 30)},
        MaskCase {"FlexibleLeftMargin", AutoresizingOption::FlexibleLeftMargin, QRect(110, 20, 50, 30)},
        MaskCase {"FlexibleWidth", AutoresizingOption::FlexibleWidth, QRect(10, 20, 150, 30)},
        MaskCase {"FlexibleRightMargin", AutoresizingOption::FlexibleRightMargin, QRect(10, 20, 50, 30)},
        MaskCase {"FlexibleTopMargin", AutoresizingOption::FlexibleTopMargin, QRect(10, 80, 50, 30)},
        MaskCase {"FlexibleHeight", AutoresizingOption::FlexibleHeight, QRect(10, 20, 50, 90)},
        MaskCase {"FlexibleBottomMargin", AutoresizingOption::FlexibleBottomMargin, QRect(10, 20, 50, 30)},
        MaskCase {"WidthAndHeight", AutoresizingOption::FlexibleWidth | AutoresizingOption::FlexibleHeight, QRect(10, 20, 150, 90)},
        // Two flexible parts share the change evenly: 50 each horizontally, 30 each vertically.
        MaskCase {"LeftMarginAndWidth", AutoresizingOption::FlexibleLeftMargin | AutoresizingOption::FlexibleWidth, QRect(60, 20, 100, 30)},
        MaskCase {"TopAndBottomMargins", AutoresizingOption::FlexibleTopMargin | AutoresizingOption::FlexibleBottomMargin, QRect(10, 50, 50, 30)}),
    [](const ::testing::TestParamInfo<MaskCase> &info) { return std::string(info.param.name); });

} // namespace
