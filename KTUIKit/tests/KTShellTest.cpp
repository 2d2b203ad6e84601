// The application shell's logic that a plain QApplication reaches: the appearance style, the exception
// ignore table, console-log trimming, the target-action override and the menu-modifier tracking.

#include <KTFoundation/Monitors/KTAppMovementMonitor.h>
#include <KTUIKit/Application/KTAppearanceStyle.h>
#include <KTUIKit/Application/KTConsoleLog.h>
#include <KTUIKit/Application/KTExceptionFiltering.h>
#include <KTUIKit/Application/KTTargetActionOverrideHandler.h>
#include <KTUIKit/Menus/KTMenuModifierTracker.h>
#include <KTUIKit/Menus/KTMenuTrackingObserver.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Windows/Window.h>
#include <Platform/UI/Windows/WindowController.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// ---- Appearance style ----------------------------------------------------------------------------------

class AppearanceStyleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stored key and the application's appearance both outlive a test, so they are cleared
        // before each test and again after it.
        defaults.removeObject(defaultAppearanceStyleKey());
        platform::Appearance::setApplicationAppearance(std::nullopt);
    }
    void TearDown() override
    {
        defaults.removeObject(defaultAppearanceStyleKey());
        platform::Appearance::setApplicationAppearance(std::nullopt);
    }
    // Counts the notifications of one name posted while the block runs. Calls can be nested, as
    // the tests below do, to count two names over the same action.
    int count(const QString &name, const std::function<void()> &block)
    {
        int posted = 0;
        // The handler writes to the counter by reference. The token is declared after the counter
        // and is therefore destroyed before it.
        auto token = platform::NotificationCenter::defaultCenter().addObserver(name, nullptr, [&](const platform::Notification &note) {
            EXPECT_EQ(note.sender, QCoreApplication::instance());
            ++posted;
        });
        block();
        return posted;
    }
    // A domain of its own keeps these tests apart from the settings of the application.
    platform::UserDefaults defaults {u"com.fenwary.test.appearance"_s};
};

struct StoredStyleCase
{
    const char *name;
    // An invalid QVariant means that nothing is stored.
    QVariant stored;
    KTUserInterfaceAppearanceStyle expected;
};

class StoredAppearanceStyleTest : public AppearanceStyleTest, public ::testing::WithParamInterface<StoredStyleCase>
{
};

TEST_P(StoredAppearanceStyleTest, ReadsTheStoredValue)
{
    // Skipping the write leaves the key missing, which is a different case from storing 0.
    if (GetParam().stored.isValid())
        defaults.setValue(defaultAppearanceStyleKey(), GetParam().stored);
    EXPECT_EQ(ktDefaultAppearanceStyle(defaults), GetParam().expected);
    switchToDefaultAppearance(defaults);
    // An unspecified style leaves the application without an appearance of its own; light and dark
    // set one.
    const bool pinned = GetParam().expected != KTUserInterfaceAppearanceStyle::unspecified;
    EXPECT_EQ(platform::Appearance::applicationAppearance().has_value(), pinned);
}

