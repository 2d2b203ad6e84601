// Popovers and key monitors driven as a user drives them: shown from a window, closed by Escape, by a click
// outside and by code, dragged off into a panel; key presses watched before their widget sees them.

#include <Platform/UI/Events/EventMonitor.h>
#include <Platform/UI/Windows/Popover.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

class RecordingDelegate final : public PopoverDelegate
{
public:
    QStringList calls;
    bool allowsDetaching = true;
    void popoverWillShow(Popover &) override { calls << u"willShow"_s; }
    void popoverWillClose(Popover &) override { calls << u"willClose"_s; }
    bool popoverShouldDetach(Popover &) override
    {
        calls << u"shouldDetach"_s;
        return allowsDetaching;
    }
    void popoverDidClose(Popover &) override { calls << u"didClose"_s; }
};

class PopoverWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        window.move(100, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        popover.setDelegate(&delegate);
        field = new QLineEdit;
        popover.setContentWidget(field);
        popover.setContentSize(QSize(160, 80));
    }

    /** The 1 × 1 rectangle at the top centre of the window's content. */
    QRect topCentre() const { return QRect(window.width() / 2, 0, 1, 1); }

    void showBelowTopCentre()
    {
        popover.showRelativeTo(topCentre(), &window, PopoverEdge::Below);
        QApplication::processEvents();
    }

    QWidget window;
    Popover popover;
    RecordingDelegate delegate;
    QLineEdit *field = nullptr;
};

TEST_F(PopoverWindow, ShownBelowARectangleItsArrowPointsAtItAndItTakesTheKeyboard)
{
    showBelowTopCentre();
    EXPECT_TRUE(popover.isShown());
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(delegate.calls, QStringList {u"willShow"_s});
    const QPoint anchor = window.mapToGlobal(QPoint(window.width() / 2, 1));
    EXPECT_EQ(popover.mapToGlobal(popover.arrowTip()), anchor);
    EXPECT_EQ(popover.geometry().top(), anchor.y());
    EXPECT_EQ(field->size(), QSize(160, 80)) << "the content fills the popover inside its frame and arrow";
    EXPECT_GE(field->geometry().top(), Popover::ArrowHeight);
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The window is shaped: the arrow below its tip is part of it, the corner beside the arrow is not.
    const QPoint tip = popover.arrowTip();
    EXPECT_FALSE(popover.mask().contains(QPoint(0, 0))) << "the corner beside the arrow is not part of the window";
    EXPECT_TRUE(popover.mask().contains(tip + QPoint(0, 3)));
}

// Qt leaves pop-up windows out of the application's windows for screen readers. An attached popover has the
// keyboard, so it is listed there (named, with the application as its parent) while it shows.
TEST_F(PopoverWindow, WhileAttachedItIsAmongTheApplicationsWindowsForScreenReaders)
{
    QApplication::processEvents();
    popover.setAccessibleName(u"Notes: Example"_s);
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    const auto listed = [&] {
        for (int i = 0; i < application->childCount(); ++i) {
            if (QAccessibleInterface *child = application->child(i); child && child->object() == &popover)
                return application->indexOfChild(child) == i;
        }
        return false;
    };
    EXPECT_FALSE(listed());
    showBelowTopCentre();
    ASSERT_EQ(popover.windowType(), Qt::Popup);
    EXPECT_TRUE(listed());
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(&popover);
    EXPECT_EQ(own->parent(), application);
    EXPECT_EQ(own->text(QAccessible::Name), u"Notes: Example"_s);
    QAccessibleInterface *up = QAccessible::queryAccessibleInterface(field);
    while (up && up != own)
        up = up->parent();
    EXPECT_EQ(up, own) << "its content is inside it";
    popover.performClose();
    QApplication::processEvents();
    EXPECT_FALSE(listed());
}

