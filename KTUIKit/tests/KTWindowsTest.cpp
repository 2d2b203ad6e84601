// Committing edits in a window, backing conversions, window placement and the order-front overrides.

#include <KTUIKit/Extensions/KTWindowEditing.h>
#include <KTUIKit/Extensions/KTWindowPlacement.h>

#include <Platform/UI/Responders/ActionResponder.h>
#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Responders/WebContentResponder.h>
#include <Platform/UI/Windows/ScreenGeometry.h>
#include <Platform/UI/Windows/Window.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// Checks the window helpers against live widgets. The editing tests share a window that is shown
// and active before each test, because focus, and so the first responder, depends on it; they end
// the editing and look at where focus, text and selection end up. StubbornField stands for an
// editor that refuses to give up focus. The placement tests replace the screen with a fixed one
// and compare frames by number. The order-front overrides are applied directly to single windows,
// and their process-wide installation is tried out in child processes.
class StubbornField : public QLineEdit, public platform::FirstResponderHooks
{
public:
    bool resignFirstResponder() override { return false; }
};

// Stands for a web view: its focus sits on an inner widget.
class FakeWebView : public QWidget, public platform::WebContentResponder
{
public:
    explicit FakeWebView(QWidget *parent)
        : QWidget(parent)
        , inner(new QLineEdit(this))
    {
    }
    // Keeps the scripts instead of running them, so a test can compare what was sent.
    void evaluateScriptWithoutWaiting(const QString &script) override { scripts.append(script); }
    QLineEdit *inner;
    QStringList scripts;
};

class KTWindowEditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // A fatal failure in SetUp() skips the test body, so no test goes on with a window that is
        // not active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    QLineEdit *field = nullptr;
    QLineEdit *other = nullptr;
};

TEST_F(KTWindowEditingTest, CommittingTakesTheFocusAndEndsTheEdit)
{
    field->setFocus();
    QTest::keyClicks(field, u"typed"_s);
    // Created after the typing, so it counts only the signal raised by the commit.
    QSignalSpy finished(field, &QLineEdit::editingFinished);
    EXPECT_TRUE(ktEndAllEditing(&window));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(platform::firstResponder(&window), &window);
    EXPECT_TRUE(ktEndAllEditing(&window)) << "nothing to commit still answers true";
}

TEST_F(KTWindowEditingTest, ARefusingEditorIsForcedToEnd)
{
    auto *stubborn = new StubbornField;
    window.layout()->addWidget(stubborn);
    // A child added to a window already on screen is not visible at once, and a hidden widget does
    // not receive focus; without this the precondition below would not hold.
    stubborn->show();
    stubborn->setFocus();
    ASSERT_EQ(platform::firstResponder(&window), stubborn);
    EXPECT_TRUE(ktEndAllEditing(&window));
    EXPECT_EQ(platform::firstResponder(&window), &window);
}

TEST_F(KTWindowEditingTest, AllTextSelectedStaysAllSelectedAfterReformatting)
{
    field->setText(u"12"_s);
    field->setFocus();
    field->selectAll();
    // Reformatting during the commit replaces the text and with it the old selection; restoring
    // the old two-character range would select only the 12 of 12.00.
    QObject::connect(field, &QLineEdit::editingFinished, field, [this] { field->setText(u"12.00"_s); });
    bool closureSawCommittedText = false;
    // The closure runs between the commit and the return of the focus: the new text is there, but
    // the field is not yet first responder again.
    endAllEditingPreservingFirstResponder(&window, [&] { closureSawCommittedText = field->text() == u"12.00"_s && !field->hasFocus(); });
    EXPECT_TRUE(closureSawCommittedText);
    EXPECT_EQ(platform::firstResponder(&window), field);
    EXPECT_EQ(field->selectedText(), u"12.00"_s);
}

TEST_F(KTWindowEditingTest, ACaretPastAShortenedTextGoesToItsEnd)
{
    field->setText(u"abcdef"_s);
    field->setFocus();
    field->setCursorPosition(6);
    // The commit cuts six characters to three, so the saved caret position 6 no longer exists and
    // is brought down to 3.
    QObject::connect(field, &QLineEdit::editingFinished, field, [this] { field->setText(u"abc"_s); });
    ktEndAllEditingPreservingFirstResponder(&window);
    EXPECT_EQ(platform::firstResponder(&window), field);
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->cursorPosition(), 3);
}

TEST_F(KTWindowEditingTest, ASelectionThatStillFitsIsRestored)
{
    field->setText(u"crossword"_s);
    field->setFocus();
    // Start 2 and length 3 cover the characters at 2, 3 and 4 of crossword, which are oss.
    field->setSelection(2, 3);
    ktEndAllEditingPreservingFirstResponder(&window);
    EXPECT_EQ(field->selectionStart(), 2);
    EXPECT_EQ(field->selectedText(), u"oss"_s);
}

