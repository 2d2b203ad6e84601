// Collapsible and palette boxes, split views with their panes, the image-and-text cell and the font sample.

#include <KTUIKit/Views/KTCollapsibleBox.h>
#include <KTUIKit/Views/KTFontSelectionSampleView.h>
#include <KTUIKit/Views/KTImageTextCell.h>
#include <KTUIKit/Views/KTLabeledFormStackView.h>
#include <KTUIKit/Views/KTPaletteDisclosureBox.h>
#include <KTUIKit/Views/KTSplitSubview.h>
#include <KTUIKit/Views/KTSplitView.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Animation/AnimationTiming.h>
#include <Platform/UI/Controllers/ViewController.h>
#include <Platform/UI/Layout/LayoutConstraint.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <locale.h>

using namespace Qt::StringLiterals;

namespace
{

// --- Collapsible boxes ---------------------------------------------------------------------------------

// Counts the box's two notifications.
struct BoxNotes
{
    // Listens for notes posted by this one box only. The handlers keep this object's address, so
    // it must stay where it was made; a copy would not receive the counts.
    explicit BoxNotes(const QWidget *box)
    {
        auto &centre = platform::NotificationCenter::defaultCenter();
        m_tokens.push_back(centre.addObserver(kKTCollapsibleBoxDidCollapseNote, box, [this](const auto &) { ++collapsed; }));
        m_tokens.push_back(centre.addObserver(kKTCollapsibleBoxDidExpandNote, box, [this](const auto &) { ++expanded; }));
    }
    int collapsed = 0;
    int expanded = 0;

private:
    std::vector<platform::ObserverToken> m_tokens;
};

class CollapsibleBoxFixture : public ::testing::Test
{
protected:
    // With animations finishing at once, frames and notes can be checked as soon as setIsCollapsed
    // returns. The box spans y 10 to 160; one neighbour sits beside its top and another lies below
    // it at y 200, so the tests can tell which views move.
    CollapsibleBoxFixture()
    {
        platform::setAnimationsFinishImmediately(true);
        window.resize(300, 400);
        box = new KTCollapsibleBox(&window);
        box->setTitle(u"Details"_s);
        box->setGeometry(10, 10, 200, 150);
        content = new QWidget;
        box->setContentView(content);
        above = new QWidget(&window);
        above->setGeometry(220, 10, 50, 20);
        below = new QWidget(&window);
        below->setGeometry(10, 200, 100, 30);
    }
    // The animation switch is global to the process and would otherwise carry over into the tests
    // that wait for real animations.
    ~CollapsibleBoxFixture() override { platform::setAnimationsFinishImmediately(false); }

