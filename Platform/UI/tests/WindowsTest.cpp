// Windows: attributes of any top-level widget, child windows, order-front overrides, sheets, modal sessions,
// window and view controllers and layouts by name.

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/Undo/UndoManager.h>
#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Controllers/ViewController.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/OrderFrontHook.h>
#include <Platform/UI/Windows/ScreenGeometry.h>
#include <Platform/UI/Windows/Sheets.h>
#include <Platform/UI/Windows/Window.h>
#include <Platform/UI/Windows/WindowController.h>
#include <Platform/UI/Windows/WindowDelegate.h>
#include <Platform/UI/Windows/WindowFrameAutosave.h>

#include <tests/support/ActiveWindow.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <thread>
#include <vector>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

// Runs `block` on the next turn of whatever event loop runs then (a modal session's).
void later(std::function<void()> block)
{
    // A zero-delay timer fires only once an event loop runs, so a block queued before runModal()
    // runs inside the session which that call starts.
    QTimer::singleShot(0, qApp, std::move(block));
}

TEST(WindowAttributes, ALevelAboveNormalKeepsAShownWindowOnTopWithoutHidingIt)
{
    QWidget window;
    window.show();
    EXPECT_EQ(windowLevel(&window), WindowLevel::Normal);
    // QWidget::setWindowFlags() hides a shown widget, so a level applied that way alone would fail
    // the visibility check below.
    setWindowLevel(&window, WindowLevel::Floating);
    EXPECT_EQ(windowLevel(&window), WindowLevel::Floating);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible()) << "the window is not re-created";
    setWindowLevel(&window, WindowLevel::Normal);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.windowType(), Qt::Window);
}

TEST(WindowAttributes, AlphaAndMouseTransparency)
{
    Window window;
    EXPECT_EQ(window.alphaValue(), 1.0);
    window.setAlphaValue(0);
    EXPECT_EQ(window.alphaValue(), 0.0);
    // Opacity is clamped to the range 0 to 1: 2 reads back as 1.0, while the 0 set before is in
    // range and kept.
    window.setAlphaValue(2);
    EXPECT_EQ(window.alphaValue(), 1.0);
    EXPECT_FALSE(window.ignoresMouseEvents());
    window.setIgnoresMouseEvents(true);
    EXPECT_TRUE(window.ignoresMouseEvents());
    EXPECT_TRUE(window.testAttribute(Qt::WA_TransparentForMouseEvents));
    window.setIgnoresMouseEvents(false);
    EXPECT_FALSE(window.ignoresMouseEvents());
}

TEST(WindowAttributes, AFloatingPanelIsAToolWindowOnTop)
{
    Window panel(nullptr, Window::Kind::Panel);
    EXPECT_TRUE(panel.isPanel());
    EXPECT_TRUE(panel.hidesOnDeactivate());
    EXPECT_FALSE(panel.canBecomeMainWindow());
    // Floating is one switch for two things, the Qt::Tool type and the stay-on-top hint, and
    // switching it off must take back both.
    panel.setFloatingPanel(true);
    EXPECT_EQ(panel.windowType(), Qt::Tool);
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    panel.setFloatingPanel(false);
    EXPECT_EQ(panel.windowType(), Qt::Window);
    EXPECT_FALSE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(WindowAttributes, WindowsThatHideOnDeactivationComeBackOnActivation)
{
    Window panel(nullptr, Window::Kind::Panel);
    QWidget plain;
    panel.show();
    plain.show();
    // The signal is emitted by hand, so no real change of the active application is needed. No
    // events are processed before the checks, so hiding and showing must happen within the emit.
    // The plain widget is the control: it stays visible throughout.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(plain.isVisible());
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(panel.isVisible());
}

TEST(WindowAttributes, BecomingActivePostsTheApplicationsNotificationEachTime)
{
    Window window;
    window.show();
    QList<const void *> senders;
    // The block writes to senders by reference. The list is declared before the token, so it is
    // destroyed after it.
    const ObserverToken observer = NotificationCenter::defaultCenter().addObserver(
        Application::DidBecomeActiveNotification, nullptr, [&senders](const Notification &notification) { senders.append(notification.sender); });
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(senders.isEmpty()) << "resigning is not becoming active";
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    // Two activations give two entries, both sent by the application object; the resignation
    // between them adds none.
    EXPECT_EQ(senders, (QList<const void *> {QCoreApplication::instance(), QCoreApplication::instance()}));
}

// Key and main window changes as (notification name, sender) pairs, in the order they were posted.
class WindowChangeLog
{
public:
    // Observes four names without a sender filter, so the changes of different windows land in one
    // list and their relative order can be checked. The blocks capture this, so a log must not be
    // copied or moved while it observes.
    WindowChangeLog()
    {
        for (const QString &name :
            {WindowDidBecomeKeyNotification, WindowDidResignKeyNotification, WindowDidBecomeMainNotification, WindowDidResignMainNotification})
            m_observers.push_back(NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const Notification &notification) {
                entries.append({notification.name, notification.sender});
            }));
    }
    QList<QPair<QString, const void *>> entries;