// Only the integers 1 and 2 name a style. Other numbers fall back to unspecified, and so does the
// text "2", which is not converted to a number.
INSTANTIATE_TEST_SUITE_P(Values, StoredAppearanceStyleTest,
    ::testing::Values(StoredStyleCase {"Missing", QVariant(), KTUserInterfaceAppearanceStyle::unspecified},
        StoredStyleCase {"Zero", QVariant(qint64(0)), KTUserInterfaceAppearanceStyle::unspecified},
        StoredStyleCase {"Light", QVariant(qint64(1)), KTUserInterfaceAppearanceStyle::light},
        StoredStyleCase {"Dark", QVariant(qint64(2)), KTUserInterfaceAppearanceStyle::dark},
        StoredStyleCase {"Three", QVariant(qint64(3)), KTUserInterfaceAppearanceStyle::unspecified},
        StoredStyleCase {"Negative", QVariant(qint64(-1)), KTUserInterfaceAppearanceStyle::unspecified},
        StoredStyleCase {"Text", QVariant(u"2"_s), KTUserInterfaceAppearanceStyle::unspecified}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppearanceStyleTest, SettingDarkStoresItAppliesItAndPostsEachNotificationOnce)
{
    // With the observation alive, the write below is also seen as a change of the key. The counts
    // of one show that setting and observing together do not post twice.
    KTApplicationAppearanceObservation observation(defaults);
    int styleChanges = 0;
    const int effectiveChanges = count(KTApplicationEffectiveAppearanceDidChangeNotification(), [&] {
        // The inner count runs inside the outer block, so a single call to the setter is measured
        // for both names.
        styleChanges = count(
            KTApplicationDefaultAppearanceStyleDidChangeNotification(), [&] { ktSetDefaultAppearanceStyle(KTUserInterfaceAppearanceStyle::dark, defaults); });
    });
    EXPECT_EQ(styleChanges, 1);
    EXPECT_EQ(effectiveChanges, 1);
    EXPECT_EQ(defaults.objectForKey(defaultAppearanceStyleKey()).toLongLong(), 2);
    EXPECT_TRUE(ktIsDarkMode());

    ktSetDefaultAppearanceStyle(KTUserInterfaceAppearanceStyle::unspecified, defaults);
    // Unspecified is stored by removing the key and not by writing 0, so a later read finds
    // nothing at all.
    EXPECT_FALSE(defaults.existsInPersistentDomain(defaultAppearanceStyleKey()));
    EXPECT_FALSE(defaults.objectForKey(defaultAppearanceStyleKey()).isValid());
    EXPECT_FALSE(platform::Appearance::applicationAppearance().has_value());
}

TEST_F(AppearanceStyleTest, AnyWriterOfTheKeyIsAppliedAtOnceAndTheStoredStyleAtObservationStart)
{
    // Written before the observation exists, so the dark look below can come only from its reading
    // the stored style when it starts.
    defaults.setValue(defaultAppearanceStyleKey(), qint64(2));
    KTApplicationAppearanceObservation observation(defaults);
    EXPECT_TRUE(ktIsDarkMode());
    // Goes straight to the defaults, past ktSetDefaultAppearanceStyle(). The new look has to be in
    // place when this call returns, with no event loop in between.
    defaults.setValue(defaultAppearanceStyleKey(), qint64(1));
    EXPECT_FALSE(ktIsDarkMode());
    EXPECT_EQ(platform::Appearance::applicationAppearance(), platform::Appearance(platform::Appearance::Name::Light));
}

TEST_F(AppearanceStyleTest, SwitchingChangesTheLookButNotTheStoredStyle)
{
    ktSetDefaultAppearanceStyle(KTUserInterfaceAppearanceStyle::light, defaults);
    // Changes the look alone. The stored style stays light, and switchToDefaultAppearance() uses
    // it to find its way back.
    switchToDarkAppearance();
    EXPECT_TRUE(isDarkMode());
    EXPECT_EQ(ktDefaultAppearanceStyle(defaults), KTUserInterfaceAppearanceStyle::light);
    switchToDefaultAppearance(defaults);
    EXPECT_FALSE(isDarkMode());
    // Unlike the switch to the default, this ignores the stored light style and removes the
    // application's own appearance.
    switchToSystemAppearance();
    EXPECT_FALSE(platform::Appearance::applicationAppearance().has_value());
}

// ---- Exception ignore table ----------------------------------------------------------------------------

struct ExceptionCase
{
    const char *name;
    KTExceptionInfo exception;
    bool ignored;
};

class ExceptionIgnoreTest : public ::testing::TestWithParam<ExceptionCase>
{
};

TEST_P(ExceptionIgnoreTest, FollowsTheIgnoreTable)
{
    EXPECT_EQ(ktShouldIgnoreException(GetParam().exception), GetParam().ignored);
}

// Builds an exception with no return addresses. A missing reason or stack is passed as nullopt,
// which the rules can tell from an empty one.
KTExceptionInfo exception(const QString &name, std::optional<QString> reason, std::optional<QStringList> symbols = std::nullopt)
{
    return {name, std::move(reason), std::move(symbols), std::nullopt};
}

// Cases come in pairs that differ in one condition. The key-code text counts only at the start of
// the reason. A range exception is ignored only with a stack symbol containing MLTE, so one
// without a stack is not ignored. The remote-view text needs the failed assertion in front of it,
// while the accessibility exception is ignored by its name, even without a reason.
INSTANTIATE_TEST_SUITE_P(Rules, ExceptionIgnoreTest,
    ::testing::Values(ExceptionCase {"KeyCode", exception(u"X"_s, u"Failed to get KeyCode from EventRef 12"_s), true},
        ExceptionCase {"KeyCodeNotAtStart", exception(u"X"_s, u"Oops: Failed to get KeyCode from EventRef"_s), false},
        ExceptionCase {"AccessibilityName", exception(u"NSAccessibilityException"_s, std::nullopt), true},
        ExceptionCase {"InvalidEventMessage", exception(u"X"_s, uR"(Invalid message sent to event "NSEvent: type=KeyDown")"_s), true},
        ExceptionCase {"PortTimeout", exception(u"NSPortTimeoutException"_s, u"late"_s), true},
        ExceptionCase {"RangeWithMLTE", exception(u"NSRangeException"_s, u"out of range"_s, QStringList {u"0 Foo"_s, u"1 MLTEBar"_s}), true},
        ExceptionCase {"RangeWithoutMLTE", exception(u"NSRangeException"_s, u"out of range"_s, QStringList {u"0 Foo"_s}), false},
        ExceptionCase {"RangeWithoutStack", exception(u"NSRangeException"_s, u"out of range"_s), false},
        ExceptionCase {"DocumentOperation", exception(u"X"_s, u"in -[_NSDocumentBasicAsyncOperation start] failed"_s), true},
        ExceptionCase {"TextLocation", exception(u"X"_s, u"at NSCountableTextLocation compare: nil"_s), true},
        ExceptionCase {"RemoteView", exception(u"X"_s, u"assertion failed: bad order in -[NSRemoteView containingWindowWillOrderOnScreen:]"_s), true},
        ExceptionCase {"RemoteViewWithoutAssertion", exception(u"X"_s, u"-[NSRemoteView containingWindowWillOrderOnScreen:]"_s), false},
        ExceptionCase {"NoReasonNoName", exception(u"std::runtime_error"_s, std::nullopt), false},
        ExceptionCase {"OrdinaryCxx", KTExceptionInfo::fromException(std::out_of_range("index 4")), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ExceptionDescriptionTest, NamesTheSystemTheApplicationAndTheStack)
{
    const KTExceptionInfo info = KTExceptionInfo::fromException(std::out_of_range("index 4"));
    // The name is that of the type thrown, in readable form, and not that of the std::exception
    // base class.
    EXPECT_EQ(info.name, u"std::out_of_range"_s);
    EXPECT_EQ(info.reason, u"index 4"_s);
    const QString description = exceptionDescriptionForLog(info);
    // The system name is fixed to Linux, so this test expects to run there.
    EXPECT_TRUE(description.startsWith(u"System: Linux"_s)) << qPrintable(description);
    EXPECT_TRUE(description.contains(u"\nApplication: "_s));
    EXPECT_TRUE(description.endsWith(u"index 4\nTerminating application because of exception std::out_of_range: index 4"_s)) << qPrintable(description);

    KTExceptionInfo withStack = info;
    // With return addresses present the description ends in their list, written in lower-case
    // hexadecimal: 0x10 and 0xff. Without them, as above, it ends with the reason.
    withStack.callStackReturnAddresses = QList<quintptr> {0x10, 0xff};
    EXPECT_TRUE(exceptionDescriptionForLog(withStack).endsWith(u"with stack addresses (0x10, 0xff)"_s));
}

// ---- Console log ---------------------------------------------------------------------------------------

struct TrimCase
{
    const char *name;
    QByteArray contents;
    QByteArray kept;
};

class ConsoleLogTrimTest : public ::testing::TestWithParam<TrimCase>
{
};

TEST_P(ConsoleLogTrimTest, KeepsWhatFollowsTheFirstLineBreakOfTheLastBytes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Console.log"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().contents);
    // Closing writes out the buffered bytes, so the trimming works on the complete file.
    file.close();
    ktTrimConsoleLog(path);
    QFile result(path);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    const QByteArray kept = result.readAll();
    // Sizes are compared first, and the contents through a plain bool, so a failure prints two
    // numbers instead of two huge byte arrays.
    EXPECT_EQ(kept.size(), GetParam().kept.size());
    EXPECT_TRUE(kept == GetParam().kept);
}

const QByteArray limitLine = QByteArray(KTConsoleLogKeptLength, 'a');

// Call the limit N. A file of N bytes is kept whole, even without a line break; one byte more and
// the first, partial line of the last N bytes goes, which here is everything. In the run case the
// last N bytes are one "x", N - 10 "y" and 9 bytes of breaks and "tail\n"; the four breaks are
// dropped as one run. In the last case the tail starts right after the first break, so the "p"
// line counts as partial and only "end" stays.
INSTANTIATE_TEST_SUITE_P(Logs, ConsoleLogTrimTest,
    ::testing::Values(TrimCase {"Empty", QByteArray(), QByteArray()}, TrimCase {"ExactlyTheLimit", limitLine, limitLine},
        TrimCase {"OneMoreWithoutLineBreak", limitLine + 'b', QByteArray()},
        TrimCase {"RunOfBreaksDropped", QByteArray(5000, 'x') + QByteArray(KTConsoleLogKeptLength - 10, 'y') + "\r\n\n\rtail\n", "tail\n"},
        TrimCase {"EndsInTheRun", QByteArray(KTConsoleLogKeptLength, 'z') + "\n\r\n", QByteArray()},
        TrimCase {"BreakJustBeforeTheTailIsNotSeen", QByteArray(10, 'o') + '\n' + QByteArray(KTConsoleLogKeptLength - 4, 'p') + "\nend", "end"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConsoleLogTest, AMissingLogStaysMissingAndAnUnopenableLogLeavesStandardErrorAlone)
{
    QTemporaryDir folder;
    // Trimming must not create the file it was asked to shorten.
    ktTrimConsoleLog(folder.filePath(u"none.log"_s));
    EXPECT_FALSE(QFile::exists(folder.filePath(u"none.log"_s)));
    // The folder does not exist, so the file cannot be opened. The call reports this with false.
    EXPECT_FALSE(ktRedirectStandardErrorToFile(folder.filePath(u"missing/folder/Console.log"_s)));
}

TEST(ConsoleLogTest, TheLogIsReadableOnlyByItsUserWhateverItWasBefore)
{
    // Both ways are needed: a new file gets its mode on creation, while an existing one keeps its
    // old mode unless it is changed.
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an older log open to all" : "no log yet");
        QTemporaryDir folder;
        const QString logPath = folder.filePath(u"Console.log"_s);
        if (existed) {
            QFile older(logPath);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("/home/someone/Puzzles/secret.puz\n");
            older.close();
            // Set explicitly, because the mode of a newly created file depends on the umask of the
            // process.
            ASSERT_EQ(::chmod(QFile::encodeName(logPath).constData(), 0644), 0);
        }
        // Enabling the log redirects standard error for the whole process. The saved descriptor is
        // put back right after the call, before the checks, so that later output does not end up
        // in the temporary log.
        const int savedStandardError = ::dup(STDERR_FILENO);
        ASSERT_GE(savedStandardError, 0);
        const QString path = ktEnableConsoleLoggingInFolder(folder.path());
        ::dup2(savedStandardError, STDERR_FILENO);
        ::close(savedStandardError);
        EXPECT_EQ(path, logPath);
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the file-type bits and leaves the permissions: read and write for the
        // owner, nothing for group and others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// ---- Activation ----------------------------------------------------------------------------------------

TEST(ApplicationActivationTest, TheKitsObserversHearTheApplicationBecomeActive)
{
    platform::Window window;
    window.show();
    int heard = 0;
    const platform::ObserverToken observer = platform::NotificationCenter::defaultCenter().addObserver(
        KTApplicationDidBecomeActiveNotification, nullptr, [&heard](const platform::Notification &) { ++heard; });
    // The signal is emitted by hand, so the result does not depend on the window system. Going
    // inactive first makes the next signal a real change, and the count of 1 shows that the
    // inactive state is not announced as an activation.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(heard, 1);
}

// ---- Target-action override ----------------------------------------------------------------------------

class OverridingDocument : public QObject, public KTTargetActionOverrideHandler
{
public:
    // Null means that this handler does not replace the target, and the search goes on to the next
    // candidate.
    QObject *replacement = nullptr;
    QObject *overrideTarget(const QString &, QObject *, QObject *) override { return replacement; }
};

class OverridingWindow : public QWidget, public KTTargetActionOverrideHandler
{
public:
    QObject *replacement = nullptr;
    QObject *overrideTarget(const QString &, QObject *, QObject *) override { return replacement; }
};

TEST(TargetActionOverrideTest, TheKeyWindowsDocumentThenTheWindowThenTheProposedTarget)
{
    QObject proposed, fromDocument, fromWindow;
    // Checked before a window is shown, while there is no key window to ask.
    EXPECT_EQ(ktEffectiveActionTarget(u"copy:"_s, &proposed, nullptr), &proposed) << "no key window";

    auto *window = new OverridingWindow;
    platform::WindowController controller(window);
    OverridingDocument document;
    controller.setDocument(&document);
    window->show();
    QApplication::setActiveWindow(window);
    // Activation is asynchronous, and the handlers are found through the key window, so the test
    // waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    EXPECT_EQ(ktEffectiveActionTarget(u"copy:"_s, &proposed, nullptr), &proposed);
    window->replacement = &fromWindow;
    EXPECT_EQ(ktEffectiveActionTarget(u"copy:"_s, &proposed, nullptr), &fromWindow);
    // The window's replacement stays set, so this result shows that the document is preferred and
    // not merely asked.
    document.replacement = &fromDocument;
    EXPECT_EQ(ktEffectiveActionTarget(u"copy:"_s, &proposed, nullptr), &fromDocument);
}

// ---- Menu-modifier tracking ----------------------------------------------------------------------------

class MenuTrackingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        menu.addAction(u"Item"_s);
        observer.registerMenuTrackingModifierKeyObserver([this](QMenu *m, Qt::KeyboardModifiers flags) { calls.push_back({m, flags}); });
        // A second handler shows that registering adds to the first one and does not replace it.
        observer.registerMenuTrackingModifierKeyObserver([this](QMenu *, Qt::KeyboardModifiers) { ++secondHandlerCalls; });
    }
    // Closes the menu while the members still exist. The handlers write to the call list, which is
    // destroyed before the menu and the observer.
    void TearDown() override { menu.hide(); }
    void openMenu()
    {
        // popup() returns at once, unlike exec(), so the test can go on to send keys while the
        // menu is open.
        menu.popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    }

    KTMenuTrackingObserver observer;
    QMenu menu;
    std::vector<std::pair<QMenu *, Qt::KeyboardModifiers>> calls;
    int secondHandlerCalls = 0;
};

TEST_F(MenuTrackingTest, ModifierPressAndReleaseWhileAMenuIsOpenCallEveryHandler)
{
    openMenu();
    // The observer installs its modifier tracking through the main queue after the menu opens.
    // Without draining the queue it would not be observing yet.
    platform::MainQueue::drain();
    EXPECT_TRUE(observer.isObservingModifiers());
    EXPECT_TRUE(calls.empty()) << "opening a menu alone calls nothing";

    // Alt would close a Qt menu (it moves the keyboard to the menu bar); Shift and Control leave it open.
    QTest::keyPress(&menu, Qt::Key_Shift);
    QTest::keyRelease(&menu, Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, &menu);
    EXPECT_EQ(calls[0].second, Qt::ShiftModifier);
    // The release reports the modifiers left afterwards, which are none, although the event is
    // sent with Shift still in its state.
    EXPECT_EQ(calls[1].second, Qt::NoModifier);
    EXPECT_EQ(secondHandlerCalls, 2);

    menu.hide();
    EXPECT_FALSE(observer.isObservingModifiers());
    // A different widget receives these keys, since tracking covers the application and has to be
    // gone everywhere once the menu closes.
    QWidget other;
    QTest::keyPress(&other, Qt::Key_Control);
    QTest::keyRelease(&other, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(calls.size(), 2u) << "no menu open: no handler";
}

TEST_F(MenuTrackingTest, AnEndBeforeTheDeferredInstallationCancelsIt)
{
    openMenu();
    // Hidden before the queue has run, so the installation is still pending. When it is drained it
    // must do nothing, or the tracking would stay on with no menu open.
    menu.hide();
    platform::MainQueue::drain();
    EXPECT_FALSE(observer.isObservingModifiers());
    QWidget other;
    QTest::keyPress(&other, Qt::Key_Shift);
    QTest::keyRelease(&other, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(calls.empty());
}

TEST(MenuModifierTrackerTest, WithoutAProviderOnlyTheFlagsAreRecorded)
{
    KTMenuModifierTracker tracker;
    QWidget widget;
    tracker.beginTracking();
    EXPECT_TRUE(tracker.isTracking());
    QTest::keyPress(&widget, Qt::Key_Shift);
    EXPECT_EQ(tracker.modifierFlags(), Qt::ShiftModifier);
    // Shift is the single modifier held. It is returned because it is among the candidates; with
    // Alt as the only candidate, the next call finds no match.
    EXPECT_EQ(tracker.solitaryModifier({Qt::ShiftModifier, Qt::AltModifier}), Qt::ShiftModifier);
    EXPECT_EQ(tracker.solitaryModifier({Qt::AltModifier}), Qt::NoModifier);
    EXPECT_FALSE(tracker.hasPushedCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QTest::keyRelease(&widget, Qt::Key_Shift, Qt::ShiftModifier);
    tracker.endTracking();
}

TEST(MenuModifierTrackerTest, TheProvidersCursorIsPushedPoppedOnChangeAndGoneAfterTracking)
{
    KTMenuModifierTracker tracker;
    tracker.setCursorProvider([](Qt::KeyboardModifiers flags) -> std::optional<QCursor> {
        // The comparison is exact: Alt alone gives one cursor, Alt with Shift another, and other
        // combinations none.
        if (flags == Qt::AltModifier)
            return ktRevealCursor();
        if (flags == (Qt::AltModifier | Qt::ShiftModifier))
            return ktEditCursor();
        return std::nullopt;
    });
    QWidget widget;
    tracker.beginTracking();
    EXPECT_FALSE(tracker.hasPushedCursor()) << "nil for no modifiers pushes nothing";
    QTest::keyPress(&widget, Qt::Key_Alt);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    // The cursors are told apart by their hot spots, (9, 5) for reveal and (0, 15) for edit.
    EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(9, 5));
    QTest::keyPress(&widget, Qt::Key_Shift, Qt::AltModifier);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(0, 15));
    // Qt keeps override cursors on a stack, and this removes one entry. Finding none beneath
    // proves that the tracker had a single cursor on it.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the previous cursor was popped before the next was pushed";
    // Puts back the entry just removed by hand, so that endTracking() has its cursor to pop and
    // the stack is balanced again.
    QGuiApplication::setOverrideCursor(ktEditCursor());
    tracker.endTracking();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(tracker.hasPushedCursor());
    QTest::keyRelease(&widget, Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyRelease(&widget, Qt::Key_Alt, Qt::AltModifier);
}

TEST(MenuModifierTrackerTest, TheCursorsHaveTheirHotSpots)
{
    EXPECT_EQ(ktEditCursor().hotSpot(), QPoint(0, 15));
    EXPECT_EQ(ktRevealCursor().hotSpot(), QPoint(9, 5));
    // The click point of this cursor is not covered by the tracking test above, so it is pinned
    // here, along with the presence of its picture.
    EXPECT_EQ(ktShortcutCursor().hotSpot(), QPoint(8, 8));
    EXPECT_FALSE(ktShortcutCursor().pixmap().isNull());
}

struct StatusItemCase
{
    const char *name;
    // An empty rectangle stands for an item whose place is unknown.
    QRect item;
    bool leftToRight;
    QPoint expected;
};

class StatusItemMenuTest : public ::testing::TestWithParam<StatusItemCase>
{
};

TEST_P(StatusItemMenuTest, PlacesTheMenu)
{
    // The screen is 1600 by 1200 with its origin at 0, so its last column is x = 1599.
    EXPECT_EQ(ktStatusItemMenuPosition(GetParam().item, QRect(0, 0, 1600, 1200), GetParam().leftToRight), GetParam().expected);
}

// An item inside the screen gets its menu at its left edge, just below it: (800, 0) with height 24
// gives (800, 24). Otherwise the menu goes to the top corner, at 1599 for left to right and at 0
// for right to left. This covers an item reaching 1590 + 24 = 1614, past the edge, an unknown one,
// and one at x = 0, which is not taken as a real position.
INSTANTIATE_TEST_SUITE_P(Positions, StatusItemMenuTest,
    ::testing::Values(StatusItemCase {"Inside", QRect(800, 0, 24, 24), true, QPoint(800, 24)},
        StatusItemCase {"OffTheRight", QRect(1590, 0, 24, 24), true, QPoint(1599, 0)},
        StatusItemCase {"AtTheLeftEdge", QRect(0, 0, 24, 24), true, QPoint(1599, 0)},
        StatusItemCase {"OffTheRightRightToLeft", QRect(1590, 0, 24, 24), false, QPoint(0, 0)}, StatusItemCase {"Unknown", QRect(), true, QPoint(1599, 0)}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