    QWidget window;
    KTCollapsibleBox *box;
    QWidget *content;
    QWidget *above;
    QWidget *below;
};

// Collapsing leaves the title's height and pulls the view below up by the rest. With a title 20
// high, the box would shrink by 130 and the view would go from y 200 to y 70. The content is taken
// out but kept by the box, so expanding can put back the same widget.
TEST_F(CollapsibleBoxFixture, CollapsingAndExpandingRestoreTheBoxAndPostOnceEach)
{
    BoxNotes notes(box);
    box->setIsCollapsed(false);
    EXPECT_EQ(notes.expanded, 0) << "the current state again posts nothing";
    // Measured before collapsing, because it is the height the collapsed box is expected to have.
    const int title = int(box->titleRect().height());
    box->setIsCollapsed(true);
    EXPECT_TRUE(box->isCollapsed());
    EXPECT_EQ(box->geometry(), QRect(10, 10, 200, title)) << "the top edge stays";
    EXPECT_EQ(box->collapsedHeightDifference(), 150 - title);
    EXPECT_EQ(below->geometry(), QRect(10, 200 - (150 - title), 100, 30));
    EXPECT_EQ(above->geometry(), QRect(220, 10, 50, 20)) << "views beside the box's top half stay";
    EXPECT_EQ(box->contentView(), nullptr);
    EXPECT_EQ(box->savedContentView(), content);
    EXPECT_EQ(notes.collapsed, 1);
    // Asking for the current state again must not post a second note.
    box->setIsCollapsed(true);
    EXPECT_EQ(notes.collapsed, 1);
    box->setIsCollapsed(false);
    EXPECT_EQ(box->geometry(), QRect(10, 10, 200, 150));
    EXPECT_EQ(below->geometry(), QRect(10, 200, 100, 30));
    EXPECT_EQ(box->contentView(), content);
    EXPECT_EQ(box->savedContentView(), nullptr);
    // The window is never shown, so visibility proves nothing; isHidden tells whether the content
    // was left explicitly hidden.
    EXPECT_FALSE(content->isHidden());
    EXPECT_EQ(notes.expanded, 1);
}

// The box's own resizing and the moving of its neighbours are separate switches.
struct MovementCase
{
    const char *name;
    bool resizesSelf;
    bool adjustsPeers;
};

class CollapsibleBoxMovement : public CollapsibleBoxFixture, public ::testing::WithParamInterface<MovementCase>
{
};

// Each comparison says that a frame changes exactly when its switch is on: the box keeps its
// height of 150 without resizesSelf, and the lower view stays at y 200 without adjustsPeers. The
// content is removed and the note posted in all four combinations.
TEST_P(CollapsibleBoxMovement, OnlyTheChosenFramesChangeButTheContentAlwaysGoes)
{
    const MovementCase &c = GetParam();
    box->setResizesSelf(c.resizesSelf);
    box->setAdjustsPeerViewLocations(c.adjustsPeers);
    BoxNotes notes(box);
    box->setIsCollapsed(true);
    EXPECT_EQ(box->height() == 150, !c.resizesSelf);
    EXPECT_EQ(below->y() == 200, !c.adjustsPeers);
    EXPECT_EQ(box->contentView(), nullptr);
    EXPECT_EQ(notes.collapsed, 1);
}

INSTANTIATE_TEST_SUITE_P(KTCollapsibleBox, CollapsibleBoxMovement,
    ::testing::Values(MovementCase {"Both", true, true}, MovementCase {"SelfOnly", true, false}, MovementCase {"PeersOnly", false, true},
        MovementCase {"Neither", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CollapsibleBoxFixture, TheTriangleTogglesUntilCollapsingIsTurnedOff)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Taken while the box is expanded and used again after collapsing is turned off, to click
    // where the triangle used to be.
    const QPoint triangle = box->rectangleForDisclosureButton().center().toPoint();
    EXPECT_EQ(box->rectangleForTitleText().x(), box->titleRect().x() + kDisclosureButtonWidth);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(150, 80));
    EXPECT_FALSE(box->isCollapsed()) << "a click elsewhere does nothing";
    QTest::mouseClick(box, Qt::LeftButton, {}, triangle);
    EXPECT_TRUE(box->isCollapsed());
    // The box is collapsed at this point. Staying so without a triangle would leave the user no
    // way to open it, hence the expansion.
    box->setAllowsCollapsing(false);
    EXPECT_FALSE(box->isCollapsed()) << "turning collapsing off expands first";
    EXPECT_EQ(box->height(), 150);
    QTest::mouseClick(box, Qt::LeftButton, {}, triangle);
    EXPECT_FALSE(box->isCollapsed());
    // With no triangle to make room for, the title text gets the whole title rectangle.
    EXPECT_EQ(box->rectangleForTitleText(), box->titleRect());
}

// Text height and padding are each rounded to whole device pixels, in that order. For a text
// height of 18.6 at scale 1, the text becomes 19, each padding is 4.75 rounded to 5, and the area
// is 29. At scale 2 the text becomes 18.5, each padding 4.5, and the area 27.5.
TEST(KTCollapsibleBox, TitleAreaHeightIsTheTextHeightPaddedByAQuarterAboveAndBelow)
{
    KTCollapsibleBox box;
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(16);
    box.setTitleFont(font);
    const QFontMetricsF metrics(font);
    const double scale = box.devicePixelRatioF();
    const double text = std::round((metrics.ascent() + metrics.descent()) * scale) / scale;
    EXPECT_DOUBLE_EQ(box.titleAreaHeight(), text + 2 * (std::round(0.25 * text * scale) / scale));
}

TEST(KTPaletteDisclosureBox, DrawsItsTitleFontButLaysOutForOneAndAHalfTimesIt)
{
    KTPaletteDisclosureBox box;
    QFont ten(u"DejaVu Sans"_s);
    ten.setPointSizeF(10);
    box.setTitleFont(ten);
    EXPECT_DOUBLE_EQ(box.titleFont().pointSizeF(), 10);
    QFont fifteen = ten;
    fifteen.setPointSizeF(15);
    // The qualified call asks the base box for its title rectangle, which is sized for the
    // 15-point font, while titleFont() still reports the 10 points that were set.
    EXPECT_EQ(box.platform::Box::titleRect().height(), std::ceil(QFontMetricsF(fifteen).height()));
    EXPECT_EQ(box.alignmentRectInsets(), QMarginsF());
}

// The expected rectangles all follow from where the box put its content: the header is everything
// above the content's height, and the border lies one point outside the content on each side.
// Pixels of a rendered image then confirm what is painted there.
TEST(KTPaletteDisclosureBox, HeaderBandLighterBottomLineAndAnOutlineWithoutATop)
{
    KTPaletteDisclosureBox box;
    box.setTitle(u"Palette"_s);
    box.resize(200, 120);
    auto *content = new QWidget;
    box.setContentView(content);
    const QRect frame = content->geometry();
    // Leaves room for the header rows sampled below, which must not fall together with the line at
    // the header's bottom.
    ASSERT_GT(frame.y(), 10);
    EXPECT_EQ(box.titleAreaRect(), QRectF(0, 0, 200, 120 - frame.height()));
    EXPECT_EQ(box.borderRect(), QRectF(frame).adjusted(-1, -1, 1, 1));
    // The grab counts device pixels; the lines are one device pixel wide, lying just inside their rectangles.
    const QImage image = box.grab().toImage();
    const double scale = image.devicePixelRatio();
    // Both helpers turn points into pixel indexes: this one gives the pixel that holds a position,
    // the next one the last pixel before an edge. At scale 1.5, the position 2 lands in pixel 3,
    // and the edge 25 is at 37.5, so pixel 37 is the last one before it.
    const auto from = [scale](double points) { return int(std::floor(points * scale)); };
    const auto justBefore = [scale](double edge) { return int(std::ceil(edge * scale)) - 1; };
    const QColor dark(64, 64, 64);
    const int lineRow = justBefore(box.titleAreaRect().bottom());
    EXPECT_EQ(image.pixelColor(from(150), from(2)), dark) << "dark header";
    EXPECT_EQ(image.pixelColor(from(150), lineRow), QColor(128, 128, 128)) << "a lighter line at its bottom";
    EXPECT_EQ(image.pixelColor(from(150), lineRow - 1), dark) << "one device pixel high";
    // Grown to whole points, so the samples are taken along the edges of that aligned rectangle.
    const QRectF border = box.borderRect().toAlignedRect();
    const QColor outline(170, 170, 170);
    EXPECT_EQ(image.pixelColor(from(border.left()), from(border.center().y())), outline) << "left side";
    EXPECT_EQ(image.pixelColor(from(border.center().x()), justBefore(border.bottom())), outline) << "bottom side";
    EXPECT_EQ(image.pixelColor(justBefore(border.right()), from(border.center().y())), outline) << "right side";
    EXPECT_NE(image.pixelColor(justBefore(border.right()) - 1, from(border.center().y())), outline) << "one device pixel wide";
    EXPECT_NE(image.pixelColor(from(border.center().x()), from(border.top())), outline) << "no top side";
}

// --- Split views ---------------------------------------------------------------------------------------

class Messages : public QObject, public KTSplitViewDelegate
{
public:
    // Every message is logged as one word, so a test can check the order of the messages as well
    // as their number.
    void ktSplitViewDidCollapseSubview(KTSplitView *, KTSplitSubview *) override { log.append(u"collapse"_s); }
    void ktSplitViewDidExpandSubview(KTSplitView *, KTSplitSubview *) override { log.append(u"expand"_s); }
    void ktSplitViewDidChangeUncollapsedExtentForSubview(KTSplitView *, KTSplitSubview *) override { log.append(u"extent"_s); }
    QStringList log;
};

// Two panes side by side in a view 724 wide: the first asks for 250 and the second takes what is
// left. The tests change something, call settle() and then read the frames.
class SplitFixture : public ::testing::Test
{
protected:
    SplitFixture()
    {
        split.resize(724, 300);
        first = new KTSplitSubview;
        first->resize(250, 300);
        second = new KTSplitSubview;
        split.addSubview(first);
        split.addSubview(second);
        split.setDelegate(&messages);
        split.show();
        // An ASSERT macro returns from its function and cannot be used in a constructor, so this
        // expectation records a failure without stopping.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&split));
        split.layoutSubtreeIfNeeded();
    }
    // Changes to panes and limits reach the frames in the next layout pass; this runs it now.
    void settle() { split.layoutSubtreeIfNeeded(); }
    // Presses, moves in two steps and releases at half the view's height. A drag from 250 to 50
    // passes through 150. The start must lie on the divider's current position, or no divider is
    // grabbed.
    void drag(int from, int to)
    {
        QTest::mousePress(&split, Qt::LeftButton, {}, QPoint(from, 150));
        QTest::mouseMove(&split, QPoint((from + to) / 2, 150));
        QTest::mouseMove(&split, QPoint(to, 150));
        QTest::mouseRelease(&split, Qt::LeftButton, {}, QPoint(to, 150));
        settle();
    }