TEST_F(PopoverWindow, EscapeAClickOutsideAndCodeEachCloseItOnce)
{
    struct Way
    {
        const char *name;
        std::function<void()> close;
    };
    const Way ways[] = {
        {"Escape", [this] { QTest::keyClick(field, Qt::Key_Escape); }},
        {"click outside", [this] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 250)); }},
        {"code", [this] { popover.performClose(); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        delegate.calls.clear();
        showBelowTopCentre();
        way.close();
        QApplication::processEvents();
        EXPECT_FALSE(popover.isShown());
        EXPECT_FALSE(popover.isVisible());
        EXPECT_EQ(delegate.calls, (QStringList {u"willShow"_s, u"willClose"_s, u"didClose"_s}));
    }
}

TEST_F(PopoverWindow, DraggingItsFrameDetachesItIntoAPanelWhenTheDelegateAgrees)
{
    delegate.allowsDetaching = false;
    showBelowTopCentre();
    const QPoint grip(popover.width() / 2, 4);
    QTest::mousePress(&popover, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&popover, grip + QPoint(40, 40));
    EXPECT_FALSE(popover.isDetached());
    EXPECT_TRUE(delegate.calls.contains(u"shouldDetach"_s));
    QTest::mouseRelease(&popover, Qt::LeftButton, {}, grip + QPoint(40, 40));

    delegate.allowsDetaching = true;
    delegate.calls.clear();
    QTest::mousePress(&popover, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&popover, grip + QPoint(40, 40));
    QApplication::processEvents();
    ASSERT_TRUE(popover.isDetached());
    EXPECT_EQ(delegate.calls, QStringList {u"shouldDetach"_s});
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(popover.windowType(), Qt::Tool);
    EXPECT_EQ(field->geometry(), popover.rect()) << "no arrow or frame around a panel's content";

    // A panel is not closed by a click elsewhere; its close button closes it; shown again, it is attached.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 250));
    QApplication::processEvents();
    EXPECT_TRUE(popover.isShown());
    popover.close();
    QApplication::processEvents();
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(delegate.calls, (QStringList {u"shouldDetach"_s, u"willClose"_s, u"didClose"_s}));
    showBelowTopCentre();
    EXPECT_FALSE(popover.isDetached());
    EXPECT_EQ(popover.windowType(), Qt::Popup);
    EXPECT_EQ(popover.mapToGlobal(popover.arrowTip()), window.mapToGlobal(QPoint(window.width() / 2, 1)));
    popover.performClose();
}

TEST_F(PopoverWindow, NearTheScreensEdgeItMovesInsideAndTheArrowStillPointsAtTheRectangle)
{
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.right() - window.width() + 1 - 20, 100);
    QApplication::processEvents();
    const QRect nearRightEdge(window.width() - 30, 0, 1, 1);
    popover.showRelativeTo(nearRightEdge, &window, PopoverEdge::Below);
    QApplication::processEvents();
    EXPECT_LE(popover.geometry().right(), screen.right());
    EXPECT_EQ(popover.mapToGlobal(popover.arrowTip()).x(), window.mapToGlobal(nearRightEdge.topLeft()).x());
    popover.performClose();
}

TEST_F(PopoverWindow, AttachedItFollowsItsWindowWhenTheWindowMovesButAPanelStaysPut)
{
    // A window manager places a new window after it is shown (below its title bar, inside the screen): the
    // popover opened with it must still hang from the same point of the window, not over what is there now.
    showBelowTopCentre();
    const QPoint anchor(window.width() / 2, 1);
    window.move(window.pos() + QPoint(60, 40));
    QApplication::processEvents();
    EXPECT_EQ(popover.mapToGlobal(popover.arrowTip()), window.mapToGlobal(anchor));

    ASSERT_TRUE(popover.detach());
    QApplication::processEvents();
    const QPoint panel = popover.pos();
    window.move(window.pos() + QPoint(-30, 20));
    QApplication::processEvents();
    EXPECT_EQ(popover.pos(), panel) << "a panel stays where the user put it";
    popover.close();
}