private:
    // Declared after entries, so the tokens are destroyed first, while the list that their blocks
    // append to still exists.
    std::vector<ObserverToken> m_observers;
};

TEST(WindowAttributes, KeyAndMainWindowChangesArePostedOnceEach)
{
    QWidget first;
    QWidget second;
    Window panel(nullptr, Window::Kind::Panel);
    // The first window is made active before the log exists, so its own changes are not recorded
    // and the log starts with the handover to the second window.
    ASSERT_TRUE(vantrel::test::makeWindowActive(&first));
    WindowChangeLog log;
    using Entries = QList<QPair<QString, const void *>>;

    ASSERT_TRUE(vantrel::test::makeWindowActive(&second));
    // The order is part of the contract: the old window resigns key and then main before the new
    // one becomes main and then key, so an observer does not see two key or two main windows at
    // once.
    EXPECT_EQ(log.entries,
        (Entries {{WindowDidResignKeyNotification, &first}, {WindowDidResignMainNotification, &first}, {WindowDidBecomeMainNotification, &second},
            {WindowDidBecomeKeyNotification, &second}}));
    log.entries.clear();

    ASSERT_TRUE(vantrel::test::makeWindowActive(&panel));
    EXPECT_EQ(log.entries, (Entries {{WindowDidResignKeyNotification, &second}, {WindowDidBecomeKeyNotification, &panel}}))
        << "a panel becomes key while the window behind it stays main";
    log.entries.clear();

    ASSERT_TRUE(vantrel::test::makeWindowActive(&second));
    ASSERT_TRUE(vantrel::test::makeWindowActive(&second));
    // The second window stayed main while the panel was key, so coming back to it posts key
    // changes only.
    EXPECT_EQ(log.entries, (Entries {{WindowDidResignKeyNotification, &panel}, {WindowDidBecomeKeyNotification, &second}}))
        << "activating the key window again changes nothing";
    log.entries.clear();

    ASSERT_TRUE(vantrel::test::makeWindowActive(&panel));
    log.entries.clear();
    panel.hide();
    // The window system may report the lost activation later, so the test waits for it before it
    // reads the log.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() != &panel; }));
    EXPECT_EQ(log.entries, (Entries {{WindowDidResignKeyNotification, &panel}})) << "a shown main window stays main without a key window";
}

TEST(WindowAttributes, HidingTheApplicationSparesWindowsThatCannotHide)
{
    QWidget document;
    QWidget floating;
    // Opting out concerns this one window: hide() leaves it on screen, yet the application still
    // counts as hidden.
    setCanHide(&floating, false);
    document.show();
    floating.show();
    Application::hide();
    EXPECT_TRUE(Application::isHidden());
    EXPECT_FALSE(document.isVisible());
    EXPECT_TRUE(floating.isVisible());
    Application::unhide();
    EXPECT_FALSE(Application::isHidden());
    EXPECT_TRUE(document.isVisible());
}

