// The start-up order through its seams, the restoration gate, the no-documents choice, the main menu of a
// puzzle window opened from the command line, and the Sources menu built from the saved source list.

#include "LaunchTestSupport.h"

#include <Vantrel/App/PuzzleDocumentController.h>
#include <Vantrel/App/VantrelApp.h>
#include <Vantrel/App/VantrelMainMenu.h>

#include <Vantrel/App/PuzzleOpeningActions.h>
#include <Vantrel/App/SourcesMenu.h>

#include <Gridscape/Preferences/GridscapeKeys.h>
#include <KTUIKit/Application/KTMainMenu.h>
#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Documents/DocumentInteraction.h>
#include <Platform/UI/Responders/ActionBinding.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// These steps are recorded before launch() is called, so every full list of expected steps begins
// with them.
const QStringList applicationSteps = {u"application object"_s, u"document controller"_s, u"preference defaults"_s};

using launchtest::fixturesFolder;
using launchtest::settle;

/** A writable copy of a fixture puzzle in \a dir, or empty without fixtures. */
QString fixtureCopy(const QTemporaryDir &dir, const char *fixture)
{
    // The tests open the copy as a document, so the fixture itself is never the file they work on.
    // An empty result makes the caller skip its test.
    QFile source(fixturesFolder() + u"/puz/"_s + QString::fromUtf8(fixture));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QString path = dir.filePath(QString::fromUtf8(fixture));
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        return {};
    target.write(source.readAll());
    return path;
}

// Has to be called before launch(): with the setting off, the "window restoration" step is left
// out altogether.
void setLoadLastSaved(bool load)
{
    platform::UserDefaults::standard().setValue(gridscape::LoadLastSaved, load);
}

/** Opens \a path, writes the restorable state with it and closes it again: what the last run left. */
void leaveRestorableState(const QString &path)
{
    auto *controller = VantrelApp::shared()->documentController();
    const auto result = controller->openDocument(QUrl::fromLocalFile(path), false);
    ASSERT_NE(result.document, nullptr);
    // The state has to be written while the document is still open, or there would be no window in
    // it to restore. The result holds a value only on failure.
    ASSERT_FALSE(controller->writeRestorableState().has_value());
    result.document->close();
    settle();
    // Drops whatever opening and closing the document recorded, so that a later comparison sees
    // the steps of the launch alone, after those of the application object.
    g_launchSteps.removeIf([](const QString &step) { return !applicationSteps.contains(step); });
}

// Restoration is switched on here but no state was left, so its step appears while the one open
// document comes from the command line. The list ends at "did-finish-launching": an open document
// means there is no choice to offer.
TEST(Launch, FilesOfTheCommandLineOpenInOrderAfterRestorationAndSuppressTheChoice)
{
    QTemporaryDir dir;
    const QString path = fixtureCopy(dir, "kotwords__test.puz");
    if (path.isEmpty())
        GTEST_SKIP() << "outside puzzle fixtures not found";
    setLoadLastSaved(true);
    VantrelApp::shared()->launch(LaunchRequest::fromArguments({path}, dir.path()));
    // Background work, the main queue and posted events are run before anything is compared, so
    // that a step or window still queued is not missed.
    settle();

    const QStringList expected = applicationSteps
        + QStringList {
            u"library start-up"_s, u"will-finish-launching"_s, u"plug-ins"_s, u"window restoration"_s, u"files of the launch"_s, u"did-finish-launching"_s};
    EXPECT_EQ(g_launchSteps, expected);
    EXPECT_NE(PuzzleArchive::shared(), nullptr) << "the library is the shared archive";
    EXPECT_TRUE(PuzzleArchive::shared()->puzzleDatabase()) << "and its database is active";
    EXPECT_EQ(platform::DocumentController::shared(), VantrelApp::shared()->documentController());

    const auto documents = VantrelApp::shared()->documentController()->documents();
    // Exactly one: the file of the launch, with neither an untitled nor a restored document beside
    // it.
    ASSERT_EQ(documents.size(), 1);
    auto *document = qobject_cast<PuzzleDocument *>(documents.first());
    ASSERT_NE(document, nullptr);
    QWidget *window = document->mainWindowController()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(recordingDelegate().openPanels, 0);
    EXPECT_EQ(recordingDelegate().welcomeWindows, 0);

    // The window carries the main menu, and its items follow the responder chain.
    auto *bar = window->findChild<KTMainMenuBar *>();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    // Ampersands mark the mnemonic in a menu title, so "&File" is compared as "File". The text is
    // a copy and the menu itself stays unchanged.
    for (QAction *item : bar->actions())
        titles.append(item->text().remove(u'&'));
    EXPECT_EQ(titles, (QStringList {u"Vantrel"_s, u"File"_s, u"Edit"_s, u"Puzzle"_s, u"View"_s, u"Sources"_s, u"Window"_s, u"Help"_s}));
    window->activateWindow();
    // Items are validated through the responder chain, so the puzzle window has to be the active
    // one before any item is asked. Otherwise the document's actions might find no one to answer
    // them.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // One menu item, found by its menu and action name, and whether it should be enabled with an
    // unsolved puzzle in front.
    struct Expectation
    {
        QString menu;
        QString action;
        bool enabled;
    };
    const QList<Expectation> expectations = {
        {u"File"_s, u"openDocument:"_s, true},
        {u"File"_s, u"openAsNew:"_s, true},
        {u"File"_s, u"performClose:"_s, true},
        {u"File"_s, u"saveDocument:"_s, true},
        {u"File"_s, u"exportAsAcrossLite:"_s, true},
        {u"File"_s, u"printDocument:"_s, true},
        {u"File"_s, u"terminate:"_s, true},
        {u"Puzzle"_s, u"checkCurrentWord:"_s, true},
        {u"Puzzle"_s, u"clearPuzzle:"_s, true},
        // The puzzle is not solved: no completion to show.
        {u"Puzzle"_s, u"showCompletionPanel:"_s, false},
        {u"View"_s, u"zoomIn:"_s, true},
        {u"View"_s, u"togglePuzzleTimer:"_s, true},
        {u"View"_s, u"toggleFullScreen:"_s, true},
    };
    for (const Expectation &e : expectations) {
        QAction *item = vantrelMenuItem(e.menu, e.action);
        // A missing item ends the test here, because validateItem() is then called on the pointer.
        ASSERT_NE(item, nullptr) << e.action.toStdString();
        EXPECT_EQ(platform::validateItem(item), e.enabled) << e.action.toStdString();
    }
    // Zooming in may have several shortcuts, of which Ctrl+= has to be one. Full screen is
    // compared with the platform's standard key instead of a fixed one.
    EXPECT_TRUE(vantrelMenuItem(u"View"_s, u"zoomIn:"_s)->shortcuts().contains(QKeySequence(u"Ctrl+="_s)));
    EXPECT_EQ(vantrelMenuItem(u"View"_s, u"toggleFullScreen:"_s)->shortcut(), QKeySequence(QKeySequence::FullScreen));

    document->close();
    settle();
}