    // Declared before the split view, so it is destroyed after it and the delegate pointer stays
    // valid for the view's whole life.
    Messages messages;
    KTSplitView split;
    KTSplitSubview *first;
    KTSplitSubview *second;
};

// The saved text is the number of panes followed by each extent with six decimals. Without
// dividers 250 and 474 fill the 724 points; a divider one point thick is taken from the second
// pane, which starts at 251 and keeps 473.
TEST_F(SplitFixture, MadeInCodeItIsVerticalWithoutDividersAndSavesItsExtents)
{
    EXPECT_TRUE(split.isVertical());
    EXPECT_EQ(split.dividerThickness(), 0);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 250, 300));
    EXPECT_EQ(second->geometry(), QRect(250, 0, 474, 300));
    EXPECT_EQ(split.stringWithSavedState(), u"2 250.000000 474.000000"_s);
    split.setDividerThickness(1);
    settle();
    EXPECT_EQ(second->geometry(), QRect(251, 0, 473, 300));
    EXPECT_EQ(split.stringWithSavedState(), u"2 250.000000 473.000000"_s);
}

// A saved text and the width the first pane must have after reading it.
struct RestoreCase
{
    const char *name;
    const char16_t *text;
    int firstExtent;
};

class SplitRestore : public SplitFixture, public ::testing::WithParamInterface<RestoreCase>
{
};