TEST(ChildWindows, MoveWithTheirParentAndHideAndShowWithIt)
{
    QWidget parent;
    QWidget child;
    parent.move(100, 100);
    child.move(150, 120);
    parent.show();
    addChildWindow(&parent, &child);
    EXPECT_TRUE(child.isVisible()) << "a child of a shown window is shown";
    EXPECT_EQ(childWindows(&parent), QList<QWidget *> {&child});
    EXPECT_EQ(parentWindow(&child), &parent);

    // The child keeps its offset: the parent moves by (30, -10), which takes the child from (150,
    // 120) to (180, 110).
    parent.move(130, 90);
    EXPECT_EQ(child.pos(), QPoint(180, 110));
    parent.hide();
    EXPECT_FALSE(child.isVisible());
    parent.show();
    EXPECT_TRUE(child.isVisible());

    removeChildWindow(&parent, &child);
    // With the link removed, the parent's move to (0, 0) must leave the child at its last
    // position.
    parent.move(0, 0);
    EXPECT_EQ(child.pos(), QPoint(180, 110));
    EXPECT_EQ(parentWindow(&child), nullptr);
}

TEST(InitialFirstResponder, GetsTheFocusWhenTheWindowFirstShows)
{
    Window window;
    // This field is created first and so comes first in the tab order; focus on the second one
    // shows that the setting decides, not the order of creation.
    auto *first = new QLineEdit(&window);
    auto *second = new QLineEdit(&window);
    second->move(0, 40);
    window.setInitialFirstResponder(second);
    EXPECT_EQ(window.initialFirstResponder(), second);
    window.show();
    // focusWidget() is the child that the window remembers for focus, so the check holds even when
    // the window is not active, unlike hasFocus().
    EXPECT_EQ(window.focusWidget(), second);
    EXPECT_NE(window.focusWidget(), first);
}

// A delegate with two roles, each an interface of its own. The window gets it through a single
// setDelegate(), and a role is found by dynamic_cast. With giveOwn off it returns null, on which
// the window falls back to its own undo manager.
class DocumentLike : public QObject, public WindowUndoManagerDelegate, public WindowResizeDelegate
{
public:
    UndoManager *windowWillReturnUndoManager(QWidget *) override { return giveOwn ? &undo : nullptr; }
    QSizeF windowWillResize(QWidget *, const QSizeF &size) override { return size; }
    UndoManager undo;
    bool giveOwn = true;
};

TEST(WindowUndo, TheDelegatesUndoManagerElseTheWindowsOwn)
{
    Window window;
    UndoManager *own = window.undoManager();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(window.undoManager(), own) << "kept for the window's life";
    DocumentLike document;
    window.setDelegate(&document);
    EXPECT_EQ(window.undoManager(), &document.undo);
    EXPECT_NE(dynamic_cast<WindowResizeDelegate *>(window.delegate()), nullptr);
    // The window asks its delegate at each call and keeps no earlier answer, so flipping the flag
    // is enough and setDelegate() need not be called again.
    document.giveOwn = false;
    EXPECT_EQ(window.undoManager(), own);
}

TEST(WindowFrames, SettingAndCentringUseTheScreen)
{
    // A fixed screen of 1440 x 900, whose second rectangle starts 25 lower and is 875 high, makes
    // the positions below predictable on any display. The provider is global, so the previous one
    // is put back at the end.
    const ScreenGeometryProvider previous = setScreenGeometryProvider([](const QWidget *) {
        return std::optional<ScreenGeometry>(ScreenGeometry {{0, 0, 1440, 900}, {0, 25, 1440, 875}});
    });
    QWidget window;
    setWindowFrame(&window, {100, 100, 400, 300});
    EXPECT_EQ(windowFrame(&window), QRect(100, 100, 400, 300));
    centerWindow(&window);
    // Centring is exact only across: (1440 - 400) / 2 = 520. Downwards a third of the free height
    // goes above the window: 25 + 575 / 3 = 25 + 191 = 216, with integer division.
    EXPECT_EQ(windowFrame(&window).topLeft(), QPoint(520, 25 + (875 - 300) / 3));
    setWindowFrameTopLeftPoint(&window, {12, 37});
    EXPECT_EQ(windowFrame(&window).topLeft(), QPoint(12, 37));
    setScreenGeometryProvider(previous);
}