TEST_F(KTWindowEditingTest, AMultiLineTextViewGetsTheFocusBack)
{
    auto *notes = new QTextEdit(&window);
    window.layout()->addWidget(notes);
    notes->show();
    notes->setPlainText(u"notes"_s);
    notes->setFocus();
    ktEndAllEditingPreservingFirstResponder(&window);
    EXPECT_EQ(platform::firstResponder(&window), notes);
}

TEST_F(KTWindowEditingTest, WebContentIsLeftAloneAndAskedToRestoreItsSelection)
{
    auto *web = new FakeWebView(&window);
    window.layout()->addWidget(web);
    web->show();
    web->inner->setFocus();
    ktEndAllEditing(&window);
    EXPECT_EQ(platform::firstResponder(&window), web->inner) << "editing in web content is the page's business";
    EXPECT_TRUE(web->scripts.isEmpty());

    // The inner widget is a line edit here, so make the page's view itself the first responder.
    web->inner->clearFocus();
    web->setFocusPolicy(Qt::StrongFocus);
    web->setFocus();
    ktEndAllEditingPreservingFirstResponder(&window);
    // Comparing the whole list fixes both the exact text and that it is sent once.
    EXPECT_EQ(web->scripts, QStringList {u"if (gKTDOMEditor) { gKTDOMEditor.restoreLastSelectionRange(); }"_s});
}

TEST_F(KTWindowEditingTest, WithoutAFirstResponderTheClosureRunsAndTheWindowBecomesFirstResponder)
{
    // Activating the window may have given a field the focus, so the editing is ended first.
    platform::endEditing(&window);
    int runs = 0;
    endAllEditingPreservingFirstResponder(&window, [&runs] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(platform::firstResponder(&window), &window);
}

TEST(KTWindowBacking, ConvertsAsTheOriginOfAUnitRectangle)
{
    QWidget window;
    const double scale = window.devicePixelRatioF();
    EXPECT_EQ(ktConvertToBacking(&window, QSizeF(3, 4)), QSizeF(3 * scale, 4 * scale));
    // 1.5 stays fractional at scale 1, so the conversion multiplies without rounding.
    EXPECT_EQ(ktConvertToBacking(&window, QPointF(1.5, 2)), QPointF(1.5 * scale, 2 * scale));
}

// Placement on a 1440 × 900 screen with a 25-point bar at the top (available area 0, 25, 1440, 875).
class KTWindowPlacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The provider is global and the lambda captures this fixture, so the previous one is
        // saved and TearDown() has to put it back before the fixture is destroyed. The lambda
        // reads m_screen at each call, so a test can change the screen afterwards.
        m_previous = platform::setScreenGeometryProvider([this](const QWidget *) { return m_screen; });
        window.resize(400, 300);
        platform::setWindowFrame(&window, {100, 50, 400, 300});
    }
    void TearDown() override { platform::setScreenGeometryProvider(m_previous); }

    std::optional<platform::ScreenGeometry> m_screen = platform::ScreenGeometry {{0, 0, 1440, 900}, {0, 25, 1440, 875}};
    platform::ScreenGeometryProvider m_previous;
    QWidget window;
};

struct MoveCase
{
    const char *name;
    void (*move)(QWidget *);
    QPoint topLeft;
};

// KTWindowPlacementTest already derives from testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class KTScreenMoves : public KTWindowPlacementTest, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(KTScreenMoves, PlaceTheWindow12PointsFromTheEdges)
{
    GetParam().move(&window);
    EXPECT_EQ(platform::windowFrame(&window), QRect(GetParam().topLeft, QSize(400, 300)));
}

// Left is 0 + 12, right is 1440 - 12 - 400 = 1028 and the centre is (1440 - 400) / 2 = 520. The
// top starts below the bar, at 25 + 12 = 37; the bottom is 900 - 12 - 300 = 588.
const MoveCase moveCases[] = {
    {"TopLeft", &ktMoveToTopLeftOfScreen, {12, 37}},
    {"TopCenterHasNoInsetInX", &ktMoveToTopCenterOfScreen, {520, 37}},
    {"TopRight", &ktMoveToTopRightOfScreen, {1028, 37}},
    {"BottomLeftMeasuresFromTheFullScreen", &ktMoveToBottomLeftOfScreen, {12, 588}},
    {"BottomCenter", &ktMoveToBottomCenterOfScreen, {520, 588}},
    {"BottomRight", &ktMoveToBottomRightOfScreen, {1028, 588}},
};

INSTANTIATE_TEST_SUITE_P(Moves, KTScreenMoves, ::testing::ValuesIn(moveCases), [](const auto &info) { return std::string(info.param.name); });

