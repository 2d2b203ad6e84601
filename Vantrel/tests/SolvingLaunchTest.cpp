// The program as a solver meets it, one launch per test: Clear and Switch Direction from a puzzle window's own
// menus, a Sources menu pick whose newest puzzle the library holds, the welcome window over a library holding an
// imported puzzle (and coming back after an alert), a puzzle window that opens while the welcome window shows, and
// the settings opened from the welcome window's menu taking the keyboard and the mouse.

#include "LaunchTestSupport.h"

#include <Vantrel/App/PuzzleDocumentController.h>
#include <Vantrel/App/VantrelApp.h>
#include <Vantrel/App/VantrelMainMenu.h>
#include <Vantrel/Preferences/PreferenceWindowController.h>

#include <Gridscape/Calendar/VantrelCalendarPicker.h>
#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/View/PuzzleView.h>
#include <KTUIKit/Alerts/KTAlertPanel.h>
#include <KTUIKit/Application/KTMainMenu.h>
#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>
#include <VantrelFoundation/tests/PuzzleLibraryTestSupport.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Tables/IndexSet.h>
#include <Platform/UI/Windows/ModalSession.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

using launchtest::AlertAnswerer;
using launchtest::rowOfSource;
using launchtest::settle;

QVariantMap dailySource()
{
    return {{kPuzzleSourceNameKey, u"Daily Grid"_s}, {kPuzzleSourceUniqueIdentifer, u"daily"_s},
        {kPuzzleSourceURLKey, u"http://127.0.0.1:1/daily/%Y%m%d.puz"_s}, {kPuzzleSourceAvailableDaysKey, qint64(127)},
        {kPuzzlePublicationTimeZoneKey, u"America/New_York"_s}};
}

/**
 * Chooses the item for \a action of \a menu (one of the main menu's, which every puzzle window's menu bar shows)
 * as the menu does: validated first, which sets its title, then triggered when enabled. Answers the title shown.
 */
QString chooseFromMenu(QMenu *menu, const QString &action)
{
    QAction *item = vantrelMenuItem(menu, action);
    if (!menu || !item)
        return {};
    const bool enabled = platform::validateItem(item);
    const QString shownTitle = item->text();
    if (enabled)
        item->trigger();
    settle();
    return shownTitle;
}

/** A click in the middle of a square, as the person selecting it gives it. */
void clickSquare(PuzzleView &view, GridPosition square)
{
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.displayRect(square).center().toPoint());
}

PuzzleDocument *onlyPuzzleDocument()
{
    const auto documents = VantrelApp::shared()->documentController()->documents();
    return documents.size() == 1 ? qobject_cast<PuzzleDocument *>(documents.first()) : nullptr;
}

TEST(LaunchMenus, ClearAndSwitchDirectionReachTheGridFromThePuzzleWindowsMenus)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"menus.vantrel"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PuzzleLibraryTesting::nativeBytes(*PuzzleLibraryTesting::smallPuzzle(u"Menus"_s, 2026, 1, 7)));
    }
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch(LaunchRequest::fromArguments({path}, dir.path()));
    settle();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), u"Vantrel"_s) << "what dialog titles show";

    PuzzleDocument *document = onlyPuzzleDocument();
    ASSERT_NE(document, nullptr);
    QWidget *window = document->mainWindowController()->window();
    PuzzleView *view = document->mainWindowController()->puzzleView();
    ASSERT_TRUE(window && view);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // Edit ▸ Clear, which the grid calls "Clear Word" while it has the focus, and Puzzle ▸ Switch Direction
    // reach the grid's own commands: the clear and the user's direction switch with its rules (the jump to a
    // blank, retyping), not the bare toggle.
    clickSquare(*view, GridPosition {1, 1});
    ASSERT_EQ(QApplication::focusWidget(), view) << "a click puts the keyboard in the grid";
    QAction *clear = vantrelMenuItem(u"Edit"_s, u"clear:"_s);
    ASSERT_NE(clear, nullptr) << "the Edit menu has the item that clears";
    EXPECT_TRUE(platform::validateItem(clear));
    EXPECT_EQ(clear->text(), u"Clear Word"_s);
    EXPECT_EQ(platform::targetForAction(platform::itemAction(clear), platform::itemTarget(clear), clear), view);
    QAction *switchDirection = vantrelMenuItem(u"Puzzle"_s, u"changeOrientationBasedOnUserAction:"_s);
    ASSERT_NE(switchDirection, nullptr) << "Switch Direction sends the user's direction switch";
    EXPECT_EQ(switchDirection->text(), u"Switch Direction"_s);
    EXPECT_TRUE(platform::validateItem(switchDirection));
    EXPECT_EQ(platform::targetForAction(platform::itemAction(switchDirection), platform::itemTarget(switchDirection), switchDirection), view);
    EXPECT_EQ(vantrelMenuItem(u"Puzzle"_s, u"togglePuzzleFocusDirection:"_s), nullptr);

    // Another view taking the focus gives the item its own title back.
    view->clearFocus();
    EXPECT_EQ(clear->text(), u"Clear"_s);

    document->close();
    settle();
}