TEST(WindowFrames, AFrameKeptUnderANameComesBackAndFollowsTheUser)
{
    auto &defaults = UserDefaults::standard();
    const QString key = windowFrameDefaultsKey(u"TestLog"_s);
    EXPECT_EQ(key, u"Window Frame TestLog"_s);
    // A value left under this key would be applied to the first window below, so the key starts
    // out empty and is removed again at the end.
    defaults.removeObject(key);
    {
        // Nothing kept yet: the window keeps its own frame until the user moves it.
        QWidget window;
        window.setGeometry(50, 60, 300, 200);
        setWindowFrameAutosaveName(&window, u"TestLog"_s);
        EXPECT_EQ(windowFrameAutosaveName(&window), u"TestLog"_s);
        EXPECT_EQ(window.geometry(), QRect(50, 60, 300, 200));
        window.resize(320, 210);
        // Events are processed before looking, so a save put off to the event loop would show up
        // in the check.
        QCoreApplication::processEvents();
        EXPECT_FALSE(defaults.objectForKey(key).isValid()) << "a hidden window's layout is no choice of the user";
        window.show();
        window.setGeometry(70, 80, 420, 260);
        QCoreApplication::processEvents();
        // The text is "x y width height" of geometry(), which leaves out the window's decorations.
        EXPECT_EQ(defaults.stringForKey(key), u"70 80 420 260"_s);
    }
    {
        // A new window under the name comes back there; without the name it saves nothing.
        QWidget window;
        // The kept frame is applied as soon as the name is set, while the window is still hidden.
        setWindowFrameAutosaveName(&window, u"TestLog"_s);
        EXPECT_EQ(window.geometry(), QRect(70, 80, 420, 260));
        setWindowFrameAutosaveName(&window, QString());
        EXPECT_TRUE(windowFrameAutosaveName(&window).isEmpty());
        window.show();
        window.setGeometry(10, 10, 100, 100);
        QCoreApplication::processEvents();
        EXPECT_EQ(defaults.stringForKey(key), u"70 80 420 260"_s) << "no name, no saving";
    }
    // A frame larger than the screen it lies on (another screen or scale since) is made to fit it.
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        defaults.setValue(key, u"%1 %2 %3 %4"_s.arg(available.x() + 10).arg(available.y() + 10).arg(available.width() * 2).arg(available.height() + 50));
        QWidget window;
        setWindowFrameAutosaveName(&window, u"TestLog"_s);
        // The kept frame is twice as wide as the screen and 50 higher, so both sides shrink to the
        // available size. The offset of 10 then leaves no room, so the origin moves as well and
        // the window covers the whole area.
        EXPECT_EQ(window.geometry(), available);
    }
    // A frame off every screen, or one that is no frame, is not applied.
    for (const QString &kept : {u"-90000 -90000 300 200"_s, u"1 2 three 4"_s, u"1 2 0 4"_s}) {
        // The three values fail in different ways: far outside any screen, a third part that is no
        // number, and a width of 0. Each must leave the geometry set before untouched.
        defaults.setValue(key, kept);
        QWidget window;
        window.setGeometry(5, 6, 150, 100);
        setWindowFrameAutosaveName(&window, u"TestLog"_s);
        EXPECT_EQ(window.geometry(), QRect(5, 6, 150, 100)) << kept.toStdString();
    }
    defaults.removeObject(key);
}