// The answer is false even for texts that take effect, so the width is the only proof. Whatever
// precedes the first space is skipped: "300" has no space and leaves the pane at 250, "2 wide"
// reads as 0 and closes the pane to nothing, and "2 120 9999" gives 120 without looking at the
// last number.
TEST_P(SplitRestore, ReadsOnlyTheFirstExtentAndAnswersNo)
{
    EXPECT_FALSE(split.setStateFromString(QString::fromUtf16(GetParam().text)));
    settle();
    EXPECT_EQ(first->width(), GetParam().firstExtent);
}

// Widget frames are whole points, so 300.1 (as a single-precision number, 300.1000061…) places the divider at 300.
INSTANTIATE_TEST_SUITE_P(KTSplitView, SplitRestore,
    ::testing::Values(RestoreCase {"TwoExtents", u"2 300.1 400", 300}, RestoreCase {"NoSpace", u"300", 250}, RestoreCase {"NotANumber", u"2 wide", 0},
        RestoreCase {"LaterExtentsIgnored", u"2 120 9999", 120}),
    [](const auto &info) { return std::string(info.param.name); });

/**
 * Runs \a body with a number format whose decimal separator is a comma (German, built into a private folder),
 * set for this thread only; answers false when no such format can be made here.
 */
bool withCommaDecimalNumbers(const std::function<void()> &body)
{
    // Holds the built format only for this call and is removed on return. Without a usable folder
    // or the localedef tool the answer is false and the body never runs.
    QTemporaryDir folder;
    if (!folder.isValid() || QStandardPaths::findExecutable(u"localedef"_s).isEmpty())
        return false;
    QProcess localedef;
    localedef.start(u"localedef"_s, {u"-i"_s, u"de_DE"_s, u"-f"_s, u"UTF-8"_s, folder.filePath(u"de_DE.UTF-8"_s)});
    // The exit code is not looked at, since localedef can report warnings that way and still write
    // its result; what counts is that the folder exists. Building may take a while, so up to a
    // minute is allowed.
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit || !QDir(folder.filePath(u"de_DE.UTF-8"_s)).exists())
        return false;
    const QByteArray previous = qgetenv("LOCPATH");
    // LOCPATH tells the C library where to look for the private format. Only newlocale needs it,
    // so the variable is put back directly after that call, whether it succeeded or not.
    qputenv("LOCPATH", QFile::encodeName(folder.path()));
    const locale_t german = ::newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t(nullptr));
    // A null value means the variable was not set at all, so it is removed again and not left
    // behind as an empty one.
    previous.isNull() ? qunsetenv("LOCPATH") : qputenv("LOCPATH", previous);
    if (!german)
        return false;
    // The former format is kept because it has to be current again before the German one is freed;
    // freeing a format still in use is undefined.
    const locale_t before = ::uselocale(german);
    // Shows that the switch really took effect. With a decimal comma "0,5" reads as 0.5; with a
    // decimal point reading stops at the comma and gives 0, and the body is skipped.
    const bool usesComma = std::strtof("0,5", nullptr) == 0.5f;
    if (usesComma)
        body();
    ::uselocale(before);
    ::freelocale(german);
    return usesComma;
}

// The text holds "1.25e2", which is 125. Reading by the thread's number format would stop at the
// point and set the width to 1.
TEST_F(SplitFixture, TheSavedStateReadsTheSameWhateverTheNumberFormat)
{
    const bool ran = withCommaDecimalNumbers([this] { EXPECT_FALSE(split.setStateFromString(u"2 1.25e2 400"_s)); });
    // Skipping keeps a machine without the German format from counting as a pass.
    if (!ran)
        GTEST_SKIP() << "no number format with a decimal comma can be made here (localedef and the de_DE source)";
    settle();
    EXPECT_EQ(first->width(), 125);
}

// The wrapping pane takes over the view's frame and the view moves to the pane's origin, so it
// does not shift on screen.
TEST(KTSplitView, APlainViewIsWrappedInAPaneOfItsFrame)
{
    KTSplitView split;
    auto *view = new QWidget;
    view->setGeometry(40, 50, 300, 200);
    split.addSubview(view);
    KTSplitSubview *pane = split.ktSplitSubviewAtIndex(0);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->geometry(), QRect(40, 50, 300, 200));
    EXPECT_EQ(view->parentWidget(), pane);
    EXPECT_EQ(view->pos(), QPoint(0, 0));
    EXPECT_FALSE(platform::translatesAutoresizingMaskIntoConstraints(pane));
    // The height of 260 differs from the view's original 200, so the later checks prove that the
    // view and its pane follow the split view and did not just keep their old size.
    split.resize(500, 260);
    split.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    split.layoutSubtreeIfNeeded();
    EXPECT_EQ(view->geometry(), QRect(QPoint(0, 0), pane->size())) << "pinned to the pane's edges";
    EXPECT_EQ(pane->height(), 260);
}