TEST_F(KTWindowPlacementTest, AWindowOnNoScreenIsPlacedAgainstEmptyRectangles)
{
    m_screen.reset();
    ktMoveToTopLeftOfScreen(&window);
    EXPECT_EQ(ktTopLeftPoint(&window), QPoint(12, 12));
    ktMoveToBottomRightOfScreen(&window);
    // An empty rectangle has its far corner at 0, 0 too, so the inset of 12 takes the window's
    // corner to negative coordinates.
    EXPECT_EQ(ktBottomRightPoint(&window), QPoint(-12, -12));
}

TEST_F(KTWindowPlacementTest, CornersAndEdgeCentresReadAndSetTheFrame)
{
    EXPECT_EQ(ktTopLeftPoint(&window), QPoint(100, 50));
    EXPECT_EQ(ktTopCenterPoint(&window), QPoint(300, 50));
    // The right edge is 100 + 400 = 500, one more than QRect::right() would give for this frame.
    EXPECT_EQ(ktTopRightPoint(&window), QPoint(500, 50));
    EXPECT_EQ(ktBottomLeftPoint(&window), QPoint(100, 350));
    EXPECT_EQ(ktBottomCenterPoint(&window), QPoint(300, 350));
    EXPECT_EQ(ktBottomRightPoint(&window), QPoint(500, 350));

    const std::pair<void (*)(QWidget *, QPoint), QPoint (*)(const QWidget *)> pairs[] = {
        {&ktSetFrameTopLeftPoint, &ktTopLeftPoint},
        {&ktSetFrameTopCenterPoint, &ktTopCenterPoint},
        {&ktSetFrameTopRightPoint, &ktTopRightPoint},
        {&ktSetFrameBottomLeftPoint, &ktBottomLeftPoint},
        {&ktSetFrameBottomCenterPoint, &ktBottomCenterPoint},
        {&ktSetFrameBottomRightPoint, &ktBottomRightPoint},
    };
    // Each setter after the first starts from where the previous one left the window; the
    // unchanged size shows that it moves the frame rather than stretching it.
    for (const auto &[set, get] : pairs) {
        set(&window, QPoint(700, 400));
        EXPECT_EQ(get(&window), QPoint(700, 400));
        EXPECT_EQ(platform::windowFrame(&window).size(), QSize(400, 300));
    }
}

TEST(KTOrderFrontOverrides, FloatingRaisesLowLevelsKeepsHighOnesAndFloatsPanels)
{
    QWidget normal;
    ktApplyFloatingOrderFrontOverrides(&normal);
    EXPECT_EQ(platform::windowLevel(&normal), platform::WindowLevel::Floating);
    EXPECT_FALSE(platform::canHide(&normal));
    EXPECT_FALSE(platform::hidesOnDeactivate(&normal));

    QWidget high;
    // Set beforehand to a level above Floating: the override raises a level but does not lower
    // one.
    platform::setWindowLevel(&high, platform::WindowLevel::Status);
    ktApplyFloatingOrderFrontOverrides(&high);
    EXPECT_EQ(platform::windowLevel(&high), platform::WindowLevel::Status);

    platform::Window panel(nullptr, platform::Window::Kind::Panel);
    ktApplyFloatingOrderFrontOverrides(&panel);
    EXPECT_TRUE(panel.isFloatingPanel());
    EXPECT_FALSE(panel.hidesOnDeactivate());
}

TEST(KTOrderFrontOverrides, TestHostMakesWindowsInvisibleToTheMouse)
{
    QWidget window;
    ktApplyTestHostOrderFrontOverrides(&window);
    EXPECT_EQ(platform::windowAlpha(&window), 0.0);
    EXPECT_TRUE(platform::ignoresMouseEvents(&window));
}

// Installation lasts for the process, so each order of installation runs in a process of its own.
TEST(KTOrderFrontOverridesDeathTest, OnlyTheFirstInstallationTakesEffect)
{
    // The threadsafe style starts the test binary anew for each EXPECT_EXIT, so neither block sees
    // what the other installed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code. Alpha 1.0 shows that the test-host overrides,
    // installed second, did nothing, as they would have made the panel transparent.
    EXPECT_EXIT(
        {
            ktInstallFloatingOrderFrontOverrides();
            ktInstallTestHostOrderFrontOverrides();
            platform::Window panel(nullptr, platform::Window::Kind::Panel);
            panel.show();
            const bool floating = panel.isFloatingPanel() && panel.level() >= platform::WindowLevel::Floating && !panel.hidesOnDeactivate();
            std::exit(floating && panel.alphaValue() == 1.0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // In the reverse order the window is transparent and its level stays Normal, so the floating
    // overrides installed second had no effect.
    EXPECT_EXIT(
        {
            ktInstallTestHostOrderFrontOverrides();
            ktInstallFloatingOrderFrontOverrides();
            QWidget window;
            platform::orderFront(&window);
            const bool hidden = platform::windowAlpha(&window) == 0.0 && platform::ignoresMouseEvents(&window);
            std::exit(hidden && platform::windowLevel(&window) == platform::WindowLevel::Normal ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