TEST(WindowFrames, AShownWindowFitsItsScreenWithItsDecorations)
{
    // The screen a window at scale 2 finds on a 1920 x 1080 display, and a window under a kept name shown on it:
    // one that fits keeps its frame, wherever the user put it; one that fills the screen before its decorations
    // are counted is shrunk and moved until the decorations fit too.
    const QRect available(0, 0, 960, 540);
    // Both rectangles are the same, so no edge is reserved and only the window's decorations can
    // make it too large.
    const ScreenGeometryProvider previous = setScreenGeometryProvider([available](const QWidget *) {
        return std::optional<ScreenGeometry>(ScreenGeometry {available, available});
    });
    auto &defaults = UserDefaults::standard();
    const QString key = windowFrameDefaultsKey(u"TestFit"_s);
    struct Case
    {
        const char *name;
        QRect shown;
        bool fits;
    };
    // Fitting is a matter of size, not of position: the last case reaches to x 1100 and y 700 on a
    // 960 x 540 screen, yet 400 x 300 fits and stays put. "Too tall" is exactly 540 high, so a
    // title bar of any height makes it too large.
    const Case cases[] = {
        {"the whole screen", available, false},
        {"too tall", {100, 20, 500, 540}, false},
        {"too wide and off to the left", {-300, 40, 1000, 300}, false},
        {"a small window", {100, 100, 400, 300}, true},
        {"partly off the screen", {700, 400, 400, 300}, true},
    };
    for (const Case &c : cases) {
        // Without this, the frame saved by the case before would be applied when the name is set.
        defaults.removeObject(key);
        QWidget window;
        window.setMinimumSize(200, 150);
        setWindowFrameAutosaveName(&window, u"TestFit"_s);
        window.setGeometry(c.shown);
        window.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // frameGeometry() includes the decorations and geometry() does not, so the two differ only
        // where the platform draws some.
        const QRect frame = window.frameGeometry();
        if (c.fits) {
            EXPECT_EQ(window.geometry(), c.shown) << c.name;
            continue;
        }
        ASSERT_NE(frame, window.geometry()) << "the platform draws no decorations: nothing to fit (" << c.name << ")";
        EXPECT_TRUE(available.contains(frame)) << c.name << ": " << frame.x() << ' ' << frame.y() << ' ' << frame.width() << ' ' << frame.height();
        // One full side is enough: "too wide" shrinks to the width of 960, while its height of 300
        // has room already.
        EXPECT_TRUE(frame.width() == available.width() || frame.height() == available.height()) << c.name << ": no smaller than it must be";
        // The corrected geometry is what gets kept, not the one asked for, so the next window
        // under this name starts with a frame that fits.
        EXPECT_EQ(defaults.stringForKey(key), u"%1 %2 %3 %4"_s.arg(window.geometry().x()).arg(window.geometry().y()).arg(window.width()).arg(window.height()))
            << c.name;
    }
    defaults.removeObject(key);
    setScreenGeometryProvider(previous);
}

TEST(Backing, ConversionsScaleByTheDevicePixelRatio)
{
    QWidget window;
    const double scale = backingScaleFactor(&window);
    // Position and size are both scaled: at a ratio of 2, (1, 2, 3, 4) becomes (2, 4, 6, 8). The
    // ratio is read from the window, so the test holds on any screen.
    EXPECT_EQ(convertRectToBacking(&window, {1, 2, 3, 4}), QRectF(1 * scale, 2 * scale, 3 * scale, 4 * scale));
    EXPECT_EQ(convertRectFromBacking(&window, convertRectToBacking(&window, {1, 2, 3, 4})), QRectF(1, 2, 3, 4));
}