// Collapsing stores the width of 250, hides the pane and gives the second pane all 724 points;
// expanding brings the stored width back. The return value tells whether the request was carried
// out, so collapsing a second time answers false.
TEST_F(SplitFixture, CollapsingWithoutAnimationAndExpandingAgain)
{
    EXPECT_TRUE(first->collapseWithAnimation(false));
    EXPECT_EQ(first->uncollapsedExtent(), 250);
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(first->isCollapsed());
    // The pane is hidden at once, but the divider and the other pane only move with the next
    // layout.
    settle();
    EXPECT_EQ(split.positionOfDividerAtIndex(0), split.minPossiblePositionOfDividerAtIndex(0));
    EXPECT_EQ(second->geometry(), QRect(0, 0, 724, 300));
    EXPECT_FALSE(first->collapseWithAnimation(false)) << "already collapsed";
    EXPECT_TRUE(first->expandWithAnimation(false));
    settle();
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(first->width(), 250);
    EXPECT_EQ(messages.log, (QStringList {u"collapse"_s, u"expand"_s}));
    first->setVisible(true);
    EXPECT_EQ(messages.log.size(), 2) << "showing a shown pane sends nothing";
}

// The remembered extent and the limits a collapsed pane has when it is opened, with the width
// expected from them.
struct ExpandTargetCase
{
    const char *name;
    double uncollapsed;
    double minimum;
    double maximum;
    int expected;
};

class SplitExpandTarget : public SplitFixture, public ::testing::WithParamInterface<ExpandTargetCase>
{
};

// A remembered extent is used but never below the minimum: 80 with a minimum of 120 opens at 120.
// With nothing remembered and no minimum the pane opens at 200, or at its maximum when that is
// smaller, as 150 in the last row.
TEST_P(SplitExpandTarget, ExpandingChoosesTheRememberedExtentThenTheMinimumThenAtMost200)
{
    const ExpandTargetCase &c = GetParam();
    // Collapsing comes first because it stores the current width of 250 as the remembered extent,
    // which would overwrite the value set below.
    ASSERT_TRUE(first->collapseWithAnimation(false));
    first->setMinimumExtent(c.minimum, c.maximum);
    first->setUncollapsedExtent(c.uncollapsed);
    ASSERT_TRUE(first->expandWithAnimation(false));
    settle();
    EXPECT_EQ(first->width(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(KTSplitSubview, SplitExpandTarget,
    ::testing::Values(ExpandTargetCase {"Remembered", 180, 0, KTSplitSubview::NoMaximum, 180},
        ExpandTargetCase {"RememberedBelowTheMinimum", 80, 120, KTSplitSubview::NoMaximum, 120},
        ExpandTargetCase {"NothingRemembered", 0, 0, KTSplitSubview::NoMaximum, 200}, ExpandTargetCase {"SmallMaximum", 0, 0, 150, 150}),
    [](const auto &info) { return std::string(info.param.name); });

// With three panes a collapse request must be refused outright: the answer is false and the pane
// stays visible.
TEST(KTSplitSubview, OnlyTwoPaneSplitViewsCollapse)
{
    KTSplitView split;
    split.resize(600, 200);
    for (int i = 0; i < 3; ++i) {
        auto *pane = new KTSplitSubview;
        pane->resize(150, 200);
        split.addSubview(pane);
    }
    split.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    EXPECT_FALSE(split.ktSplitSubviewAtIndex(0)->collapse());
    EXPECT_FALSE(split.ktSplitSubviewAtIndex(0)->isHidden());
}

// Covers limits, dragging and collapsing together. The widths reached are 120 for a drag to 50 and
// 300 for a drag to 500. The limits must go while the pane is collapsed, since a minimum of 120
// would keep the second pane from getting the full 724, and return when it opens.
TEST_F(SplitFixture, DraggingRespectsTheLimitsAndTheEndOfTheDragIsRemembered)
{
    first->setMinimumExtent(120, 300);
    settle();
    // The divider has a thickness of 0 here and can still be grabbed where the two panes meet.
    drag(250, 50);
    EXPECT_EQ(first->width(), 120) << "the minimum holds against the drag";
    EXPECT_EQ(first->uncollapsedExtent(), 120);
    EXPECT_EQ(messages.log, (QStringList {u"extent"_s, u"extent"_s})) << "both panes were resized by the drag";
    // Starts at 120, where the first drag left the divider.
    drag(120, 500);
    EXPECT_EQ(first->width(), 300) << "the maximum too";
    ASSERT_NE(first->minimumExtentConstraint(), nullptr);
    ASSERT_TRUE(first->collapseWithAnimation(false));
    settle();
    EXPECT_EQ(first->minimumExtentConstraint(), nullptr) << "a collapsed pane drops its limits";
    EXPECT_EQ(second->width(), 724);
    ASSERT_TRUE(first->expandWithAnimation(false));
    settle();
    EXPECT_NE(first->minimumExtentConstraint(), nullptr);
    // The width comes from the end of the second drag, not from the 250 the pane began with.
    EXPECT_EQ(first->width(), 300);
}

// Uses a real animation, so a request made in between can be seen to fail. Opening is refused as
// well as closing, which keeps one animation from starting on top of another.
TEST_F(SplitFixture, AnAnimatedCollapseRefusesFurtherRequestsAndPutsTextViewsBackAtTheTop)
{
    auto *text = new QTextEdit(first);
    text->setGeometry(0, 0, 250, 100);
    QString lines;
    // Two hundred lines in a view 100 high make sure there is something to scroll.
    for (int i = 0; i < 200; ++i)
        lines += u"line %1\n"_s.arg(i);
    text->setPlainText(lines);
    text->show();
    text->verticalScrollBar()->setValue(10);
    // If the scroll position had not moved, finding 0 after the collapse would prove nothing.
    ASSERT_EQ(text->verticalScrollBar()->value(), 10);
    EXPECT_TRUE(first->collapse());
    EXPECT_TRUE(first->isAnimating());
    EXPECT_FALSE(first->collapse());
    EXPECT_FALSE(first->expand());
    // Runs the event loop while it waits, which the animation needs to advance; after five seconds
    // the test gives up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isAnimating(); }, 5000));
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(first->expand());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isAnimating(); }, 5000));
    settle();
    // Opening ends at the width from before the animated collapse, not at one of the widths passed
    // on the way.
    EXPECT_EQ(first->width(), 250);
}