// Covers the closed restoration gate and the no-documents choice together: nothing is restored, so
// the launch ends with the welcome window, which the recording delegate cancels at once.
TEST(Launch, WithLoadLastSavedOffNothingIsRestoredAndAPlainLaunchShowsTheWelcomeWindow)
{
    QTemporaryDir dir;
    const QString path = fixtureCopy(dir, "kotwords__test.puz");
    if (path.isEmpty())
        GTEST_SKIP() << "outside puzzle fixtures not found";
    // A restorable state has to exist, or the empty document list below would prove nothing about
    // the setting.
    leaveRestorableState(path);
    setLoadLastSaved(false);
    VantrelApp::shared()->launch({});
    settle();

    // There is no "window restoration" between "plug-ins" and "files of the launch". The choice
    // comes after "did-finish-launching", since only then is it known that no document was opened.
    const QStringList expected = applicationSteps
        + QStringList {u"library start-up"_s, u"will-finish-launching"_s, u"plug-ins"_s, u"files of the launch"_s, u"did-finish-launching"_s,
            u"no-documents choice"_s, u"welcome window"_s};
    EXPECT_EQ(g_launchSteps, expected);
    EXPECT_TRUE(VantrelApp::shared()->documentController()->documents().isEmpty());
    EXPECT_EQ(recordingDelegate().welcomeWindows, 1);
    EXPECT_EQ(recordingDelegate().openPanels, 0);
    // The user cancelled it: nothing is presented again, and no window is left (the program ends).
    EXPECT_TRUE(recordingDelegate().userCancelledWelcomeWindow());
    EXPECT_FALSE(VantrelApp::hasVisibleWindow());
    // Asks for the choice a second time directly; the count stays at 1 because the user has
    // already cancelled the window.
    recordingDelegate().presentUIForNoDocumentsRestored(false);
    EXPECT_EQ(recordingDelegate().welcomeWindows, 1);
}