TEST(OrderFront, ReplacementsWrapThePreviousImplementationAndRunOncePerShow)
{
    QList<QString> calls;
    // The hook is process-wide, hence the filter by object name. A replacement must call previous,
    // or neither the earlier replacements nor the real ordering would run.
    replaceOrderFrontImplementation([&calls](QWidget *window, const OrderFrontImplementation &previous) {
        if (window->objectName() == u"watched"_s)
            calls.append(u"first"_s);
        previous(window);
    });
    replaceOrderFrontImplementation([&calls](QWidget *window, const OrderFrontImplementation &previous) {
        if (window->objectName() == u"watched"_s)
            calls.append(u"second"_s);
        previous(window);
    });
    QWidget window;
    window.setObjectName(u"watched"_s);
    // The window is still hidden, so this call also shows it; the chain must run once, not once
    // for the call and again for the show. The replacement installed last runs first.
    orderFront(&window);
    EXPECT_EQ(calls, (QList<QString> {u"second"_s, u"first"_s}));
    makeKeyAndOrderFront(&window);
    // Each pass adds two entries, one per replacement: 2 after orderFront(), 4 here and 6 after
    // hide() and show().
    EXPECT_EQ(calls.size(), 4) << "ordering a shown window front runs it again";
    window.hide();
    window.show();
    EXPECT_EQ(calls.size(), 6) << "a plain show() runs it too";

    QMenu menu;
    menu.setObjectName(u"watched"_s);
    menu.popup({0, 0});
    EXPECT_EQ(calls.size(), 6) << "menus are not windows to order front";
    menu.hide();
    // The replacements stay for the process; make them harmless for later tests.
    calls.clear();
    // Both blocks hold a reference to calls, which dies with this test, and touch it only for a
    // window named "watched". Later tests in this process must therefore not order front a window
    // of that name.
    window.setObjectName(QString());
}

TEST(Sheets, ASheetIsWindowModalAndEndsWithItsCompletion)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    QLabel sheet(u"Sheet"_s);
    sheet.resize(200, 100);
    // No response code expected here has this value, so a completion that did not run is told
    // apart from one that did.
    int response = 12345;
    beginSheet(&window, &sheet, [&response](int code) { response = code; });
    EXPECT_EQ(sheetParent(&sheet), &window);
    EXPECT_EQ(attachedSheet(&window), &sheet);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    // The sheet becomes a child of the window only while attached. Qt deletes children with their
    // parent, so the earlier parent, here none, has to be restored when the sheet ends.
    EXPECT_EQ(sheet.parentWidget(), &window);
    EXPECT_EQ(sheet.frameGeometry().top(), window.geometry().top()) << "a sheet drops from the top of the window's content";

    // Everything happens within the call: when endSheet() returns, the completion has run and the
    // window is free for another sheet.
    endSheet(&sheet, ModalResponse::OK);
    EXPECT_EQ(response, ModalResponse::OK);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.parentWidget(), nullptr) << "its earlier parent is back";
    EXPECT_EQ(sheetParent(&sheet), nullptr);
    EXPECT_EQ(attachedSheet(&window), nullptr);

    response = 12345;
    endSheet(&sheet, ModalResponse::OK);
    EXPECT_EQ(response, 12345) << "a sheet that is not attached ends nothing";
}

TEST(Sheets, ASecondSheetWaitsForTheFirst)
{
    QWidget window;
    window.show();
    QLabel first;
    QLabel second;
    QList<int> ended;
    beginSheet(&window, &first, [&ended](int code) { ended.append(code); });
    // Adding 100 tells the two completions apart in the shared list.
    beginSheet(&window, &second, [&ended](int code) { ended.append(code + 100); });
    EXPECT_EQ(attachedSheet(&window), &first);
    EXPECT_FALSE(second.isVisible());
    // Ending the first sheet attaches and shows the waiting one within the same call; no event
    // loop has to run.
    endSheet(&first, ModalResponse::Cancel);
    EXPECT_EQ(attachedSheet(&window), &second);
    EXPECT_TRUE(second.isVisible());
    // Without a code, endSheet() reports Stop, so the second completion appends Stop + 100.
    endSheet(&second);
    EXPECT_EQ(ended, (QList<int> {ModalResponse::Cancel, ModalResponse::Stop + 100}));
}

TEST(Sheets, DialogsAndClosedSheetsEndTheirSheet)
{
    QWidget window;
    window.show();
    QDialog dialog;
    int response = 12345;
    beginSheet(&window, &dialog, [&response](int code) { response = code; });
    // Neither ending here goes through endSheet(): a dialog's accept() is reported as OK, and
    // closing a plain widget further down as Cancel.
    dialog.accept();
    EXPECT_EQ(response, ModalResponse::OK);
    EXPECT_EQ(attachedSheet(&window), nullptr);

    QLabel plain;
    beginSheet(&window, &plain, [&response](int code) { response = code; });
    plain.close();
    EXPECT_EQ(response, ModalResponse::Cancel);
    EXPECT_EQ(attachedSheet(&window), nullptr);
}