// --- Image-and-text cell -------------------------------------------------------------------------------

KTNativeImage solidImage(QSize size, QColor color)
{
    // One pixel stands for one point here, so the cell's geometry can be compared with pixel
    // positions directly.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return KTNativeImage {image, QSizeF(size)};
}

// A frame for the cell, an image, and where the image, the text and the editor must start.
struct ImageCellCase
{
    const char *name;
    QSize image;
    QRectF frame;
    QRectF imageRect;
    double textX;
    double editorX;
};

class ImageTextCellGeometry : public ::testing::TestWithParam<ImageCellCase>
{
};

// Small case: in a frame at (10, 20) and 20 high, a 16 by 16 image starts 3 points in, at x 13,
// and is centred at y 20 + (20 - 16) / 2 = 22. Text starts at 10 + 4 + 16 = 30. Large case: 48 by
// 32 is scaled to a height of 18, which makes it 27 wide.
TEST_P(ImageTextCellGeometry, PlacesImageTextAndEditor)
{
    const ImageCellCase &c = GetParam();
    KTImageTextCell cell(u"Source"_s);
    cell.setImage(solidImage(c.image, Qt::red));
    QImage canvas(300, 60, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Drawn before the geometry is asked for, because drawing leaves the cell with the image at
    // its scaled size, and the checks below compare against that.
    cell.drawWithFrame(painter, c.frame, nullptr);
    painter.end();
    EXPECT_EQ(cell.image()->size, c.imageRect.size()) << "the image keeps the size it was drawn at";
    EXPECT_EQ(cell.imageRectForFrame(c.frame), c.imageRect);
    EXPECT_EQ(cell.textFrameForFrame(c.frame).x(), c.textX);
    EXPECT_EQ(cell.editingFrameForFrame(c.frame).x(), c.editorX);
    const QPoint inside = c.imageRect.center().toPoint();
    EXPECT_EQ(canvas.pixelColor(inside), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(int(c.frame.x()) + 1, inside.y()), QColor(Qt::white)) << "3 points in from the left";
    // The row just above the image must be untouched. For the scaled image that is row 0, as it
    // starts at y 1.
    EXPECT_EQ(canvas.pixelColor(inside.x(), int(c.imageRect.top()) - 1), QColor(Qt::white));
}

// The text begins after the image and 4 points of padding, while the editor begins after the image
// and the 3-point inset, so the editor starts one point further left than the drawn text.
INSTANTIATE_TEST_SUITE_P(KTImageTextCell, ImageTextCellGeometry,
    ::testing::Values(ImageCellCase {"SmallImageCentred", QSize(16, 16), QRectF(10, 20, 200, 20), QRectF(13, 22, 16, 16), 10 + 4 + 16, 10 + 16 + 3},
        ImageCellCase {"LargeImageScaledToTheRow", QSize(48, 32), QRectF(0, 0, 200, 20), QRectF(3, 1, 27, 18), 4 + 27, 27 + 3}),
    [](const auto &info) { return std::string(info.param.name); });

// The image spans x 13 to 29 and y 22 to 38 in a frame that starts at (10, 20). The samples at
// (11, 30), (20, 20) and (29, 39) therefore lie in the strip around it, which must be blue when
// the cell draws its background and stay white when it does not.
TEST(KTImageTextCell, TheImageStripTakesTheBackgroundWhenTheCellDrawsOne)
{
    const QRectF frame(10, 20, 200, 20);
    for (const bool drawsBackground : {false, true}) {
        SCOPED_TRACE(drawsBackground ? "draws its background" : "draws none");
        KTImageTextCell cell(u"Source"_s);
        cell.setImage(solidImage(QSize(16, 16), Qt::red));
        cell.setDrawsBackground(drawsBackground);
        cell.setBackgroundColor(platform::Color::fromQColor(Qt::blue));
        QImage canvas(300, 60, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        cell.drawWithFrame(painter, frame, nullptr);
        painter.end();
        const QColor expected = drawsBackground ? QColor(Qt::blue) : QColor(Qt::white);
        // Left of the image, above it, and in the padding between the image and the text.
        EXPECT_EQ(canvas.pixelColor(11, 30), expected);
        EXPECT_EQ(canvas.pixelColor(20, 20), expected);
        EXPECT_EQ(canvas.pixelColor(int(frame.x() + 4 + 16) - 1, 39), expected);
        EXPECT_EQ(canvas.pixelColor(20, 30), QColor(Qt::red)) << "the image";
    }
}

// A plain cell with the same text is the yardstick, so the text's own width cancels out. Without
// an image the cell is 3 wider; with a 16-point image it is 16 + 3 = 19 wider.
TEST(KTImageTextCell, WithoutAnImageItIsAPlainCellWidenedByTheInset)
{
    KTImageTextCell cell(u"Source"_s);
    EXPECT_EQ(cell.imageTextPadding(), 4.0);
    EXPECT_FALSE(cell.wraps());
    const QRectF frame(0, 0, 200, 20);
    EXPECT_EQ(cell.textFrameForFrame(frame), frame);
    EXPECT_EQ(cell.editingFrameForFrame(frame).x(), 3.0);
    KTVerticallyCenteredTextFieldCell plain(u"Source"_s);
    EXPECT_EQ(cell.cellSizeForBounds(frame).width(), plain.cellSizeForBounds(frame).width() + 3);
    cell.setImage(solidImage(QSize(16, 16), Qt::red));
    EXPECT_EQ(cell.cellSizeForBounds(frame).width(), plain.cellSizeForBounds(frame).width() + 19);
}

// --- Font sample ---------------------------------------------------------------------------------------

QFont dejaVu(double size)
{
    QFont font(u"DejaVu Sans"_s);
    font.setPointSizeF(size);
    return font;
}

// Display is capped at 200 points, but the number in the sample stays the real 288. Fitting into
// 300 by 40 shrinks the drawn font further, and the text must still end in 288.
TEST(KTFontSelectionSampleView, LargeFontsShowAt200PointsWithTheirRealSize)
{
    KTFontSelectionSampleView sample;
    sample.setFont(dejaVu(288));
    EXPECT_EQ(sample.displayFontSize(), 288);
    EXPECT_EQ(sample.displayFont().pointSizeF(), 200);
    EXPECT_EQ(sample.font().pointSizeF(), 288);
    const platform::AttributedString fitted = sample.previewStringForFont(sample.displayFont(), QSizeF(300, 40));
    EXPECT_TRUE(fitted.string.endsWith(u" 288"_s)) << fitted.string.toStdString();
    EXPECT_LT(fitted.fontAt(0)->pointSizeF(), 200);
    EXPECT_TRUE(sample.accessibilityValue().startsWith(KTFontSelectionSampleView::displayName(dejaVu(288))));
    EXPECT_EQ(sample.accessibleName(), u"Font Preview"_s);
}

TEST(KTFontSelectionSampleView, ShrinksAPointAtATimeToTheLargestThatFitsButNotBelowSeven)
{
    KTFontSelectionSampleView sample;
    sample.setFont(dejaVu(20));
    // The size of the sample drawn at 12 points but labelled 20, which is the text the fitting
    // produces. Measured with the label 12, the width could differ and the expected result would
    // no longer be exact.
    const QSizeF twelve = KTFontSelectionSampleView::stringSize(sample.intrinsicPreviewStringForFont(dejaVu(12), 20));
    const platform::AttributedString fitted = sample.previewStringForFont(dejaVu(20), twelve);
    EXPECT_EQ(fitted.fontAt(0)->pointSizeF(), 12);
    EXPECT_TRUE(fitted.string.endsWith(u" 20"_s));
    // No font size fits a box of 5 by 5, so the shrinking has to stop at its lower limit.
    const platform::AttributedString tiny = sample.previewStringForFont(dejaVu(20), QSizeF(5, 5));
    EXPECT_EQ(tiny.fontAt(0)->pointSizeF(), 7) << "the 7-point sample is used even though it does not fit";
    const QSizeF intrinsic = sample.intrinsicContentSize();
    const QSizeF natural = sample.intrinsicPreviewStringSizeForFont(dejaVu(20));
    // The view asks for more room than the text needs: 40 percent more across and 10 percent more
    // in height.
    EXPECT_DOUBLE_EQ(intrinsic.width(), natural.width() * 1.4);
    EXPECT_DOUBLE_EQ(intrinsic.height(), natural.height() * 1.1);
    // The style name comes from the installed font, so this holds where DejaVu Sans itself is
    // present and not a substitute.
    EXPECT_EQ(KTFontSelectionSampleView::displayName(dejaVu(20)), u"DejaVu Sans Book"_s);
}

// Finds the leftmost and rightmost pixel that differs from the background and checks that their
// middle lies near the view's middle at 150.
TEST(KTFontSelectionSampleView, DrawsTheSampleCentred)
{
    KTFontSelectionSampleView sample;
    sample.setFont(dejaVu(14));
    sample.resize(300, 40);
    const QImage image = sample.grab().toImage();
    const QColor background = image.pixelColor(150, 3);
    // Starting values no pixel can leave standing: if nothing was drawn, left stays at the image's
    // width and right at -1, and the assertion after the loops fails.
    int left = image.width();
    int right = -1;
    // The outer five rows and columns are left out, so a frame drawn along the edge cannot count
    // as text.
    for (int y = 5; y < 35; ++y) {
        for (int x = 5; x < 295; ++x) {
            if (image.pixelColor(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GT(right, left);
    // A few points of play allow for the empty space that letters carry on their sides.
    EXPECT_NEAR((left + right) / 2.0, 150, 4) << "centred across";
}

// --- Labelled form stack -------------------------------------------------------------------------------

// One form row: a label and a field, the field just after the label and reaching to the row's end.
platform::ViewController *formRow(QObject *owner, const QString &title)
{
    using platform::LayoutAttribute;
    using platform::LayoutConstraint;
    using platform::LayoutRelation;
    // The owner deletes the controller, so the row lives as long as the test's owner object.
    auto *controller = new platform::ViewController(owner);
    auto *row = new platform::View;
    auto *label = new QLabel(title, row);
    auto *field = new QLineEdit(row);
    for (QWidget *view : {static_cast<QWidget *>(label), static_cast<QWidget *>(field)})
        platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
    // The label's distance from the row's start is only a minimum of 8, which leaves it free to
    // move along; the field follows 8 behind the label and ends 8 before the row's end. A longer
    // label elsewhere can thus push this label and shorten this field without breaking a
    // constraint.
    LayoutConstraint::activate({
        LayoutConstraint::create(label, LayoutAttribute::Leading, LayoutRelation::GreaterThanOrEqual, row, LayoutAttribute::Leading, 1, 8),
        LayoutConstraint::create(label, LayoutAttribute::CenterY, LayoutRelation::Equal, row, LayoutAttribute::CenterY),
        LayoutConstraint::create(field, LayoutAttribute::Leading, LayoutRelation::Equal, label, LayoutAttribute::Trailing, 1, 8),
        LayoutConstraint::create(field, LayoutAttribute::Trailing, LayoutRelation::Equal, row, LayoutAttribute::Trailing, 1, -8),
        LayoutConstraint::create(field, LayoutAttribute::Top, LayoutRelation::Equal, row, LayoutAttribute::Top, 1, 4),
        LayoutConstraint::create(field, LayoutAttribute::Bottom, LayoutRelation::Equal, row, LayoutAttribute::Bottom, 1, -4),
    });
    controller->setView(row);
    // Both views are stored as plain widget pointers under these names, and the test below gets
    // them back the same way.
    controller->setProperty("labelView", QVariant::fromValue<QWidget *>(label));
    controller->setProperty("contentView", QVariant::fromValue<QWidget *>(field));
    return controller;
}

// Each row alone would place its label by its own length. The form ties the rows together, so the
// shorter label has to move until it ends where the longer one does, and the fields then begin at
// one common x.
TEST(KTLabeledFormStackView, LinesUpTheLabelsTrailingEdgesAndTheControlsLeadingEdges)
{
    QObject owner;
    KTLabeledFormStackView form;
    form.resize(360, 120);
    const QList<platform::ViewController *> rows {formRow(&owner, u"Name:"_s), formRow(&owner, u"A much longer label:"_s)};
    form.ktSetViewControllers(rows, platform::StackView::Gravity::Top, true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // One pass is not relied on: events posted during the first layout are delivered, and a second
    // pass takes in what they changed before the positions are read.
    form.layoutSubtreeIfNeeded();
    QApplication::processEvents();
    form.layoutSubtreeIfNeeded();
    EXPECT_EQ(form.formAlignmentConstraints().size(), 2);
    const auto labelOf = [&](int row) { return rows[row]->property("labelView").value<QWidget *>(); };
    const auto fieldOf = [&](int row) { return rows[row]->property("contentView").value<QWidget *>(); };
    // The views sit in different rows with their own coordinates, so positions are compared in the
    // form's coordinates.
    const auto inForm = [&](QWidget *view) { return QRect(view->mapTo(&form, QPoint(0, 0)), view->size()); };
    EXPECT_EQ(inForm(labelOf(0)).right(), inForm(labelOf(1)).right());
    EXPECT_EQ(inForm(fieldOf(0)).left(), inForm(fieldOf(1)).left());
    EXPECT_GT(inForm(labelOf(0)).left(), inForm(labelOf(1)).left()) << "the shorter label moves along to the common edge";
    // The label must never be squeezed, while the row as a whole gives way easily with its low
    // priority of 249.
    EXPECT_EQ(platform::contentCompressionResistancePriority(labelOf(0), Qt::Horizontal), platform::LayoutPriorities::Required);
    EXPECT_EQ(platform::contentCompressionResistancePriority(rows[0]->view(), Qt::Horizontal), 249);
}

} // namespace