TEST(KeyDownMonitor, SeesEachPressOnceBeforeItsWidgetAndMaySwallowIt)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    layout->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();

    QStringList seen;
    bool passes = true;
    const EventMonitorToken token = addLocalKeyDownMonitor([&](QKeyEvent &event) {
        seen << event.text();
        return passes;
    });
    ASSERT_NE(token, 0u);
    QTest::keyClick(field, Qt::Key_A);
    // F5 is not taken by the line edit, so it travels up to the window: still seen once.
    QTest::keyClick(field, Qt::Key_F5);
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(seen, (QStringList {u"a"_s, QString(), u"b"_s}));
    EXPECT_EQ(field->text(), u"ab"_s);

    passes = false;
    QTest::keyClick(field, Qt::Key_C);
    EXPECT_EQ(field->text(), u"ab"_s) << "a swallowed press does not reach the field";

    // A monitor that removes itself while it runs.
    EventMonitorToken once = 0;
    int onceCalls = 0;
    once = addLocalKeyDownMonitor([&](QKeyEvent &) {
        ++onceCalls;
        removeEventMonitor(once);
        return true;
    });
    removeEventMonitor(token);
    QTest::keyClick(field, Qt::Key_D);
    QTest::keyClick(field, Qt::Key_E);
    EXPECT_EQ(onceCalls, 1);
    EXPECT_EQ(field->text(), u"abde"_s);
    EXPECT_EQ(seen.size(), 4) << "a removed monitor sees nothing more";

    // A monitor that swallows a press and removes itself (a popover closed by typing, which passes the press on
    // itself): the press it swallowed stays swallowed, sent by code as by the window system.
    EventMonitorToken closing = 0;
    closing = addLocalKeyDownMonitor([&](QKeyEvent &) {
        removeEventMonitor(closing);
        return false;
    });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, u"f"_s);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F, Qt::NoModifier, u"f"_s);
    QCoreApplication::sendEvent(field, &release);
    EXPECT_EQ(field->text(), u"abde"_s) << "the swallowed press reached the field once its monitor was gone";
    QTest::keyClick(field, Qt::Key_G);
    EXPECT_EQ(field->text(), u"abdeg"_s);
}

TEST(KeyEventMonitor, SeesPressesAndReleasesOnceFromTheWindowSystemAndASwallowedPressFiresNoShortcut)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    layout->addWidget(field);
    auto *shortcut = new QAction(&window);
    shortcut->setShortcut(QKeySequence(Qt::Key_F6));
    window.addAction(shortcut);
    int fired = 0;
    QObject::connect(shortcut, &QAction::triggered, [&] { ++fired; });
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();

    QStringList seen;
    bool passes = true;
    Qt::KeyboardModifiers controlPressModifiers;
    const EventMonitorToken token = addLocalKeyEventMonitor([&](QKeyEvent &event) {
        if (event.key() == Qt::Key_Control) {
            if (event.type() == QEvent::KeyPress)
                controlPressModifiers = event.modifiers();
            return true;
        }
        seen << (event.type() == QEvent::KeyPress ? u"press "_s : u"release "_s) + QKeySequence(event.key()).toString();
        return passes;
    });
    // Through the window (as the window system delivers keys): F5 then travels from the field up to the window.
    QTest::keyClick(window.windowHandle(), Qt::Key_F5);
    EXPECT_EQ(seen, (QStringList {u"press F5"_s, u"release F5"_s}));
    QTest::keyClick(window.windowHandle(), Qt::Key_F6);
    EXPECT_EQ(fired, 1) << "a press let through still fires its shortcut";
    EXPECT_EQ(seen.mid(2), (QStringList {u"press F6"_s, u"release F6"_s})) << "its shortcut override and press are one press";

    passes = false;
    QTest::keyClick(window.windowHandle(), Qt::Key_F6);
    EXPECT_EQ(fired, 1) << "a swallowed press fires no shortcut";
    QTest::keyClick(window.windowHandle(), Qt::Key_X);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(seen.size(), 8);
    // A modifier key's press carries its own modifier, as Qt reports it to the widget.
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controlPressModifiers, Qt::ControlModifier);
    removeEventMonitor(token);
}

} // namespace