TEST(Sheets, ACompletionMayBeginTheNextSheet)
{
    QWidget window;
    window.show();
    QLabel first;
    QLabel second;
    // The completion begins a sheet on the same window while endSheet() for the first is still
    // running, so that call must not clear the new attachment when it goes on.
    beginSheet(&window, &first, [&](int) { beginSheet(&window, &second); });
    endSheet(&first);
    EXPECT_EQ(attachedSheet(&window), &second);
    endSheet(&second);
}

TEST(ModalSessions, StopModalEndsTheSessionWithItsCode)
{
    // The code is not kept for later either: the session below returns 42, not 5.
    stopModal(5); // nothing runs: nothing happens
    QWidget window;
    // Queued beforehand because runModal() blocks until its session ends; without this block the
    // test would hang.
    later([&window] {
        EXPECT_EQ(modalWindow(), &window);
        EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
        stopModal(42);
    });
    EXPECT_EQ(runModal(&window), 42);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
    EXPECT_EQ(modalWindow(), nullptr);
}

TEST(ModalSessions, ClosingTheWindowEndsItsSession)
{
    QWidget window;
    later([&window] { window.close(); });
    // A closed window ends a modal session with Abort, whereas a closed sheet reports Cancel.
    EXPECT_EQ(runModal(&window), ModalResponse::Abort);

    QDialog dialog;
    later([&dialog] { dialog.accept(); });
    EXPECT_EQ(runModal(&dialog), ModalResponse::OK);
}

TEST(ModalSessions, SessionsNest)
{
    QWidget outer;
    QWidget inner;
    int innerCode = 0;
    // The outer session's loop runs this block, which queues a stop and starts the inner session.
    // The inner loop then runs that stop, which ends only the innermost session, so the inner
    // runModal() returns 2. The outer window is modal again, and stopModal(1) ends its session
    // once the block returns.
    later([&] {
        later([] { stopModal(2); });
        innerCode = runModal(&inner);
        EXPECT_EQ(modalWindow(), &outer);
        stopModal(1);
    });
    EXPECT_EQ(runModal(&outer), 1);
    EXPECT_EQ(innerCode, 2);
}

// Q_OBJECT gives the class a meta-object of its own, which the registry uses as its key and
// qobject_cast needs to recognise it. As the class is declared in a source file, the .moc file has
// to be included at the end.
class PromptController : public WindowController
{
    Q_OBJECT
public:
    using WindowController::WindowController;
    // The window owns the field, so a QPointer is used, which turns null when the field is deleted
    // with it.
    QPointer<QLineEdit> field;
    int loads = 0;

protected:
    void windowDidLoad() override { ++loads; }
};

class LayoutsByName : public ::testing::Test
{
protected:
    // Registers the same layout name in two libraries with different object names, so a test can
    // tell from the loaded widget which library was searched.
    void SetUp() override
    {
        LayoutRegistry::registerClass(PromptController::staticMetaObject, u"TestKit"_s);
        LayoutRegistry::registerLayout(u"TestKit"_s, u"Prompt"_s, [](QObject *owner) {
            auto *window = new QWidget;
            window->setObjectName(u"kit prompt"_s);
            auto *field = new QLineEdit(window);
            // The owner arrives as a plain QObject, so the outlet is set only if it is a
            // PromptController; the window is built for other owners all the same.
            if (auto *controller = qobject_cast<PromptController *>(owner))
                controller->field = field;
            return window;
        });
        // The application's own layout of the same name must not be the one a kit class loads.
        LayoutRegistry::registerLayout(u"Vantrel"_s, u"Prompt"_s, [](QObject *) {
            auto *window = new QWidget;
            window->setObjectName(u"application prompt"_s);
            return window;
        });
    }
    void TearDown() override
    {
        // Layouts are registered for the whole process, so they are removed after each test. The
        // class registration stays and is repeated by the next SetUp().
        LayoutRegistry::unregisterLayout(u"TestKit"_s, u"Prompt"_s);
        LayoutRegistry::unregisterLayout(u"Vantrel"_s, u"Prompt"_s);
    }
};