// The same saved state as in the test before, but with the setting on: the restored document takes
// the place of the choice.
TEST(Launch, RestoredWindowsComeBackAndSuppressTheChoice)
{
    QTemporaryDir dir;
    const QString path = fixtureCopy(dir, "kotwords__test.puz");
    if (path.isEmpty())
        GTEST_SKIP() << "outside puzzle fixtures not found";
    leaveRestorableState(path);
    setLoadLastSaved(true);
    VantrelApp::shared()->launch({});
    settle();

    EXPECT_TRUE(g_launchSteps.contains(u"window restoration"_s));
    EXPECT_FALSE(g_launchSteps.contains(u"no-documents choice"_s));
    const auto documents = VantrelApp::shared()->documentController()->documents();
    ASSERT_EQ(documents.size(), 1);
    // The count alone could be met by an untitled document; the URL shows that it is the file the
    // last run had open.
    EXPECT_EQ(documents.first()->fileURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(recordingDelegate().openPanels, 0);
    EXPECT_EQ(recordingDelegate().welcomeWindows, 0);
    documents.first()->close();
    settle();
}

// Naming a file on the command line does not suppress the choice by itself. Only a document that
// really opened does, so one error is followed by one welcome window.
TEST(Launch, AFileThatCannotBeOpenedStillEndsWithTheWelcomeWindow)
{
    QTemporaryDir dir;
    QFile bad(dir.filePath(u"broken.puz"_s));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a puzzle");
    // Closed before the launch so that the contents are flushed to disk when the controller reads
    // the file.
    bad.close();
    setLoadLastSaved(false);
    // The error is shown through the controller's interaction; keep it quiet.
    class Quiet : public platform::DialogDocumentInteraction
    {
    public:
        // Counts the errors instead of showing them; a real dialog would wait for an answer that
        // nobody gives here.
        int errors = 0;
        void presentError(platform::Document *, const platform::Error &) override { ++errors; }
    };
    auto quiet = std::make_shared<Quiet>();
    // Set before the launch, which is when the file fails to open. The test keeps its own pointer
    // to read the count afterwards.
    VantrelApp::shared()->documentController()->setInteraction(quiet);
    VantrelApp::shared()->launch(LaunchRequest::fromArguments({bad.fileName()}, dir.path()));
    settle();
    EXPECT_EQ(quiet->errors, 1);
    EXPECT_EQ(recordingDelegate().welcomeWindows, 1) << "a launch never ends with no window";
}

// Follows the source list from the saved defaults through the aggregator to the menu, then changes
// the list and expects the menu to change with it.
TEST(Launch, TheSavedSourcesFillTheSourcesMenuWhichFollowsTheirChanges)
{
    const auto source = [](const QString &name, const QString &identifier) {
        return QVariantMap {{kPuzzleSourceNameKey, name}, {kPuzzleSourceUniqueIdentifer, identifier},
            {kPuzzleSourceURLKey, QString(u"https://example.com/"_s + identifier + u"/%Y%m%d.puz"_s)}, {kPuzzleSourceAvailableDaysKey, qint64(127)}};
    };
    // As a launch saves it: the user's sources, then the Imported Puzzles source the shipped list ends with.
    platform::UserDefaults::standard().setValue(u"PuzzleSources"_s,
        QVariantList {
            source(u"Daily Grid"_s, u"daily"_s), source(u"Weekend Cryptic"_s, u"cryptic"_s), PuzzleAggregator::defaultPuzzleSourceDicts().constLast()});
    setLoadLastSaved(false);
    VantrelApp::shared()->launch({});
    settle();

    const auto &aggregator = VantrelApp::shared()->puzzleAggregator();
    ASSERT_NE(aggregator, nullptr);
    EXPECT_EQ(PuzzleArchive::shared(), aggregator->puzzleArchive()) << "the aggregator's archive is the library";
    EXPECT_EQ(aggregator->progressDelegate(), VantrelApp::shared()->puzzleOpeningActions());
    // Still the three saved entries: the launch did not add the other shipped sources to a list
    // that already existed.
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey(u"PuzzleSources"_s).toList().size(), 3) << "the saved list stays the user's";

    // Reads the menu afresh on each call, with separators as "-", so the same lambda serves before
    // and after the rebuild.
    const auto titles = [] {
        QStringList result;
        for (QAction *item : vantrelSourcesMenu()->actions())
            result << (item->isSeparator() ? u"-"_s : item->text());
        return result;
    };
    EXPECT_EQ(titles(), (QStringList {u"Daily Grid"_s, u"Weekend Cryptic"_s, u"Imported Puzzles"_s, u"-"_s, u"Show Welcome Window"_s, u"Edit Sources…"_s}));
    QAction *daily = vantrelSourcesMenu()->actions().first();
    EXPECT_EQ(platform::itemTarget(daily), VantrelApp::shared()->puzzleOpeningActions());
    // The action has to carry the aggregator's own source object, not just one with an equal name.
    EXPECT_EQ(SourcesMenu::representedSource(daily), aggregator->puzzleSource(u"daily"_s));

    // A change of the user's list rebuilds the menu.
    aggregator->addPuzzleSource(PuzzleSourceUI::puzzleSourceWithName(u"Sunday Special"_s, u"https://example.com/s/%Y%m%d.puz"_s, 0x40), true);
    // The titles are read right after this post without settling, so the menu has to be up to date
    // by the time it returns. Actions fetched earlier, such as daily, should not be used after it.
    platform::NotificationCenter::defaultCenter().post(gridscape::kUserPuzzleSourceListChangedNote);
    // The new source goes behind the last one, Imported Puzzles, but stays above the separator and
    // the fixed items.
    EXPECT_EQ(titles(),
        (QStringList {
            u"Daily Grid"_s, u"Weekend Cryptic"_s, u"Imported Puzzles"_s, u"Sunday Special"_s, u"-"_s, u"Show Welcome Window"_s, u"Edit Sources…"_s}));

    // The puzzle window's request for the next puzzle of a source nobody knows does nothing.
    recordingDelegate().openNextPuzzleForSourceWithUniqueIdentifier(u"unknown"_s);
    // An unknown identifier must not bring up the download panel, not even an empty one.
    EXPECT_FALSE(VantrelApp::shared()->puzzleOpeningActions()->downloadPanel()->isVisible());
}

} // namespace