TEST(LaunchMenus, APickInTheSourcesMenuOpensTheLibrarysCopyOfTheNewestPuzzle)
{
    // As a launch saves it: the user's source, then the Imported Puzzles source the shipped list ends with.
    platform::UserDefaults::standard().setValue(u"PuzzleSources"_s, QVariantList {dailySource(), PuzzleAggregator::defaultPuzzleSourceDicts().constLast()});
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch({});
    settle();
    const auto &aggregator = VantrelApp::shared()->puzzleAggregator();
    ASSERT_NE(aggregator, nullptr);
    const auto source = aggregator->puzzleSource(u"daily"_s);
    ASSERT_NE(source, nullptr);
    const std::optional<KTCalendarDate> newest = source->latestPuzzleDate();
    ASSERT_TRUE(newest.has_value());
    const auto puzzle = PuzzleLibraryTesting::smallPuzzle(u"Newest"_s, newest->yearOfCommonEra(), newest->monthOfYear(), newest->dayOfMonth());
    const auto filed = aggregator->puzzleArchive()->savePuzzle(PuzzleData(source, PuzzleLibraryTesting::nativeBytes(*puzzle), CrosswordFormat::vantrel,
        PuzzleLibraryTesting::noonOf(newest->yearOfCommonEra(), newest->monthOfYear(), newest->dayOfMonth())));
    ASSERT_TRUE(filed.has_value());
    settle();

    AlertAnswerer alerts;
    EXPECT_EQ(chooseFromMenu(vantrelSourcesMenu(), u"openNextPuzzle:"_s), u"Daily Grid"_s);
    EXPECT_TRUE(alerts.headlines.isEmpty()) << alerts.headlines.join(u", "_s).toStdString();
    PuzzleDocument *document = onlyPuzzleDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->fileURL(), filed);
    EXPECT_TRUE(document->mainWindowController()->window()->isVisible());
    document->close();
    settle();
}