TEST_F(LayoutsByName, AControllerLoadsItsClasssLayoutOnFirstAccess)
{
    EXPECT_EQ(LayoutRegistry::libraryForClass(PromptController::staticMetaObject), u"TestKit"_s);
    // WindowController itself is not registered by this fixture and belongs to the application's
    // library.
    EXPECT_EQ(LayoutRegistry::libraryForClass(WindowController::staticMetaObject), u"Vantrel"_s);

    auto *controller = new PromptController(u"Prompt"_s);
    EXPECT_FALSE(controller->isWindowLoaded());
    EXPECT_TRUE(controller->field.isNull());
    // This first call does all the loading: it runs the layout with the controller as owner, which
    // sets the outlet, and then windowDidLoad(). Later calls return the same window and leave
    // loads at 1.
    QWidget *window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), u"kit prompt"_s);
    EXPECT_TRUE(controller->isWindowLoaded());
    EXPECT_FALSE(controller->field.isNull()) << "the layout connected the outlet";
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(WindowController::forWindow(window), controller);

    controller->showWindow();
    EXPECT_TRUE(window->isVisible());
    controller->close();
    EXPECT_FALSE(window->isVisible());

    QObject document;
    controller->setDocument(&document);
    EXPECT_EQ(controller->document(), &document);

    QPointer<QWidget> watched = window;
    delete controller;
    EXPECT_TRUE(watched.isNull()) << "the controller owns its window";
}

TEST_F(LayoutsByName, AControllerWithoutALayoutHasNoWindow)
{
    WindowController controller;
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_FALSE(controller.isWindowLoaded());
    // With no window to show, this must simply return.
    controller.showWindow();
    EXPECT_EQ(LayoutRegistry::load(u"TestKit"_s, u"Missing"_s, &controller), nullptr);
}

TEST_F(LayoutsByName, AViewControllerBuildsItsViewOnceAndAnEmptyOneWithoutALayout)
{
    // The library is named outright, so the application's "Prompt" is loaded although the kit has
    // one too.
    ViewController named(u"Prompt"_s, u"Vantrel"_s);
    EXPECT_FALSE(named.isViewLoaded());
    QWidget *view = named.view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), u"application prompt"_s);
    EXPECT_EQ(named.view(), view);

    ViewController unnamed;
    // Without a layout, a view controller makes an empty widget, where a window controller returns
    // null.
    QWidget *empty = unnamed.view();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(unnamed.isViewLoaded());
    EXPECT_TRUE(empty->children().isEmpty());
}

TEST_F(LayoutsByName, AViewPlacedInAWindowOutlivesItsController)
{
    QWidget window;
    QPointer<QWidget> placed;
    QPointer<QWidget> loose;
    {
        ViewController a;
        placed = a.view();
        // Both controllers die at the end of this block. A view with a parent belongs to that
        // parent and must survive, while one without a parent goes with its controller.
        placed->setParent(&window);
        ViewController b;
        loose = b.view();
    }
    EXPECT_FALSE(placed.isNull());
    EXPECT_TRUE(loose.isNull());
}

TEST(MainThread, AMisuseIsReportedNotIgnored)
{
    QString reported;
    const auto previous = setMainThreadViolationHandler([&reported](const char *where) { reported = QString::fromLatin1(where); });
    EXPECT_TRUE(checkMainThread("on the main thread"));
    bool answer = true;
    // The answer starts as true, so false can only come from the call. The worker writes both
    // variables, so they may be read only after join(). No events run in between, so the handler
    // must be called directly from the check.
    std::thread worker([&answer] { answer = checkMainThread("TestEntryPoint"); });
    worker.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(reported, u"TestEntryPoint"_s);
    setMainThreadViolationHandler(previous);
}

} // namespace

#include "WindowsTest.moc"