TEST(UnfocusedPopover, ShowsWithoutTakingTheKeyboardAndAClickOutsideOrItsWindowHidingClosesIt)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *typing = new QLineEdit;
    layout->addWidget(typing);
    layout->addStretch();
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    typing->setFocus();
    RecordingDelegate delegate;
    Popover popover;
    popover.setDelegate(&delegate);
    popover.setFocusBehavior(PopoverFocus::TakesNoFocus);
    popover.setContentWidget(new QLineEdit);
    popover.setContentSize(QSize(120, 40));

    const std::vector<std::pair<const char *, std::function<void()>>> endings {
        {"click outside", [&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 250)); }},
        {"its window hiding", [&] { window.hide(); }},
    };
    for (const auto &[name, end] : endings) {
        SCOPED_TRACE(name);
        window.show();
        QApplication::setActiveWindow(&window);
        typing->setFocus();
        delegate.calls.clear();
        popover.showRelativeTo(QRect(200, 0, 1, 1), &window, PopoverEdge::Below);
        QApplication::processEvents();
        EXPECT_TRUE(popover.isVisible());
        EXPECT_NE(popover.windowType(), Qt::Popup) << "a pop-up would grab the keyboard";
        EXPECT_EQ(QApplication::focusWidget(), typing) << "the window keeps the keyboard";
        EXPECT_EQ(QApplication::activeWindow(), &window);
        QTest::keyClick(typing, Qt::Key_A);
        EXPECT_TRUE(popover.isShown()) << "typing in the window leaves it shown";
        // A click inside the popover leaves it too.
        QTest::mouseClick(popover.contentWidget(), Qt::LeftButton);
        EXPECT_TRUE(popover.isShown());
        end();
        QApplication::processEvents();
        EXPECT_FALSE(popover.isShown());
        EXPECT_FALSE(popover.isVisible());
        EXPECT_EQ(delegate.calls, QStringList({u"willShow"_s, u"willClose"_s, u"didClose"_s}));
    }
    // Closed, it watches clicks no more: one now reaches nobody and changes nothing.
    delegate.calls.clear();
    window.show();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 250));
    EXPECT_TRUE(delegate.calls.isEmpty());
}

// On a real X display only (run again under Xvfb with QT_QPA_PLATFORM=xcb): a pop-up holds the keyboard, so keys
// typed while the program is still busy with the key that closed it are reported for the pop-up's window, which
// Qt has already let go of. They belong to the window the popover was shown from, in the order they were typed.
TEST(PopoverOnX11, KeysTypedBeforeAClosingPopoverLetGoOfTheKeyboardReachItsWindow)
{
    if (QGuiApplication::platformName() != u"xcb"_s || QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        GTEST_SKIP() << "needs the xcb platform and xdotool";
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *typing = new QLineEdit;
    layout->addWidget(typing);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    typing->setFocus();

    Popover popover;
    popover.setContentWidget(new QLineEdit);
    popover.setContentSize(QSize(160, 80));
    popover.showRelativeTo(QRect(200, 0, 1, 1), &window, PopoverEdge::Below);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
    ASSERT_EQ(popover.windowType(), Qt::Popup);
    const quint32 popoverWindow = quint32(popover.winId());
    const quint32 ownWindow = quint32(window.winId());
    EXPECT_EQ(Popover::windowForKeysOfClosedPopover(popoverWindow), 0u) << "a shown popover keeps its keys";
    QTest::qWait(100); // the grab is taken once the pop-up is mapped

    // The first key closes the popover and goes on to the window, as typing into a puzzle with its notes shown.
    EventMonitorToken closing = 0;
    closing = addLocalKeyDownMonitor([&](QKeyEvent &event) {
        removeEventMonitor(closing);
        popover.performClose();
        QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text());
        QCoreApplication::sendEvent(typing, &copy);
        return false;
    });
    // Typed while nothing here reads the X server: every key is queued for the pop-up that holds the keyboard.
    ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"0"_s, u"abcd"_s}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return typing->text().size() >= 4; }, 5000));
    EXPECT_EQ(typing->text(), u"abcd"_s);
    EXPECT_FALSE(popover.isShown());
    // Keys the X server still reports for the closed pop-up's window, which Qt has let go of, are the window's;
    // those of any other window stay where they are.
    EXPECT_EQ(Popover::windowForKeysOfClosedPopover(popoverWindow), ownWindow);
    EXPECT_EQ(Popover::windowForKeysOfClosedPopover(ownWindow), 0u);
    EXPECT_EQ(Popover::windowForKeysOfClosedPopover(popoverWindow + 1), 0u);
}