/** The row of the source named \a name in the welcome window's list, or -1. */
TEST(LaunchMenus, TheWelcomeWindowOpensAnImportedPuzzleOnItsDayAndComesBackAfterAnAlert)
{
    // The daily source and the Imported Puzzles source, which the shipped list ends with.
    QVariantList sources {dailySource()};
    sources.append(PuzzleAggregator::defaultPuzzleSourceDicts().constLast());
    platform::UserDefaults::standard().setValue(gridscape::kStoredPuzzleSourcesPropertyListKey, sources);
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch({});
    settle();
    const auto &aggregator = VantrelApp::shared()->puzzleAggregator();
    ASSERT_NE(aggregator, nullptr);

    // An NYT JSON puzzle opened once is filed in the library as an imported puzzle.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"imported.nytjson"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"puzzle_meta": {"formatType": "Normal", "publishType": "Daily", "title": "Imported", "printDate": "2024-01-05",
            "printDotw": 5, "editor": "E", "copyright": "C", "height": 2, "width": 2, "notes": [], "links": [], "layoutExtra": [], "author": "A"},
            "puzzle_data": {"layout": [1, 1, 1, 1], "answers": ["A", "B", "C", "D"],
            "clues": {"A": [{"clueNum": 1, "clueStart": 0, "clueEnd": 1, "value": "One"}], "D": [{"clueNum": 1, "clueStart": 0, "clueEnd": 2, "value": "Down"}]}}})");
    }
    {
        const auto opened = VantrelApp::shared()->documentController()->openDocument(QUrl::fromLocalFile(path), false);
        ASSERT_NE(opened.document, nullptr) << (opened.error ? opened.error->localizedFailureReason().toStdString() : std::string());
        settle();
        opened.document->close();
        settle();
    }
    const auto imported = aggregator->unsortedPuzzleSource();
    ASSERT_NE(imported, nullptr);
    const QList<PuzzleArchive::PuzzleInfo> infos = aggregator->puzzleInfos(imported);
    ASSERT_EQ(infos.size(), 1);
    // Its day in the calendar: the publication day it carries (else the day it was filed).
    const platform::Date filedAt = infos.first().publicationDate ? infos.first().publicationDate->date() : infos.first().downloadDate;
    const KTCalendarDate filingDay(filedAt.secondsSinceReferenceDate + 12 * 3600.0);

    AlertAnswerer alerts;
    int showings = 0;
    bool importedDaySelectable = false;
    recordingDelegate().whileWelcomeWindowShows = [&](WelcomeWindowController &controller) {
        ++showings;
        WelcomeViewController &view = *controller.welcomeViewController();
        if (showings == 1) {
            // A source whose day the library lacks: its download finds no server (port 1 of this computer refuses
            // every connection), which an alert says.
            const int row = rowOfSource(view, u"Daily Grid"_s);
            ASSERT_GE(row, 0);
            view.puzzleSourcesOutlineView()->selectRowIndexes(platform::IndexSet {row}, false);
            view.openButton()->click();
        } else if (showings == 2) {
            // Back after the alert: the imported puzzle's day is marked and opens the library's copy.
            const int row = rowOfSource(view, u"Imported Puzzles"_s);
            ASSERT_GE(row, 0);
            view.puzzleSourcesOutlineView()->selectRowIndexes(platform::IndexSet {row}, false);
            view.puzzleDatePicker()->setDate(filingDay);
            importedDaySelectable = view.dayProperties(filingDay).selectable;
            view.openButton()->click();
        } else {
            view.stopModalAndCancel();
        }
    };
    recordingDelegate().showWelcomeWindow();
    recordingDelegate().whileWelcomeWindowShows = nullptr;
    settle();

    EXPECT_EQ(alerts.headlines, QStringList {u"Puzzle Download Failed"_s}) << alerts.headlines.join(u" | "_s).toStdString();
    EXPECT_EQ(showings, 2) << "the welcome window came back once after the alert";
    EXPECT_TRUE(importedDaySelectable) << "the day the library holds is marked";
    PuzzleDocument *document = onlyPuzzleDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->fileURL().has_value());
    EXPECT_TRUE(document->fileURL()->toLocalFile().startsWith(aggregator->puzzleArchive()->localSolvingFolder().toLocalFile()))
        << "the library's copy, not the file first opened";
    document->close();
    settle();
}

TEST(LaunchMenus, APuzzleWindowThatOpensWhileTheWelcomeWindowShowsEndsItAndComesToTheFront)
{
    // As a launch saves it: the user's source, then the Imported Puzzles source the shipped list ends with.
    platform::UserDefaults::standard().setValue(u"PuzzleSources"_s, QVariantList {dailySource(), PuzzleAggregator::defaultPuzzleSourceDicts().constLast()});
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch({});
    settle();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"later.vantrel"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PuzzleLibraryTesting::nativeBytes(*PuzzleLibraryTesting::smallPuzzle(u"Later"_s, 2026, 1, 7)));
    }

    bool welcomeStayedUp = false;
    recordingDelegate().whileWelcomeWindowShows = [&](WelcomeWindowController &controller) {
        // As File ▸ Open… from the welcome window's menu button, or a file handed over by another launch.
        VantrelApp::shared()->documentController()->openDocument(QUrl::fromLocalFile(path), true);
        QTimer::singleShot(2000, &controller, [&welcomeStayedUp, &controller] {
            if (controller.window()->isVisible()) {
                welcomeStayedUp = true;
                controller.welcomeViewController()->stopModalAndCancel();
            }
        });
    };
    recordingDelegate().showWelcomeWindow();
    recordingDelegate().whileWelcomeWindowShows = nullptr;
    settle();

    EXPECT_FALSE(welcomeStayedUp) << "the welcome window ended when the puzzle window showed";
    EXPECT_FALSE(recordingDelegate().welcomeWindowController()->window()->isVisible());
    PuzzleDocument *document = onlyPuzzleDocument();
    ASSERT_NE(document, nullptr);
    QWidget *window = document->mainWindowController()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << "and it is the window in front";
    document->close();
    settle();
}

TEST(LaunchMenus, TheSettingsOpenedFromTheWelcomeWindowComeInFrontAndTakeTyping)
{
    // A new user's list: the Imported Puzzles source alone.
    platform::UserDefaults::standard().setValue(u"PuzzleSources"_s, QVariantList {PuzzleAggregator::defaultPuzzleSourceDicts().constLast()});
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, false);
    VantrelApp::shared()->launch({});
    settle();

    struct Route
    {
        const char *name;
        std::function<void(WelcomeWindowController &)> open;
    };
    const Route routes[] = {
        {"Ctrl+,", [](WelcomeWindowController &controller) { QTest::keyClick(controller.window()->windowHandle(), Qt::Key_Comma, Qt::ControlModifier); }},
        {"the menu item",
            [](WelcomeWindowController &controller) {
                QMenu *menu = controller.welcomeViewController()->menuButton()->menu();
                QAction *item = nullptr;
                for (QMenu *each : menu->findChildren<QMenu *>())
                    if (!item)
                        item = vantrelMenuItem(each, u"showPreferences:"_s);
                ASSERT_NE(item, nullptr);
                item->trigger();
            }},
    };
    QStringList outcomes;
    bool welcomeStayed = true;
    recordingDelegate().whileWelcomeWindowShows = [&](WelcomeWindowController &controller) {
        for (const Route &route : routes) {
            route.open(controller);
            settle();
            QWidget *settings = PreferenceWindowController::sharedInstance().window();
            const bool active = settings && settings->isVisible() && QTest::qWaitForWindowActive(settings, 2000);
            QString typed;
            if (auto *field = settings ? settings->findChild<QLineEdit *>(u"syncServerField"_s) : nullptr) {
                field->clear();
                // Through the window system's door, where a window blocked by a modal one takes nothing.
                QTest::mouseClick(settings->windowHandle(), Qt::LeftButton, {}, field->mapTo(settings, field->rect().center()));
                for (const char letter : {'h', 't', 't', 'p'})
                    QTest::keyClick(settings->windowHandle(), letter);
                typed = field->text();
                field->clear();
            }
            outcomes << u"%1: %2, typed \"%3\""_s.arg(QLatin1StringView(route.name), active ? u"active"_s : u"not active"_s, typed);
            if (settings)
                settings->close();
            settle();
        }
        welcomeStayed = controller.window()->isVisible();
        controller.welcomeViewController()->stopModalAndCancel();
    };
    recordingDelegate().showWelcomeWindow();
    recordingDelegate().whileWelcomeWindowShows = nullptr;
    settle();

    EXPECT_EQ(outcomes, (QStringList {u"Ctrl+,: active, typed \"http\""_s, u"the menu item: active, typed \"http\""_s}));
    EXPECT_TRUE(welcomeStayed) << "the welcome window waits behind the settings";
}

} // namespace
