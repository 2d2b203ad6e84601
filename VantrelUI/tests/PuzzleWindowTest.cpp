// The puzzle window with its document: sizing to whole cells, the labels, the clue lists following the grid,
// the current clue arriving after the first paint, the timer and what it records, the completion road, remote
// steps, the document's menu actions and its restorable state. Windows are shown offscreen; time is virtual.

#include <VantrelUI/Completion/CompletionWindowController.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Notes/PuzzleNotesController.h>
#include <VantrelUI/Replay/SolvingReplayContentViewController.h>
#include <VantrelUI/Replay/SolvingReplayWindowController.h>
#include <VantrelUI/Timer/PuzzleTimer.h>
#include <VantrelUI/Timer/TimerViewController.h>
#include <VantrelUI/Window/PuzzleWindowController.h>
#include <VantrelUI/Window/PuzzleWindowServices.h>

#include "../../Gridscape/tests/GridTestSupport.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/RemoteSolvingStep.h>

#include <Gridscape/Clues/ClueListDataSource.h>
#include <Gridscape/Clues/ClueListTableView.h>
#include <Gridscape/Grid/PuzzleGridGeometry.h>
#include <Gridscape/View/PuzzleView.h>

#include <KTUIKit/Images/KTImage.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/Files/FileCoordinator.h>
#include <Platform/UI/Documents/DocumentController.h>
#include <Platform/UI/Documents/DocumentInteraction.h>
#include <Platform/UI/Responders/UserInterfaceItem.h>
#include <Platform/UI/Windows/Popover.h>
#include <Platform/UI/Windows/ScreenGeometry.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include "TestSupport.h"

#include "ScriptedDocumentInteraction.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{

// Closing an edited untitled document discards it without asking.
std::shared_ptr<vantrel::test::ScriptedDocumentInteraction> dontSaveInteraction()
{
    // The fixture hands this one object to the controller and also keeps it in `interaction`, so a
    // test can still change `saveFallback` or read `saveQuestions` after the controller was set
    // up. ALetterTypedIsWhatMakesTheFileWritten switches the answer to save that way.
    auto interaction = std::make_shared<vantrel::test::ScriptedDocumentInteraction>();
    interaction->saveFallback = platform::DocumentInteraction::SaveChoice::dontSave;
    return interaction;
}

// A completion window that records what the completion road does with it.
class FakeCompletionWindow : public PuzzleCompletionWindow
{
public:
    // The factory gives the window away as a unique_ptr, so the test has no hold on the window
    // itself. Counts and handlers live in this shared Log instead: the test can read them and call
    // the handlers whether or not the window still exists.
    struct Log
    {
        int made = 0;
        int shown = 0;
        int closed = 0;
        // Written by the factory lambda and again by setShowsSolvingTimeByDefault, so it holds
        // whichever came last.
        bool showsTime = false;
        std::function<void()> willClose;
        std::function<void()> solveAnother;
    };
    explicit FakeCompletionWindow(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    {
    }
    void setShowsSolvingTimeByDefault(bool shows) override { m_log->showsTime = shows; }
    void setWindowWillCloseHandler(std::function<void()> handler) override { m_log->willClose = std::move(handler); }
    void setSolveAnotherHandler(std::function<void()> handler) override { m_log->solveAnother = std::move(handler); }
    void showWindow() override { ++m_log->shown; }
    void close() override
    {
        // The handler is called last, so nothing here touches the window after it, even if the
        // handler lets the window go. Apart from the count this call is all that close() does, so
        // a puzzle window that disappears after it does so because of the handler. Without a
        // handler only the count changes.
        ++m_log->closed;
        if (m_log->willClose)
            m_log->willClose();
    }

private:
    std::shared_ptr<Log> m_log;
};

// Keeps the calls as strings in the order they came. Comparing the whole list, as in `calls ==
// {"untitled"}`, therefore checks both that the right call was made and that no other came before
// or after it.
class RecordingRouting : public PuzzleApplicationRouting
{
public:
    QStringList calls;
    void openNextPuzzleForSourceWithUniqueIdentifier(const QString &identifier) override { calls.append(u"next "_s + identifier); }
    void presentUIForUntitledDocument() override { calls.append(u"untitled"_s); }
};

// 15 × 15 with every square white would have no black squares; this grid is small and has a square in an
// Across word only (the top-right corner's neighbour below is black).
const QStringList smallGrid = {
    u"CAT#"_s,
    u"ORE#"_s,
    u"WEST"_s,
};

// Rows of A without a '#', so the grid has no black square and every row and every column is one
// whole word. The tests that use it look at sizes, clue rows or the popover, not at whether the
// answers mean anything.
QStringList openGrid(int columns, int rows)
{
    QStringList lines;
    for (int row = 0; row < rows; ++row)
        lines.append(QString(columns, u'A'));
    return lines;
}

// The preferences, the user defaults and the window services are shared by the whole process,
// while the folder, the routing and the controller belong to one test. SetUp therefore writes each
// shared value the tests lean on, and TearDown takes back whatever points into the fixture or into
// a test's locals.
class PuzzleWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A stored zoom would carry over from an earlier test:
        // ZoomStepsChangeEveryCellByFourPointsAndStoreTheZoom stores 4 on its way, and a new 15 ×
        // 15 window would then open with 34-point cells instead of the 30 that other tests expect.
        platform::UserDefaults::standard().removeObject(PuzzleWindowController::kUserPreferredZoomFactorKey);
        // Tests change these and do not put them back.
        // AClickOnAClueMovesTheGridThereWithJumpToBlankOnAndOff, for one, ends with
        // AfterGoToNewWord switched on, so each value is written here before every test and not
        // restored afterwards.
        auto &preferences = VantrelPreferences::sharedInstance();
        preferences.setBool(false, gridscape::AutoShowTimer);
        preferences.setBool(false, gridscape::AutoShowPuzzleNotes);
        preferences.setShowsPuzzleCompletionMessage(true);
        preferences.setClosesWindowAfterSolving(false);
        preferences.setBool(false, gridscape::AfterGoToNewWord);
        controller = std::make_unique<platform::DocumentController>();
        controller->setInteraction(interaction);
        // Autosaves go into the test's own folder, which is removed together with the fixture, so
        // an untitled document of one test cannot turn up in the next.
        controller->setAutosaveFolder(m_dir.filePath(u"Autosave"_s));
        // The tests ask makeDocument for a document by its type identifier, so the types have to
        // be registered before the first document is made.
        for (const auto &type : PuzzleDocument::documentTypes())
            controller->registerDocumentType(type);
        // The services get the plain address of a fixture member. TearDown must set it back to
        // nullptr before the fixture goes, or the pointer would outlive `routing`.
        PuzzleWindowServices::setApplicationRouting(&routing);
    }
    void TearDown() override
    {
        // The factories go first because they can hold references to locals of the test body,
        // which are already gone when TearDown runs: the replay factory in
        // MenuValidationAndTheReplayCommand captures its two counters by reference.
        PuzzleWindowServices::setCompletionWindowFactory({});
        PuzzleWindowServices::setReplayWindowFactory({});
        PuzzleWindowServices::setApplicationRouting(nullptr);
        // A test may end with its alert or question still open, as the completion road does with
        // the alert. Such dialogs are turned down here while their documents still exist, so none
        // is left visible for the next test, which would take it for its own alert.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->reject();
        // The controller goes before the last settle(), so whatever its destruction queued still
        // runs while the folder, the interaction and the routing exist.
        controller.reset();
        settle();
    }
    static void settle()
    {
        // The order matters: workers finish first because they may post their results to the main
        // queue, the queue is drained next, and the Qt events that those blocks caused are handled
        // last. It is one pass only. Work started in the last step is not waited for, so a longer
        // chain needs another settle() or a qWaitFor.
        platform::WorkerPool::shared().waitForAll();
        platform::MainQueue::drain();
        QCoreApplication::processEvents();
    }

    /** A document of `rows` with a native file in the test folder (file == false: untitled), its window made. */
    PuzzleDocument *openDocument(const QStringList &rows, bool file = true, const QString &name = u"puzzle.vantrel"_s)
    {
        auto puzzle = gridtest::puzzleFromRows(rows);
        puzzle->setTitle(u"Test Title"_s);
        puzzle->setAuthor(u"Ann Author"_s);
        puzzle->setCopyright(u"© Test"_s);
        auto *document = static_cast<PuzzleDocument *>(controller->makeDocument(CrosswordFormat(CrosswordFormat::vantrel).uti()));
        document->setPuzzleModelObject(puzzle);
        // The file is written here from the document's own data and not through a save, so on disk
        // it starts as the unsolved puzzle. A solved file found later must have been written by
        // the document itself. Opening a file for writing empties it, so a test with several
        // documents open gives each its own name.
        if (file) {
            const QString path = m_dir.filePath(name);
            QFile out(path);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(document->data(CrosswordFormat(CrosswordFormat::vantrel).uti()));
            out.close();
            document->setFileURL(QUrl::fromLocalFile(path));
        }
        controller->addDocument(document);
        // The window is made but not shown. Many tests work on the hidden window, and
        // StartOverWithAHiddenWindowClearsAtOnceAndBeginsANewSession depends on it; the others
        // call showWindow() or showWindows() themselves.
        document->makeWindowControllers();
        return document;
    }
    // Dereferences without a check, so it may be used only after makeWindowControllers() has run
    // and not once the document has let its window go.
    static PuzzleWindowController &windowOf(PuzzleDocument *document) { return *document->mainWindowController(); }

    static bool enabled(platform::ActionHandlers &responder, const QString &action)
    {
        // Asks the same question a menu does before it draws an entry. The action name includes
        // its trailing colon, and the action is the only thing filled in on the item, so the
        // answer rests on the responder's own state.
        platform::UserInterfaceItem item;
        item.action = action;
        return responder.validateUserInterfaceItem(item);
    }
    // Flattens the history into one word per action, session by session and step by step, in
    // recorded order. A step with several actions gives several words. "reset" is the timer's
    // reset and "clear" the puzzle's, and a typed letter comes out as "other". Gaining, losing and
    // regaining the keyboard reads start, stop, start.
    static QStringList timerSteps(const CrosswordPuzzle &puzzle)
    {
        QStringList kinds;
        for (const auto &session : puzzle.solvingHistory().sessions())
            for (const auto &timed : session.timedSolvingSteps())
                for (const auto &action : timed.step.actions())
                    switch (action.kind()) {
                    case SolvingStep::Action::Kind::startTimer:
                        kinds.append(u"start"_s);
                        break;
                    case SolvingStep::Action::Kind::stopTimer:
                        kinds.append(u"stop"_s);
                        break;
                    case SolvingStep::Action::Kind::resetTimer:
                        kinds.append(u"reset"_s);
                        break;
                    case SolvingStep::Action::Kind::reset:
                        kinds.append(u"clear"_s);
                        break;
                    default:
                        kinds.append(u"other"_s);
                        break;
                    }
        return kinds;
    }
    /** Types the answer of every white square of `puzzle` with key events (a rebus as the grid's own entry). */
    static void typeEveryAnswer(PuzzleView &grid, const CrosswordPuzzle &puzzle)
    {
        for (qint64 row = 0; row < puzzle.gridHeight(); ++row)
            for (qint64 column = 0; column < puzzle.gridWidth(); ++column) {
                // GridPosition takes the column first and the row second, the reverse of how the
                // loops here nest.
                const GridPosition square {column, row};
                if (!puzzle.isWhiteSquare(square))
                    continue;
                const QStringList answers = puzzle.puzzleSpecifiedAnswers(square);
                // A failed ASSERT leaves only this helper. The test goes on and then fails at its
                // own check that the puzzle is complete and correct.
                ASSERT_FALSE(answers.isEmpty());
                // Typing moves the selection on by itself, so the direction and the square are set
                // again before each answer. The letter then lands in the intended square whatever
                // the grid did after the previous one.
                grid.setPuzzleFocusDirection(PuzzleFocusDirection::across);
                grid.setSelectedSquare(square);
                // A single letter goes through a real key event. An answer of several letters
                // cannot be typed with one key, so it is handed over whole, as one entry for the
                // square.
                if (answers.first().size() == 1)
                    QTest::keyClick(&grid, answers.first().at(0).toLatin1());
                else
                    grid.userDrivenSetAnswerString(answers.first(), square, false);
            }
    }
    static void typeAnswers(PuzzleView &grid, const QStringList &rows)
    {
        // The rows are walked left to right and top to bottom, and '#' squares are skipped. For
        // `smallGrid` that is ten letters, ending with the T of WEST at column 3, row 2, so the
        // puzzle becomes complete inside the last key click and the completion road starts from
        // there.
        for (qsizetype row = 0; row < rows.size(); ++row)
            for (qsizetype column = 0; column < rows[row].size(); ++column)
                if (rows[row].at(column) != u'#') {
                    grid.setPuzzleFocusDirection(PuzzleFocusDirection::across);
                    grid.setSelectedSquare(GridPosition {column, row});
                    QTest::keyClick(&grid, rows[row].at(column).toLatin1());
                }
    }

    // Members are destroyed in reverse order, so the controller, declared last, goes before the
    // routing, the interaction and the folder that it works with.
    QTemporaryDir m_dir;
    std::shared_ptr<vantrel::test::ScriptedDocumentInteraction> interaction = dontSaveInteraction();
    RecordingRouting routing;
    std::unique_ptr<platform::DocumentController> controller;
};

TEST_F(PuzzleWindowTest, WindowShowsWholeCellsOfTheUsersZoomAndKeepsThemOnResize)
{
    PuzzleDocument *document = openDocument(openGrid(15, 15));
    PuzzleWindowController &window = windowOf(document);
    PuzzleView *grid = window.puzzleView();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->cellSize(), QSizeF(30, 30));
    // Fifteen cells of 30 points make 450, and the grid's lines add 2 points at this cell size,
    // which gives 452 in each direction.
    EXPECT_EQ(grid->size(), QSize(15 * 30 + 2, 15 * 30 + 2));
    const QSize frame = platform::windowFrame(window.window()).size();

    // Bigger by 15 points: one point more per cell, both ways; smaller by 3: two less (29 → with lines of 1).
    const QSizeF grown = window.constrainedWindowSizeForProposedSize(QSizeF(frame) + QSizeF(15, 0));
    // Only the width was proposed larger, but cells stay square: 31-point cells need 15 points
    // more in height as well. The line width is still 2 at this size, otherwise the difference
    // would not be exactly 15.
    EXPECT_EQ(grown - QSizeF(frame), QSizeF(15, 15));
    EXPECT_EQ(window.constrainedWindowSizeForProposedSize(grown), grown) << "the same question gets the stored answer";
    // With 3 points less the grid has 449 to fill, too little for 30-point cells. The next whole
    // cell is 29, and 15 × 29 plus a line of 1 is 436, which is 16 less than 452: fifteen from the
    // cells and one from the thinner line.
    const QSizeF shrunk = window.constrainedWindowSizeForProposedSize(QSizeF(frame) - QSizeF(3, 0));
    EXPECT_EQ(QSizeF(frame) - shrunk, QSizeF(15 + 1, 15 + 1)) << "29-point cells draw 1-point lines";

    // Never below 20-point cells.
    const QSizeF tiny = window.constrainedWindowSizeForProposedSize(QSizeF(10, 10));
    // Here the proposal is smaller than the window's own parts around the grid, so the answer
    // comes from the lower limit alone: 15 × 20 + 1 = 301 points of grid in each direction, plus
    // those parts.
    EXPECT_EQ(tiny, QSizeF(window.sizeOfNonPuzzleGridWindowContent() + QSizeF(15 * 20 + 1, 15 * 20 + 1)));
}

/** Puts every window on one screen of the given size (a 30-point panel at the top) while it lives. */
class ScopedScreen
{
public:
    // Setting a provider returns the one it replaces, which is kept for the destructor; scopes
    // that nest therefore unwind correctly. The size is captured by value because the lambda is
    // still called after the constructor has returned. A size of 1920 × 1080 leaves 1920 × 1050
    // points for windows, starting at y = 30.
    explicit ScopedScreen(QSize size)
        : m_previous(platform::setScreenGeometryProvider([size](const QWidget *) {
            return platform::ScreenGeometry {QRect(QPoint(0, 0), size), QRect(0, 30, size.width(), size.height() - 30)};
        }))
    {
    }
    ~ScopedScreen() { platform::setScreenGeometryProvider(m_previous); }

private:
    platform::ScreenGeometryProvider m_previous;
};

struct NewWindowCase
{
    // Becomes the last part of the test's name through the generator at the instantiation, so it
    // must be unique in the list and contain letters and digits only, as googletest requires.
    const char *name;
    int columns;
    int rows;
    double zoom; // the stored zoom: the cell of the last window the user resized, less 30
    QSize screen;
    double cell; // what the new window shows; 0: the largest whole cell whose window fits the screen
};

// Takes the ready controller and preferences from PuzzleWindowTest and adds the parameter, so the
// cases below differ only in grid, stored zoom and screen.
class NewPuzzleWindow : public PuzzleWindowTest, public ::testing::WithParamInterface<NewWindowCase>
{
};

TEST_P(NewPuzzleWindow, FitsTheScreenWithSquareWholeCells)
{
    const NewWindowCase &c = GetParam();
    ScopedScreen screen(c.screen);
    // Stored after SetUp has removed the key and before the document is opened, so the window
    // finds this zoom when it is made.
    platform::UserDefaults::standard().setValue(PuzzleWindowController::kUserPreferredZoomFactorKey, c.zoom);
    PuzzleDocument *document = openDocument(openGrid(c.columns, c.rows));
    PuzzleWindowController &window = windowOf(document);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    settle();

    const QSizeF cell = window.puzzleView()->cellSize();
    EXPECT_EQ(cell.width(), cell.height()) << "square cells";
    EXPECT_EQ(cell.width(), std::floor(cell.width())) << "whole cells";
    const QRect frame = platform::windowFrame(window.window());
    // The same rectangle that ScopedScreen reports as available; the two have to be changed
    // together.
    const QRect available(0, 30, c.screen.width(), c.screen.height() - 30);
    // A case with a given cell checks just that cell and does not ask whether the window fits. A
    // case with 0 checks from three sides: the frame fits, a cell one point larger would not, and
    // the cell really was reduced by the screen.
    if (c.cell > 0) {
        EXPECT_EQ(cell.width(), c.cell);
    } else {
        EXPECT_TRUE(available.contains(frame)) << "frame " << frame.width() << " × " << frame.height() << " at " << frame.x() << ", " << frame.y();
        // One point more per cell would not fit.
        const QSizeF chrome = window.sizeOfNonPuzzleGridWindowContent();
        // Only the height is tested, because the grids are square and these screens are wider than
        // high, so the height runs out first. With 21 rows one point more per cell adds 21 points,
        // and the line width is taken for the larger cell since it can change with it.
        EXPECT_GT(
            chrome.height() + c.rows * (cell.height() + 1) + PuzzleGridGeometry::puzzleGridLineWidth(cell.height() + 1, window.window()->devicePixelRatioF()),
            available.height())
            << "cell " << cell.height() << ", chrome " << chrome.height() << ", frame " << frame.height();
        // Smaller than the cell the window would have without the screen's limit.
        EXPECT_LT(cell.width(), PuzzleWindowSizer::initialCellSize(c.zoom + 30, QSize(c.columns, c.rows), QSizeF(), std::nullopt, 1.0));
    }
}

// A five gets 90-point cells because 5 × 90 = 450 = 15 × 30, the same grid width as a fifteen. In
// the smallest case 21 cells of 20 points need 420 in height where the screen has only 370 left,
// so it expects the minimum cell and not a window that fits.
INSTANTIATE_TEST_SUITE_P(Sizes, NewPuzzleWindow,
    ::testing::Values(NewWindowCase {"FifteenAtTheUsersZoom", 15, 15, 0, QSize(1920, 1080), 30},
        NewWindowCase {"TwentyOneAfterAnEnlargedWindowFitsTheScreen", 21, 21, 30, QSize(1920, 1080), 0},
        NewWindowCase {"TwentyOneAtTheDefaultZoomOnASmallScreen", 21, 21, 0, QSize(1024, 600), 0},
        NewWindowCase {"FiveByFiveIsAsLargeAsAFifteen", 5, 5, 0, QSize(1920, 1080), 90},
        NewWindowCase {"NeverBelowTheMinimumCell", 21, 21, 0, QSize(640, 400), 20},
        // A screen of 1920 × 1080 pixels at double density: with the window's frame the window still fits.
        NewWindowCase {"FiveByFiveOnAHalfHeightScreen", 5, 5, 0, QSize(960, 540), 0},
        NewWindowCase {"FifteenOnAHalfHeightScreen", 15, 15, 0, QSize(960, 540), 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PuzzleWindowTest, NewWindowsCascadeDownAndRightAndStartOverAtTheCorner)
{
    ScopedScreen screen(QSize(1920, 1080));
    QList<QRect> frames;
    for (int i = 0; i < 6; ++i) {
        // All six windows stay open, since each is placed by the one before it. The number in the
        // name gives every document a file of its own.
        PuzzleWindowController &window = windowOf(openDocument(openGrid(15, 15), true, u"puzzle%1.vantrel"_s.arg(i)));
        window.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
        settle();
        frames.append(platform::windowFrame(window.window()));
    }
    const QRect available(0, 30, 1920, 1050);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(available.contains(frames[i])) << i;
        if (i == 0)
            continue;
        // The step is measured from the previous window, not from the first. The other allowed
        // place is the corner at (0, 30), below the panel.
        const QPoint step = frames[i].topLeft() - frames[i - 1].topLeft();
        // Each a step on from the one before, or back at the corner when the step would leave the screen.
        EXPECT_TRUE(step == QPoint(24, 24) || frames[i].topLeft() == available.topLeft()) << i << ": " << step.x() << ", " << step.y();
    }
    // The loop alone would also accept windows that all sit at the corner. This asks for a true
    // step between the first two, where there is still plenty of room.
    EXPECT_EQ(frames[1].topLeft() - frames[0].topLeft(), QPoint(24, 24)) << "two windows on top of each other";
}

TEST_F(PuzzleWindowTest, ZoomStepsChangeEveryCellByFourPointsAndStoreTheZoom)
{
    PuzzleDocument *document = openDocument(openGrid(15, 10));
    PuzzleWindowController &window = windowOf(document);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    const QSize before = platform::windowFrame(window.window()).size();
    EXPECT_TRUE(enabled(*document, u"zoomIn:"_s));
    document->performAction(u"zoomIn:"_s, nullptr);
    settle();
    // Four points more per cell are 15 × 4 = 60 in width and 10 × 4 = 40 in height. The grid is
    // not square on purpose, so swapped directions would show.
    EXPECT_EQ(platform::windowFrame(window.window()).size() - before, QSize(60, 40));
    EXPECT_EQ(window.puzzleView()->cellSize(), QSizeF(34, 34));
    // The stored value is the new cell less 30: 34 - 30 = 4.
    EXPECT_DOUBLE_EQ(platform::UserDefaults::standard().objectForKey(PuzzleWindowController::kUserPreferredZoomFactorKey).toDouble(), 4.0);
    document->performAction(u"zoomOut:"_s, nullptr);
    EXPECT_EQ(platform::windowFrame(window.window()).size(), before);
}

TEST_F(PuzzleWindowTest, TitleAuthorAndCopyrightLabels)
{
    struct Case
    {
        QString title, author, expected;
    };
    const Case cases[] = {
        {u"Title"_s, u"Author"_s, u"Title - Author"_s},
        {u"Title"_s, QString(), u"Title - "_s},
        {QString(), u"Author"_s, u"Author"_s},
    };
    // The separator belongs to the title, so a missing author leaves "Title - " with its dash,
    // while a missing title gives the author alone.
    for (const Case &c : cases)
        EXPECT_EQ(PuzzleWindowController::titleAuthorText(c.title, c.author), c.expected) << c.title.toStdString();
    // Only a real file extension is cut off. The ". Puzzle" of the second name is part of the
    // title, and cutting at the last dot would leave just "Mon".
    EXPECT_EQ(PuzzleWindowController::windowTitleForDocumentDisplayName(u"Monday.puz"_s), u"Monday"_s);
    EXPECT_EQ(PuzzleWindowController::windowTitleForDocumentDisplayName(u"Mon. Puzzle"_s), u"Mon. Puzzle"_s);

    PuzzleDocument *document = openDocument(smallGrid);
    PuzzleWindowController &window = windowOf(document);
    EXPECT_EQ(window.puzzleTitleAuthorTextField()->stringValue(), u"Test Title - Ann Author"_s);
    EXPECT_FALSE(window.puzzleCopyrightTextField()->isHidden());

    auto bare = gridtest::puzzleFromRows(smallGrid);
    bare->setTitle(u"Bare"_s);
    bare->setCopyright(QString());
    auto *other = static_cast<PuzzleDocument *>(controller->makeDocument(CrosswordFormat(CrosswordFormat::vantrel).uti()));
    other->setPuzzleModelObject(bare);
    controller->addDocument(other);
    other->makeWindowControllers();
    EXPECT_TRUE(windowOf(other).puzzleCopyrightTextField()->isHidden()) << "no copyright: the title takes its place";
}

TEST_F(PuzzleWindowTest, ClueListsAndCurrentClueFollowTheSelection)
{
    PuzzleDocument *document = openDocument(smallGrid);
    PuzzleWindowController &window = windowOf(document);
    PuzzleView *grid = window.puzzleView();
    grid->setPuzzleFocusDirection(PuzzleFocusDirection::across);
    grid->setSelectedSquare(GridPosition {1, 1}); // in ORE (across) and ARE (down)
    // Across holds CAT, ORE, WEST and Down holds COW, ARE, TES, so the middle square is in the
    // second clue of both lists, row 1 counted from 0. Both tables select their clue, but only the
    // one in the typing direction highlights it.
    EXPECT_EQ(window.acrossCluesTableView()->selectedRow(), 1);
    EXPECT_EQ(window.downCluesTableView()->selectedRow(), 1);
    EXPECT_TRUE(window.acrossCluesTableView()->highlightsSelectedClue());
    EXPECT_FALSE(window.downCluesTableView()->highlightsSelectedClue());
    // Screen readers name each table by its heading.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.acrossCluesTableView())->text(QAccessible::Name), u"Across"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.downCluesTableView())->text(QAccessible::Name), u"Down"_s);

    // The last square of WEST has an Across word only: the Down table has no selection.
    grid->setSelectedSquare(GridPosition {3, 2});
    EXPECT_EQ(window.acrossCluesTableView()->selectedRow(), 2);
    EXPECT_EQ(window.downCluesTableView()->selectedRow(), -1);

    // The selection goes back to a square with words both ways first, because the last square of
    // WEST has no Down word that could take the highlight.
    grid->setSelectedSquare(GridPosition {1, 1});
    grid->setPuzzleFocusDirection(PuzzleFocusDirection::down);
    EXPECT_FALSE(window.acrossCluesTableView()->highlightsSelectedClue());
    EXPECT_TRUE(window.downCluesTableView()->highlightsSelectedClue());
}

TEST_F(PuzzleWindowTest, ALongClueGetsARowAsHighAsItsWrappedText)
{
    auto puzzle = gridtest::puzzleFromRows(openGrid(15, 15));
    // acrossClues() is taken as a list of its own, changed, and put back with setAcrossClues().
    // The new clue keeps the number and the grid word of the one it replaces, so it still belongs
    // to the same squares of the grid.
    CrosswordPuzzle::ClueList across = puzzle->acrossClues();
    const std::shared_ptr<PuzzleClue> first = across.constFirst();
    across[0] = std::make_shared<PuzzleClue>(
        u"Whom Uncle Sam wants, on an old poster that hung in every post office across the land"_s, std::nullopt, first->number(), first->gridWord());
    puzzle->setAcrossClues(across);
    auto *document = static_cast<PuzzleDocument *>(controller->makeDocument(CrosswordFormat(CrosswordFormat::vantrel).uti()));
    document->setPuzzleModelObject(puzzle);
    controller->addDocument(document);
    document->makeWindowControllers();
    PuzzleWindowController &window = windowOf(document);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    settle();

    ClueListTableView *table = window.acrossCluesTableView();
    // Row 1 keeps its short clue and serves as the measure of one line. Comparing the rows with
    // each other keeps the test free of font sizes, which differ between machines.
    const double oneLine = table->rectOfRow(1).height();
    const double wrapped = table->rectOfRow(0).height();
    EXPECT_GT(wrapped, 1.5 * oneLine) << "the long clue is cut to one line";
    // The column dragged narrower: the clue takes more lines; the short one keeps its single line.
    table->horizontalHeader()->resizeSection(0, table->viewport()->width() / 2);
    settle();
    // At half the width the clue needs at least one more line. Half a line is asked for as the
    // margin, so rounding cannot pass for growth and an exact line height need not be known.
    EXPECT_GT(table->rectOfRow(0).height(), wrapped + oneLine / 2) << "the row kept the height of the wider column";
    EXPECT_EQ(table->rectOfRow(1).height(), oneLine);
}

/** Calls its function at every paint of a widget in \a window while it lives (it watches the application). */
class PaintSpy : public QObject
{
public:
    // The filter sits on the application and so sees the events of every widget, those made after
    // the spy included; watching the window alone would miss its children. Qt drops the filter
    // when the spy is destroyed, which ends the counting at the close of its scope.
    PaintSpy(QWidget *window, std::function<void()> onPaint)
        : m_window(window)
        , m_onPaint(std::move(onPaint))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event says nothing about its receiver's type, so isWidgetType() has to come before
        // the cast. window() then gives the top-level widget, which lets in the paints of all
        // children and keeps out those of other windows.
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == m_window)
            m_onPaint();
        // Returning true would swallow the event, and nothing would be painted.
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_onPaint;
};

TEST_F(PuzzleWindowTest, APlainCurrentClueIsDrawnWithTheFirstPaintsAndNeverStartsTheWebEngine)
{
    PuzzleDocument *document = openDocument(smallGrid);
    PuzzleWindowController &window = windowOf(document);
    KTWebContentLabel *clue = window.currentClueLabel();
    ASSERT_NE(clue, nullptr);
    window.puzzleView()->setPuzzleFocusDirection(PuzzleFocusDirection::across);
    window.puzzleView()->setSelectedSquare(GridPosition {1, 1});
    // The clue is already set while the window is hidden, so what the first paints show does not
    // wait for a later change of the selection.
    ASSERT_FALSE(clue->htmlString().isEmpty());

    int paints = 0;
    {
        // The spy lives in a scope of its own and ends before the waiting below, so only paints up
        // to the moment the clue appeared are counted. The wait asks for both things at once:
        // something was painted and the label holds the clue's text.
        PaintSpy spy(window.window(), [&] { ++paints; });
        window.showWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints > 0 && clue->plainTextString().contains(u"Across"_s); }, 5000))
            << clue->plainTextString().toStdString();
    }
    // Long enough for a web view asked for at the first paint to have been made.
    QTest::qWait(200);
    settle();
    // Three different proofs: the label did not choose the web page, no web view was made for it,
    // and its own text layout has lines to draw. The last one keeps an empty label from passing.
    EXPECT_FALSE(clue->usesWebPage());
    EXPECT_EQ(clue->webView(), nullptr) << "a clue of plain text started the web engine";
    EXPECT_FALSE(clue->styledLayout().lineRects().isEmpty()) << "the label does not draw the clue";
}

TEST_F(PuzzleWindowTest, TheNotesPopoverKeepsTheCurrentClueClearWhileItHangsOverIt)
{
    auto puzzle = gridtest::puzzleFromRows(openGrid(15, 3));
    puzzle->setPuzzleNotes(u"A note from the author."_s);
    auto *document = static_cast<PuzzleDocument *>(controller->makeDocument(CrosswordFormat(CrosswordFormat::vantrel).uti()));
    document->setPuzzleModelObject(puzzle);
    controller->addDocument(document);
    document->makeWindowControllers();
    PuzzleWindowController &window = windowOf(document);
    window.puzzleView()->setPuzzleFocusDirection(PuzzleFocusDirection::across);
    window.puzzleView()->setSelectedSquare(GridPosition {0, 1});
    document->showWindows();
    settle();
    KTWebContentLabel *clue = window.currentClueLabel();
    // The clue must be laid out before the popover opens; otherwise a band that is absent
    // afterwards, or lines that are wrapped, would prove nothing about the popover.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clue->styledLayout().lineRects().isEmpty(); }, 5000));
    EXPECT_FALSE(clue->excludedBand().has_value());

    ASSERT_TRUE(enabled(*document, u"showNote:"_s));
    document->performAction(u"showNote:"_s, nullptr);
    settle();
    platform::Popover *popover = document->puzzleNotesController()->notePopover();
    ASSERT_TRUE(popover->isShown());
    const QRect cover = popover->frameGeometry();
    // The label's rectangle is mapped to the screen because the popover is a window of its own and
    // its frame is in screen points. Only then can the two be compared.
    const QRect label(clue->mapToGlobal(QPoint(0, 0)), clue->size());
    // This guards the set-up. If the popover came to hang elsewhere, the checks below would say
    // nothing about the clue making room.
    ASSERT_TRUE(cover.intersects(label)) << "the popover does not hang over the current clue here";

    // The band is where the popover lies over the label, and no line of the clue runs under it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clue->excludedBand().has_value(); }, 2000));
    const KTWebContentLabel::Band band = *clue->excludedBand();
    // The band is a left and a right edge counted from the label's own left side, hence the
    // subtraction. It may be wider than the popover but must cover it entirely.
    EXPECT_LE(band.first, cover.left() - label.left());
    EXPECT_GE(band.second, cover.right() - label.left());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clue->styledLayout().lineRects().size() > 1; }, 2000));
    // Each line must end before the band or begin after it, with half a point allowed for
    // rounding. A line that starts on the left and runs on below the popover fails both halves.
    for (const QRectF &line : clue->styledLayout().lineRects())
        EXPECT_TRUE(line.right() <= band.first + 0.5 || line.left() >= band.second - 0.5) << line.left() << "–" << line.right();

    popover->performClose();
    settle();
    EXPECT_FALSE(clue->excludedBand().has_value()) << "the clue does not take its room back when the popover closes";
}

TEST_F(PuzzleWindowTest, AClickOnAClueMovesTheGridThereWithJumpToBlankOnAndOff)
{
    // Both settings run in one test, each with a new untitled document, so the W typed in the
    // first pass is not in the second grid.
    for (const bool jump : {false, true}) {
        SCOPED_TRACE(jump ? "jump to blank" : "first square");
        VantrelPreferences::sharedInstance().setBool(jump, gridscape::AfterGoToNewWord);
        PuzzleDocument *document = openDocument(smallGrid, false);
        PuzzleWindowController &window = windowOf(document);
        PuzzleView *grid = window.puzzleView();
        grid->setPuzzleFocusDirection(PuzzleFocusDirection::across);
        grid->userDrivenSetAnswerString(u"W"_s, GridPosition {0, 2}, false);
        ClueListTableView *down = window.downCluesTableView();
        // Selecting a row in code does not by itself act as a click here; tableClueSelected() is
        // called next to do what a click leads to. Both settings lead to the first square of COW,
        // since only its last letter is filled.
        down->selectRowIndexes({0}, false); // 1 Down: C, O, W — filled only at the bottom
        window.tableClueSelected(down);
        EXPECT_EQ(grid->puzzleFocusDirection(), PuzzleFocusDirection::down);
        EXPECT_EQ(grid->selectedSquare(), (GridPosition {0, 0}));
        window.acrossCluesTableView()->selectRowIndexes({2}, false); // WEST: first blank after the W
        window.tableClueSelected(window.acrossCluesTableView());
        // The W at column 0 is filled, so with the jump on the selection lands on column 1, the
        // first blank of WEST. With it off the selection goes to the word's first square, filled
        // or not.
        EXPECT_EQ(grid->selectedSquare(), (GridPosition {jump ? 1 : 0, 2}));
        document->close();
    }
}

TEST_F(PuzzleWindowTest, TimerStartsOnActivationPausesOnDeactivationButNotForItsOwnSheet)
{
    PuzzleDocument *document = openDocument(smallGrid);
    PuzzleWindowController &window = windowOf(document);
    const auto puzzle = document->puzzleModelObject();
    PuzzleTimer *timer = window.puzzleTimer();
    EXPECT_FALSE(timer->isRunning());

    // The key-window calls are made directly, so the test does not depend on whether the offscreen
    // platform really moves the keyboard between windows.
    window.windowDidBecomeKey();
    EXPECT_TRUE(timer->isRunning());
    // A dialog whose parent is the puzzle window is what takes the keyboard in the first case. The
    // nullptr further down means that no window of this application has it.
    QWidget sheet(window.window(), Qt::Dialog);
    window.windowDidResignKey(&sheet);
    EXPECT_TRUE(timer->isRunning()) << "the window's own dialog keeps the timer going";
    window.windowDidResignKey(nullptr);
    EXPECT_FALSE(timer->isRunning());
    window.windowDidBecomeKey();
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(timerSteps(*puzzle), (QStringList {u"start"_s, u"stop"_s, u"start"_s}));

    // A pause by the user survives a switch to another application and back.
    window.timerViewController()->pauseTimer();
    window.windowDidResignKey(nullptr);
    // The same call restarted the timer a few lines above. The difference is who stopped it: a
    // pause through the timer's own control is remembered and is not lifted by the window becoming
    // key again.
    window.windowDidBecomeKey();
    EXPECT_FALSE(timer->isRunning());

    // Reset while running records stop, the reset and start, in that order, and shows 0:00.
    window.timerViewController()->startTimer();
    // Set to something other than 0, so that a reset that did nothing would be seen.
    timer->setElapsedTime(65);
    // The history already holds steps from the first half of the test. Counting them first and
    // cutting them off with mid() leaves just what the reset recorded.
    const qsizetype before = timerSteps(*puzzle).size();
    window.resetPuzzleTimer();
    EXPECT_EQ(timerSteps(*puzzle).mid(before), (QStringList {u"stop"_s, u"reset"_s, u"start"_s}));
    EXPECT_EQ(timer->elapsedTime(), 0.0);
    EXPECT_EQ(timer->formattedElapsedTime(), u"0:00"_s);
}

TEST_F(PuzzleWindowTest, TimerShowsRecordedTimeAndASolvedPuzzleNeverRestarts)
{
    VantrelPreferences::sharedInstance().setBool(true, gridscape::AutoShowTimer);
    // The answers are put straight into the model before any window exists, so the document opens
    // on a puzzle already solved and no completion road runs.
    auto solved = gridtest::puzzleFromRows(smallGrid);
    for (qsizetype row = 0; row < smallGrid.size(); ++row)
        for (qsizetype column = 0; column < smallGrid[row].size(); ++column)
            if (smallGrid[row].at(column) != u'#')
                solved->setUserAnswer(QString(smallGrid[row].at(column)), GridPosition {column, row});
    ASSERT_TRUE(solved->isCompleteAndCorrect());
    auto *document = static_cast<PuzzleDocument *>(controller->makeDocument(CrosswordFormat(CrosswordFormat::vantrel).uti()));
    document->setPuzzleModelObject(solved);
    controller->addDocument(document);
    document->makeWindowControllers();
    PuzzleWindowController &window = windowOf(document);
    EXPECT_FALSE(window.timerViewContainer()->isHidden());
    // For an unsolved puzzle this call starts the timer, so a timer still at rest afterwards shows
    // that the solved state held it back.
    window.windowDidBecomeKey();
    EXPECT_FALSE(window.puzzleTimer()->isRunning());
    window.hidePuzzleTimer();
    EXPECT_TRUE(window.timerViewContainer()->isHidden());
    platform::UserInterfaceItem item;
    item.action = u"togglePuzzleTimer:"_s;
    // The command must stay available while the timer is hidden, or there would be no way to bring
    // it back.
    EXPECT_TRUE(window.validateUserInterfaceItem(item));
}

// The four combinations of "show the completion message" and "close the window after solving", with a
// completion window and with its alert fallback.
struct CompletionCase
{
    const char *name;
    bool showsMessage;
    bool closes;
    // Decides whether the test installs a factory for the completion window. Without one the road
    // falls back to the alert.
    bool hasCompletionWindow;
};

class CompletionRoadTest : public PuzzleWindowTest, public ::testing::WithParamInterface<CompletionCase>
{
};

TEST_P(CompletionRoadTest, SolvingRunsTheRoadThePreferencesChoose)
{
    const CompletionCase &c = GetParam();
    auto &preferences = VantrelPreferences::sharedInstance();
    preferences.setShowsPuzzleCompletionMessage(c.showsMessage);
    preferences.setClosesWindowAfterSolving(c.closes);
    auto log = std::make_shared<FakeCompletionWindow::Log>();
    // The lambda holds its own reference to the log, so the factory stays usable for as long as
    // the services keep it.
    if (c.hasCompletionWindow)
        PuzzleWindowServices::setCompletionWindowFactory([log](std::shared_ptr<CrosswordPuzzle>, bool showsTime) {
            ++log->made;
            log->showsTime = showsTime;
            return std::make_unique<FakeCompletionWindow>(log);
        });
    PuzzleDocument *document = openDocument(smallGrid);
    QPointer<PuzzleDocument> alive(document);
    PuzzleWindowController &window = windowOf(document);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    window.windowDidBecomeKey();
    typeAnswers(*window.puzzleView(), smallGrid);
    settle();

    // Also in the case that closes at once the document object must still be there after settle(),
    // since the checks below read its puzzle, its file and its timer.
    ASSERT_TRUE(alive);
    EXPECT_FALSE(window.puzzleTimer()->isRunning());
    // The timer and the history count time separately. They must agree exactly once solving has
    // stopped the clock, or the time shown would differ from the time recorded.
    EXPECT_EQ(window.puzzleTimer()->elapsedTime(), document->puzzleModelObject()->coalescedElapsedSolvingTime());
    {
        // Neither a wait nor a clock step comes before this, so the solved file cannot be owed to
        // an autosave that happened to fall due.
        QFile saved(document->fileURL()->toLocalFile());
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(PuzzleDocument::loadPuzzleModel(saved.readAll(), CrosswordFormat(CrosswordFormat::vantrel).uti())->isCompleteAndCorrect())
            << "a solved puzzle with a file is saved at once";
    }

    // The fake completion window is no widget, so any visible dialog is the alert. It is looked
    // for before the cases divide, because two of the three branches have to find none.
    QDialog *alert = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            alert = dialog;
    if (!c.showsMessage) {
        EXPECT_EQ(log->made, 0);
        EXPECT_EQ(alert, nullptr);
        settle();
        // A closed document may have dropped its window controllers or just hidden its window.
        // Either counts as closed.
        EXPECT_EQ(document->windowControllers().isEmpty() || !window.window()->isVisible(), c.closes);
        return;
    }
    if (c.hasCompletionWindow) {
        EXPECT_EQ(log->made, 1);
        EXPECT_EQ(log->shown, 1);
        EXPECT_EQ(alert, nullptr);
        EXPECT_TRUE(window.window()->isVisible()) << "the document closes only with the completion window";
        // Calls the handler that the document gave the fake, in place of a click. The puzzle
        // window must still be open at this point, even in the case that closes after solving.
        log->solveAnother();
        EXPECT_EQ(routing.calls, QStringList {u"untitled"_s});
        ASSERT_NE(document->completionWindowController(), nullptr);
        // This ends in the fake's close(), which runs the document's will-close handler. Only now
        // may the preference to close the window take effect.
        document->completionWindowController()->close();
        settle();
        EXPECT_EQ(!window.window()->isVisible(), c.closes);
    } else {
        ASSERT_NE(alert, nullptr) << "no completion window: the alert";
        EXPECT_TRUE(alert->findChildren<QPushButton *>().size() >= 2);
        // The button is found by its text. If it were renamed nothing would be clicked, and the
        // check of the routing calls below would fail.
        for (QPushButton *button : alert->findChildren<QPushButton *>())
            if (button->text() == u"Solve Another"_s)
                button->click();
        settle();
        EXPECT_EQ(routing.calls, QStringList {u"untitled"_s});
    }
}

// With the message off, the test returns before it looks for a completion window, so those two
// cases leave `hasCompletionWindow` false.
INSTANTIATE_TEST_SUITE_P(PreferenceCombinations, CompletionRoadTest,
    ::testing::Values(CompletionCase {"WindowThenClose", true, true, true}, CompletionCase {"WindowStaysOpen", true, false, true},
        CompletionCase {"AlertFallback", true, false, false}, CompletionCase {"CloseAtOnce", false, true, false},
        CompletionCase {"NothingMore", false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PuzzleWindowTest, RemoteStepsForTheOpenFileAreReplayedAndMoveTheClock)
{
    PuzzleDocument *document = openDocument(smallGrid);
    PuzzleWindowController &window = windowOf(document);
    const QString path = document->fileURL()->toLocalFile();
    // The same file spelled with "/./" in its path. The document must recognise its file in it,
    // which a plain comparison of the two URLs would not.
    const QUrl dotted = QUrl::fromLocalFile(QFileInfo(path).absolutePath() + u"/./"_s + QFileInfo(path).fileName());
    const auto post = [&](const QUrl &url, QList<RemoteSolvingStep> steps) {
        // The receiver answers through this flag. The notification carries a shared pointer, so
        // the value set on the other side can be read here as soon as post() returns. It is true
        // only if a document took the steps.
        auto flag = std::make_shared<RemoteReplayFlag>();
        QVariantMap info;
        info.insert(PuzzleDocument::RemoteStepsFileURLKey, url);
        info.insert(PuzzleNotificationKey::steps(), QVariant::fromValue(steps));
        info.insert(PuzzleNotificationKey::handled(), QVariant::fromValue(flag));
        platform::NotificationCenter::defaultCenter().post({PuzzleNotification::remoteStepsReceived(), nullptr, info});
        return flag->value();
    };
    const platform::Date start = platform::Date::now();
    // Gives each step a time counted in seconds from one common start, so the history's elapsed
    // time follows from these numbers and not from how fast the test runs.
    const auto at = [&](double seconds, SolvingStep step) {
        return RemoteSolvingStep {std::move(step), platform::Date {start.secondsSinceReferenceDate + seconds}};
    };

    // Far ahead of the ten seconds that the remote steps add to the history. If the clock were
    // simply set to the history's time it would fall back from 500, and the next check would
    // notice.
    window.puzzleTimer()->setElapsedTime(500);
    EXPECT_TRUE(post(dotted, {at(0, SolvingStep(SolvingStep::Action::startTimer())), at(10, SolvingStep(SolvingStep::Action::change({0, 0}, u"C"_s)))}));
    EXPECT_EQ(document->puzzleModelObject()->userEnteredAnswer(GridPosition {0, 0}), u"C"_s);
    EXPECT_EQ(window.puzzleTimer()->elapsedTime(), 500.0) << "without a reset the clock never runs backwards";
    EXPECT_TRUE(document->isDocumentEdited());

    // The same clock that just refused to go back now does, because a timer reset is among the
    // steps. It drops from 500 to what the history adds up to.
    EXPECT_TRUE(post(document->fileURL().value(), {at(20, SolvingStep(SolvingStep::Action::resetTimer()))}));
    EXPECT_EQ(window.puzzleTimer()->elapsedTime(), document->puzzleModelObject()->coalescedElapsedSolvingTime()) << "a reset takes the history's time";
    EXPECT_LT(window.puzzleTimer()->elapsedTime(), 500.0);

    // No open document has this file, so nobody takes the steps and the flag stays false.
    EXPECT_FALSE(post(QUrl::fromLocalFile(m_dir.filePath(u"other.vantrel"_s)), {at(30, SolvingStep(SolvingStep::Action::change({1, 0}, u"A"_s)))}));
}

TEST_F(PuzzleWindowTest, MenuValidationAndTheReplayCommand)
{
    PuzzleDocument *document = openDocument(smallGrid);
    PuzzleWindowController &window = windowOf(document);
    EXPECT_FALSE(enabled(*document, u"showNote:"_s)) << "no notes";
    window.windowDidBecomeKey(); // only a started timer in the history
    EXPECT_FALSE(enabled(*document, u"replaySolving:"_s));
    // Starting the timer alone recorded nothing worth replaying; the first letter makes the
    // difference. The puzzle is still unsolved, so the completion panel stays unavailable.
    window.puzzleView()->userDrivenSetAnswerString(u"C"_s, GridPosition {0, 0}, false);
    EXPECT_TRUE(enabled(*document, u"replaySolving:"_s));
    EXPECT_FALSE(enabled(*document, u"showCompletionPanel:"_s));

    // Without a replay window the command beeps and leaves nothing behind; with one it is made once.
    document->performAction(u"replaySolving:"_s, nullptr);
    EXPECT_EQ(document->replayWindowController(), nullptr);
    // The window counts through a pointer into the test because the document owns it once the
    // factory has returned it. It always reports itself as not visible, yet the second command
    // must show this same window again and not ask the factory for another.
    struct Replay : PuzzleReplayWindow
    {
        int *shown;
        explicit Replay(int *counter)
            : shown(counter)
        {
        }
        void showWindow() override { ++*shown; }
        void close() override { }
        bool isWindowVisible() const override { return false; }
    };
    int made = 0;
    int shown = 0;
    PuzzleWindowServices::setReplayWindowFactory([&](std::shared_ptr<CrosswordPuzzle>) {
        ++made;
        return std::make_unique<Replay>(&shown);
    });
    document->performAction(u"replaySolving:"_s, nullptr);
    document->performAction(u"replaySolving:"_s, nullptr);
    // Two commands after the factory was installed give one window and two calls to show it. The
    // command given before it made nothing, so it is in neither count.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(shown, 2);

    // Checking is for unscrambled puzzles.
    platform::UserInterfaceItem item;
    item.action = u"unscramblePuzzle:"_s;
    // The test's puzzle is not scrambled, so there is nothing to unscramble and the command is
    // unavailable.
    EXPECT_FALSE(window.validateUserInterfaceItem(item));
}

TEST_F(PuzzleWindowTest, NotesOpenAtLaunchOnlyWhenThereAreNotesAndThePreferenceSaysSo)
{
    VantrelPreferences::sharedInstance().setBool(true, gridscape::AutoShowPuzzleNotes);
    // The preference is on for both documents, so what separates them is the notes alone. The
    // first has none and must not even load the notes controller.
    PuzzleDocument *plain = openDocument(smallGrid, false);
    plain->showWindows();
    settle();
    EXPECT_FALSE(plain->puzzleNotesControllerIsLoaded());

    auto puzzle = gridtest::puzzleFromRows(smallGrid);
    puzzle->setPuzzleNotes(u"A note from the author."_s);
    auto *document = static_cast<PuzzleDocument *>(controller->makeDocument(CrosswordFormat(CrosswordFormat::vantrel).uti()));
    document->setPuzzleModelObject(puzzle);
    controller->addDocument(document);
    document->makeWindowControllers();
    EXPECT_TRUE(enabled(*document, u"showNote:"_s));
    document->showWindows();
    settle();
    ASSERT_TRUE(document->puzzleNotesControllerIsLoaded());
    EXPECT_TRUE(document->puzzleNotesController()->notePopover()->isShown());
    EXPECT_EQ(document->puzzleNotesController()->selectedTabIdentifier(), PuzzleNotesController::AskFirstTabIdentifier);
    // There is no settle() between the close and the next check: the popover must go within
    // close() itself, and the document is still read right after it.
    document->close();
    EXPECT_FALSE(document->puzzleNotesController()->notePopover()->isShown()) << "closing the document closes the popover";
}

TEST_F(PuzzleWindowTest, TypingAtOnceInAWindowThatOpensWithItsNotesGoesIntoTheGrid)
{
    VantrelPreferences::sharedInstance().setBool(true, gridscape::AutoShowPuzzleNotes);
    auto puzzle = gridtest::puzzleFromRows(smallGrid);
    puzzle->setPuzzleNotes(u"A note from the author."_s);
    auto *document = static_cast<PuzzleDocument *>(controller->makeDocument(CrosswordFormat(CrosswordFormat::vantrel).uti()));
    document->setPuzzleModelObject(puzzle);
    controller->addDocument(document);
    document->makeWindowControllers();
    PuzzleWindowController &window = windowOf(document);
    // The square is chosen before the windows are shown, because the popover opens with them and
    // from then on has the keyboard.
    window.puzzleView()->setPuzzleFocusDirection(PuzzleFocusDirection::across);
    window.puzzleView()->setSelectedSquare(GridPosition {1, 0});
    document->showWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    QApplication::setActiveWindow(window.window());
    settle();
    ASSERT_TRUE(document->puzzleNotesController()->notePopover()->isShown());

    // The letter goes where a key really goes while the popover is open (it holds the keyboard), not to a
    // widget the test picks.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_X);
    settle();
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {1, 0}), u"X"_s) << "the first letter typed was lost";
    // One key does three things: it reaches the grid, closes the popover, and gives the focus back
    // to the grid so that the next key arrives there directly.
    EXPECT_FALSE(document->puzzleNotesController()->notePopover()->isShown());
    EXPECT_EQ(QApplication::focusWidget(), window.puzzleView());
    // The square is read from the grid and not assumed, because where the selection goes after a
    // letter depends on the grid's own rules for moving on.
    const GridPosition next = window.puzzleView()->selectedSquare();
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Y);
    settle();
    EXPECT_EQ(puzzle->userEnteredAnswer(next), u"Y"_s) << "the next letter goes to the grid too";
    document->close();
}

TEST_F(PuzzleWindowTest, StartOverWithAHiddenWindowClearsAtOnceAndBeginsANewSession)
{
    PuzzleDocument *document = openDocument(smallGrid);
    PuzzleWindowController &window = windowOf(document);
    const auto puzzle = document->puzzleModelObject();
    window.windowDidBecomeKey();
    window.puzzleView()->userDrivenSetAnswerString(u"C"_s, GridPosition {0, 0}, false);
    window.puzzleTimer()->setElapsedTime(42);
    // The identifier is noted before the clearing, so that the check further down can tell a new
    // session from the old one carried on.
    const QString session = puzzle->solvingHistory().sessions().last().sessionID();
    document->performAction(u"clearPuzzle:"_s, nullptr);
    // trimmed() lets an empty entry and one of blanks both count as cleared.
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {0, 0}).trimmed(), QString());
    EXPECT_EQ(window.puzzleTimer()->elapsedTime(), 0.0);
    window.puzzleView()->userDrivenSetAnswerString(u"O"_s, GridPosition {0, 1}, false);
    EXPECT_NE(puzzle->solvingHistory().sessions().last().sessionID(), session) << "the next step is in a new session";

    // With the window shown it asks first.
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    window.puzzleView()->userDrivenSetAnswerString(u"C"_s, GridPosition {0, 0}, false);
    document->performAction(u"clearPuzzle:"_s, nullptr);
    settle();
    // With the window visible the command may not act by itself, so the letter is still there
    // after everything pending has run.
    EXPECT_EQ(puzzle->userEnteredAnswer(GridPosition {0, 0}), u"C"_s);
}

TEST_F(PuzzleWindowTest, RestorableStateKeepsSquareDirectionAndFrameBeforeFullScreen)
{
    PuzzleDocument *document = openDocument(smallGrid);
    PuzzleWindowController &window = windowOf(document);
    window.puzzleView()->setPuzzleFocusDirection(PuzzleFocusDirection::down);
    window.puzzleView()->setSelectedSquare(GridPosition {1, 2});
    window.setFrameBeforeFullScreen(QRect(10, 20, 600, 500));
    // The state comes in two parts, one from the document and one from its window. The square and
    // the direction are set on the grid and the full-screen frame on the window; the checks below
    // look at all three only after both parts were restored.
    QVariantMap documentState;
    QVariantMap windowState;
    document->encodeRestorableState(documentState);
    window.encodeRestorableState(windowState);

    PuzzleDocument *restored = openDocument(smallGrid, true, u"second.vantrel"_s);
    windowOf(restored).restoreState(windowState);
    restored->restoreState(documentState);
    EXPECT_EQ(windowOf(restored).puzzleView()->selectedSquare(), (GridPosition {1, 2}));
    EXPECT_EQ(windowOf(restored).puzzleView()->puzzleFocusDirection(), PuzzleFocusDirection::down);
    EXPECT_EQ(windowOf(restored).frameBeforeFullScreen(), QRect(10, 20, 600, 500));

    PuzzleDocument *empty = openDocument(smallGrid, true, u"third.vantrel"_s);
    // The selection is first moved away from the corner, so that ending at (0, 0) across shows
    // what restoring an empty state does and not merely how a new window starts.
    windowOf(empty).puzzleView()->setSelectedSquare(GridPosition {2, 1});
    empty->restoreState({});
    EXPECT_EQ(windowOf(empty).puzzleView()->selectedSquare(), (GridPosition {0, 0}));
    EXPECT_EQ(windowOf(empty).puzzleView()->puzzleFocusDirection(), PuzzleFocusDirection::across);
}

TEST_F(PuzzleWindowTest, OpeningAndClosingReportTheSamePuzzleOnceEach)
{
    int opens = 0;
    // The observer adds to a local by reference and is kept in a variable for the whole test, so
    // every report from the opening to the last document reaches it.
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        VTCloudCoordinator::puzzleDidOpenNotification, nullptr, [&](const platform::Notification &) { ++opens; });
    PuzzleDocument *document = openDocument(smallGrid);
    const QString hash = document->puzzleModelObject()->contentHash();
    EXPECT_TRUE(VTCloudCoordinator::isPuzzleOpen(hash));
    // Setting the very object the document already holds must not announce it again. The count
    // therefore stays at 1, not 2.
    document->setPuzzleModelObject(document->puzzleModelObject()); // a second report of the same puzzle is silent
    EXPECT_EQ(opens, 1);
    document->close();
    EXPECT_FALSE(VTCloudCoordinator::isPuzzleOpen(hash));

    // A document destroyed without a close lets its puzzle go as well.
    auto *dropped = new PuzzleDocument;
    dropped->setPuzzleModelObject(gridtest::puzzleFromRows(smallGrid));
    dropped->makeWindowControllers();
    const QString droppedHash = dropped->puzzleModelObject()->contentHash();
    EXPECT_TRUE(VTCloudCoordinator::isPuzzleOpen(droppedHash));
    delete dropped;
    EXPECT_FALSE(VTCloudCoordinator::isPuzzleOpen(droppedHash));
}

// A whole solve as a person does it: a 15 × 15 file opened through the controller, every answer typed into
// the grid with key events, the completion road taken (the alert), and the solve kept in the file and the
// library's database.
TEST_F(PuzzleWindowTest, AWholeSolveOfARealPuzzleIsKeptInTheFileAndTheDatabase)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const QString source = QString::fromStdString((fixtures / "puz/xdtools__alpha-bits.puz").string());
    const QString target = m_dir.filePath(u"alpha-bits.puz"_s);
    ASSERT_TRUE(QFile::copy(source, target));
    // QFile::copy also copies the permissions, so a read-only fixture would give a file that the
    // document could not save. The permissions are set to make the copy writable.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    auto archive = PuzzleArchive::make(QUrl::fromLocalFile(m_dir.filePath(u"Library/Puzzles"_s)), {});
    settle();
    // Marks the migration of older data as done before the database is activated, so that
    // activation has a finished migration to start from.
    platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
    archive->activateDatabase();
    settle();
    PuzzleArchive::setShared(archive);

    const QString type = CrosswordFormat(CrosswordFormat::acrossLite).uti();
    auto *document = static_cast<PuzzleDocument *>(controller->makeDocument(type));
    // Reading returns an error if there was one, so an empty result means success.
    ASSERT_FALSE(document->initWithContentsOfURL(QUrl::fromLocalFile(target), type).has_value());
    controller->addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    PuzzleWindowController &window = windowOf(document);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    window.windowDidBecomeKey();
    const auto puzzle = document->puzzleModelObject();
    ASSERT_EQ(puzzle->gridWidth(), 15);
    document->clearPuzzleWithoutConfirmation(); // the file comes filled in: start over
    ASSERT_FALSE(puzzle->isCompleteAndCorrect());

    typeEveryAnswer(*window.puzzleView(), *puzzle);
    settle();
    EXPECT_TRUE(puzzle->isCompleteAndCorrect());
    EXPECT_FALSE(window.puzzleTimer()->isRunning()) << "the completion road stopped the clock";
    bool alertShown = false;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            alertShown = true;
    EXPECT_TRUE(alertShown) << "the completion road ends at the congratulation alert";

    // The file holds the solved grid and its history; the database holds the steps.
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto reread = PuzzleDocument::loadPuzzleModel(file.readAll(), type);
    EXPECT_TRUE(reread->isCompleteAndCorrect());
    // Every session is compared with its own rows in the database, and the sums must match
    // exactly: fewer would mean lost steps, more would mean steps stored twice. More than a
    // hundred steps shows that the typing itself was recorded, since each square adds one.
    qint64 stored = 0;
    qint64 applied = 0;
    for (const auto &session : puzzle->solvingHistory().sessions()) {
        applied += session.timedSolvingSteps().size();
        stored += archive->puzzleDatabase()->stepCount(session.sessionID());
    }
    EXPECT_GT(applied, 100);
    EXPECT_EQ(stored, applied);

    document->close();
    settle();
    // The shared pointer is taken away before the test drops its own, and only after the document
    // was closed and its last steps were handled. The final settle() lets the archive's remaining
    // work run out.
    PuzzleArchive::setShared(nullptr);
    archive.reset();
    settle();
}

// A document whose puzzle is replaced after its window was made (the library's copy of a restored imported
// puzzle, Revert to Saved, another program rewriting the file): what is typed afterwards goes to the puzzle the
// document holds, so the grid, the document, its file or library copy and the database agree, and the database
// gets no second puzzle row.
enum class Replacement { restoredLibraryCopy, revertToSaved, outsideRewrite };

struct ReplacementCase
{
    const char *name;
    Replacement replacement;
    const char *fixture;
    QString typeName;
    // googletest finds this through the argument's type. Without it the parameter would be printed
    // as raw bytes, which include addresses and differ from run to run.
    friend void PrintTo(const ReplacementCase &c, std::ostream *os) { *os << c.name; }
};

// Documents opened through a controller as the application does, on a manual clock, with the library where
// restoration looks for imported puzzles.
class SolvingWindowTest : public PuzzleWindowTest
{
protected:
    void TearDown() override
    {
        // The base class goes first, so the documents are gone before the library they write to is
        // taken down.
        PuzzleWindowTest::TearDown();
        if (m_archive) {
            PuzzleArchive::setShared(nullptr);
            // The path is asked for while the archive still exists. SQLite keeps a write-ahead log
            // and a shared-memory file beside the database, and all three are removed, so the next
            // test starts without rows; ReplacedPuzzleTest counts on finding exactly one.
            const QString database = m_archive->databaseURL().toLocalFile();
            m_archive.reset();
            settle();
            for (const QString &file : QStringList {database, database + u"-wal"_s, database + u"-shm"_s})
                QFile::remove(file);
        }
        // This folder lies outside the test's own, so it does not vanish with the fixture. It is
        // removed after every test, whether or not the test opened a library.
        QDir(PuzzleLibraryLayout::defaultLibraryFolder().toLocalFile()).removeRecursively();
    }

    // The library where restoration looks for an imported puzzle's copy, with its database beside it.
    void openLibrary()
    {
        m_archive = PuzzleArchive::make(PuzzleLibraryLayout::defaultLibraryFolder(), {});
        settle();
        platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
        m_archive->activateDatabase();
        settle();
        // Shared only when the database is ready. A document that is to be held by the library has
        // to be opened after this.
        PuzzleArchive::setShared(m_archive);
    }
    void makeController()
    {
        // Takes the place of the controller from SetUp and adds a file for the restorable state.
        // Calling it a second time plays the part of a new launch: the old controller goes, while
        // the new one uses the same autosave folder and the same Windows.plist and so finds what
        // the old one left.
        controller = std::make_unique<platform::DocumentController>();
        controller->setInteraction(interaction);
        controller->setAutosaveFolder(m_dir.filePath(u"Autosave"_s));
        controller->setRestorationFilePath(m_dir.filePath(u"Windows.plist"_s));
        for (const auto &type : PuzzleDocument::documentTypes())
            controller->registerDocumentType(type);
    }
    // Reads a real file through the document, unlike openDocument(), which sets a model made in
    // memory. The window is shown and exposed on return, but the timer starts only when a test, or
    // the platform, makes the window key.
    PuzzleDocument *openShown(const QUrl &url, const QString &type)
    {
        auto *document = static_cast<PuzzleDocument *>(controller->makeDocument(type));
        EXPECT_FALSE(document->initWithContentsOfURL(url, type).has_value());
        controller->addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(windowOf(document).window()));
        return document;
    }
    /** A copy of a real NYT JSON puzzle opened and shown with the library open: an imported puzzle, held by its library copy. */
    PuzzleDocument *openImportedPuzzle(const std::filesystem::path &fixtures)
    {
        // The controller and the library must both be ready before the file is opened, because it
        // is on opening that the puzzle gets its library copy.
        makeController();
        openLibrary();
        const QString path = m_dir.filePath(u"imported.nytjson"_s);
        EXPECT_TRUE(QFile::copy(QString::fromStdString((fixtures / "nyt-json/lin313__crosswords_2023_01_05.json").string()), path));
        return openShown(QUrl::fromLocalFile(path), CrosswordFormat(CrosswordFormat::nytJSON).uti());
    }
    static void type(PuzzleDocument *document, GridPosition square, char letter)
    {
        // Sets the direction before the square and settles afterwards, so the step has reached
        // everything that listens before the test looks. The clock does not move here; tests that
        // count seconds depend on that.
        PuzzleView &grid = *windowOf(document).puzzleView();
        grid.setPuzzleFocusDirection(PuzzleFocusDirection::across);
        grid.setSelectedSquare(square);
        QTest::keyClick(&grid, letter);
        settle();
    }
    // Moves time past the autosave delay, so an edited document is written to its file.
    void autosave()
    {
        // Three seconds of the manual clock, with no real waiting. A running puzzle timer counts
        // them too, so tests of elapsed time have to add 3 for every call.
        m_clock->advance(3);
        settle();
    }

    // The clock starts at the real time and afterwards moves only through advance(). The scoped
    // clock is declared after it because it is built from it, and both exist before SetUp makes
    // the first controller, so nothing there starts on the real clock.
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(platform::Date::now());
    platform::ScopedClock m_scopedClock {m_clock};
    std::shared_ptr<PuzzleArchive> m_archive;
};

class ReplacedPuzzleTest : public SolvingWindowTest, public ::testing::WithParamInterface<ReplacementCase>
{
};

TEST_P(ReplacedPuzzleTest, TypingAfterwardsReachesTheDocumentItsFileAndTheLibrary)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const ReplacementCase &c = GetParam();
    makeController();
    openLibrary();
    const QString fileName = c.replacement == Replacement::restoredLibraryCopy ? u"imported.nytjson"_s : u"solving.puz"_s;
    const QString path = m_dir.filePath(fileName);
    ASSERT_TRUE(QFile::copy(QString::fromStdString((fixtures / c.fixture).string()), path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Kept so that the case of an outside rewrite can put the file back exactly as it was before
    // the first letter.
    const QByteArray originalBytes = original.readAll();
    original.close();

    PuzzleDocument *document = openShown(QUrl::fromLocalFile(path), c.typeName);
    const QList<GridPosition> squares = document->puzzleModelObject()->whiteGridPositions();
    // Three different squares are needed: the first is typed in before the replacement, the second
    // takes the edit that Revert drops, and the last is typed in afterwards.
    ASSERT_GE(squares.size(), 3);
    const GridPosition first = squares.first();
    const GridPosition last = squares.last();
    type(document, first, 'A');
    // The object that got the first letter. Each case must end with a different one in the
    // document, which is checked after the switch by comparing the pointers.
    const auto typedInto = document->puzzleModelObject();
    // The replay, opened and closed before the replacement, is kept for the next time it is asked for.
    installSolvingReplayWindowFactory();
    document->performAction(u"replaySolving:"_s, nullptr);
    ASSERT_TRUE(document->replayWindowController());
    document->replayWindowController()->close();
    // The puzzle window has the keyboard again, as after a click on it.
    QApplication::setActiveWindow(windowOf(document).window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(windowOf(document).window()));
    settle();
    QString savedSecond;

    switch (c.replacement) {
    case Replacement::restoredLibraryCopy: {
        // Quit and start again: the untitled document comes back from its autosave, then takes the library copy.
        ASSERT_FALSE(document->autosave().has_value());
        ASSERT_FALSE(controller->writeRestorableState().has_value());
        // The library copy is written later than the step itself, so it is flushed before the old
        // controller goes. Otherwise the new launch could find a copy without the A.
        m_archive->flushPendingFileWrites();
        makeController();
        ASSERT_EQ(controller->restoreWindows(), 1);
        // The old document went with its controller, so the pointer must be replaced before
        // anything else uses it. A result of 1 means that exactly one document came back.
        document = static_cast<PuzzleDocument *>(controller->documents().first());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windowOf(document).window()));
        break;
    }
    case Replacement::revertToSaved:
        // The first letter is brought into the file before the edit, so that Revert has a state
        // with the A to return to. The second square must not hold a B already, or dropping the B
        // could not be seen.
        autosave();
        savedSecond = document->puzzleModelObject()->userEnteredAnswer(squares[1]);
        ASSERT_NE(savedSecond, u"B"_s);
        type(document, squares[1], 'B'); // an edit Revert drops
        document->revertDocumentToSaved();
        settle();
        EXPECT_EQ(document->puzzleModelObject()->userEnteredAnswer(squares[1]), savedSecond) << "the library brought the dropped letter back";
        break;
    case Replacement::outsideRewrite: {
        autosave();
        ASSERT_FALSE(document->isDocumentEdited());
        // Another program puts the file's first bytes back by an atomic rename.
        platform::FileCoordinator other;
        // Two errors are possible: one from the coordination, which is returned, and one from the
        // writing itself, which happens inside the block and is brought out through this variable.
        // Both are checked.
        std::optional<platform::Error> written;
        ASSERT_FALSE(other
                         .coordinateWriting(QUrl::fromLocalFile(path),
                             [&](const QUrl &url) {
                                 written
                                     = platform::writeFileAtomically(std::filesystem::path(QFile::encodeName(url.toLocalFile()).toStdString()), originalBytes);
                             })
                         .has_value());
        ASSERT_FALSE(written.has_value());
        // An empty block run in turn on the document's own queue returns only when the notices
        // queued before it have been handled. settle() then lets the main thread take over the new
        // puzzle.
        document->presentedItemOperationQueue().sync([] {});
        settle();
        ASSERT_NE(document->puzzleModelObject(), typedInto) << "the document did not read the file again";
        break;
    }
    }
    const auto puzzle = document->puzzleModelObject();
    ASSERT_TRUE(puzzle);
    ASSERT_NE(puzzle, typedInto);
    PuzzleWindowController &window = windowOf(document);
    // Compares the objects, not their letters: two puzzles with equal entries would look right
    // here and part at the next key.
    EXPECT_EQ(window.puzzleView()->puzzle(), puzzle) << "the grid shows another puzzle than its document holds";
    EXPECT_EQ(window.acrossTableDataSource()->clueList(), puzzle->acrossClues());
    type(document, last, 'Z');

    EXPECT_EQ(puzzle->userEnteredAnswer(last), u"Z"_s) << "the letter typed after the replacement is lost";
    // In the outside rewrite the original bytes replaced the file, and the A was not among them.
    // In the other two cases the A had been stored and must still be there.
    if (c.replacement != Replacement::outsideRewrite) {
        EXPECT_EQ(puzzle->userEnteredAnswer(first), u"A"_s);
    }
    EXPECT_EQ(window.puzzleView()->puzzle()->userEnteredAnswer(last), u"Z"_s);

    // The replay shows the history of the puzzle the document holds now, the letter typed afterwards too.
    document->performAction(u"replaySolving:"_s, nullptr);
    auto *replay = dynamic_cast<SolvingReplayWindowController *>(document->replayWindowController());
    ASSERT_TRUE(replay);
    const auto engine = replay->replayContentViewController()->replayEngine();
    // Moved to its end, the replay has applied every step, so its own puzzle must show the same
    // entries as the document's. A window still tied to the old puzzle would lack the Z.
    engine->seek(engine->totalSteps());
    EXPECT_EQ(engine->replayPuzzle()->userEnteredAnswer(last), u"Z"_s) << "the replay follows a puzzle the document no longer holds";
    EXPECT_EQ(engine->replayPuzzle()->userEnteredAnswer(squares[1]), puzzle->userEnteredAnswer(squares[1]));
    replay->close();

    // The file the document saves to, or the library copy of an imported puzzle, holds what the grid shows.
    m_archive->flushPendingFileWrites();
    autosave();
    const QUrl stored = c.replacement == Replacement::restoredLibraryCopy ? puzzle->localPuzzleURL().value_or(QUrl()) : QUrl::fromLocalFile(path);
    ASSERT_TRUE(stored.isLocalFile());
    const auto reread = CrosswordPuzzle::fromLocalURL(stored);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->userEnteredAnswer(last), u"Z"_s) << stored.toLocalFile().toStdString();
    EXPECT_EQ(reread->userEnteredAnswer(first), puzzle->userEnteredAnswer(first));

    // One puzzle row, the document's, holding every step the puzzle applied.
    const QList<PuzzleRecord> rows = m_archive->puzzleDatabase()->allPuzzles();
    // Steps sent to the old puzzle under another identity would have made a second row. The sums
    // below catch the other fault, steps missing from the right row.
    ASSERT_EQ(rows.size(), 1) << "a second puzzle row: steps went to a puzzle the document no longer holds";
    EXPECT_EQ(rows.first().contentHash, puzzle->contentHash());
    qint64 storedSteps = 0;
    qint64 applied = 0;
    for (const auto &session : puzzle->solvingHistory().sessions()) {
        applied += session.timedSolvingSteps().size();
        storedSteps += m_archive->puzzleDatabase()->stepCount(session.sessionID());
    }
    EXPECT_EQ(storedSteps, applied);
    document->close();
    settle();

    if (c.replacement == Replacement::revertToSaved) {
        // The next opening reads the file and the library's history: what Revert dropped stays dropped.
        PuzzleDocument *reopened = openShown(QUrl::fromLocalFile(path), c.typeName);
        // The database also holds the history of the dropped B. Opening the file again must not
        // bring it back from there, while the Z typed after the revert stays.
        EXPECT_EQ(reopened->puzzleModelObject()->userEnteredAnswer(squares[1]), savedSecond);
        EXPECT_EQ(reopened->puzzleModelObject()->userEnteredAnswer(last), u"Z"_s);
        reopened->close();
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Replacements, ReplacedPuzzleTest,
    ::testing::Values(ReplacementCase {"RestoredImportedPuzzle", Replacement::restoredLibraryCopy, "nyt-json/lin313__crosswords_2023_01_05.json",
                          CrosswordFormat(CrosswordFormat::nytJSON).uti()},
        ReplacementCase {"RevertToSaved", Replacement::revertToSaved, "puz/kotwords__test.puz", CrosswordFormat(CrosswordFormat::acrossLite).uti()},
        ReplacementCase {"OutsideRewrite", Replacement::outsideRewrite, "puz/kotwords__test.puz", CrosswordFormat(CrosswordFormat::acrossLite).uti()}),
    [](const auto &info) { return std::string(info.param.name); });

// An imported puzzle has no file of its own: its library copy keeps every step and closing it asks nothing, so its
// window never shows the edited mark, neither while its timer runs nor after a letter.
TEST_F(SolvingWindowTest, AnImportedPuzzleHeldByItsLibraryCopyShowsNoEditedMark)
{
    // Makes the `fixtures` path that the test uses below, so it has to come first.
    VANTREL_REQUIRE_FIXTURES(fixtures);
    PuzzleDocument *document = openImportedPuzzle(fixtures);
    ASSERT_TRUE(document->puzzleModelObject()->localPuzzleURL().has_value());
    PuzzleWindowController &window = windowOf(document);
    EXPECT_FALSE(window.window()->isWindowModified()) << "just opened";
    window.windowDidBecomeKey();
    // Asserted, because with the timer at rest the five seconds below would pass without anything
    // to mark, and the test would prove nothing.
    ASSERT_TRUE(window.puzzleTimer()->isRunning());
    m_clock->advance(5);
    settle();
    EXPECT_FALSE(window.window()->isWindowModified()) << "while the timer runs";
    type(document, document->puzzleModelObject()->whiteGridPositions().first(), 'A');
    EXPECT_FALSE(window.window()->isWindowModified()) << "after a letter";
    // The document must be ready to close without a question having been put; the count of
    // questions is checked as well, since the scripted answer alone could also let the close
    // through.
    EXPECT_TRUE(document->canClose());
    EXPECT_EQ(interaction->saveQuestions, 0);
    document->close();
    settle();
}

// The time the timer counted while solving is kept when the application quits (it is paused before the last
// autosave) and when the window closes, not only up to the last letter typed.
TEST_F(SolvingWindowTest, TheTimeCountedWhileSolvingIsKeptAtQuitAndAtClose)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    makeController();
    const QString path = m_dir.filePath(u"timed.puz"_s);
    ASSERT_TRUE(QFile::copy(QString::fromStdString((fixtures / "puz/kotwords__test.puz").string()), path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto storedTime = [&] {
        QFile file(path);
        // A file that cannot be read gives -1, which no elapsed time equals, so the comparison
        // fails instead of passing by chance.
        return file.open(QIODevice::ReadOnly) ? CrosswordPuzzle::fromData(file.readAll(), CrosswordFormat::defaultUTI())->coalescedElapsedSolvingTime() : -1.0;
    };
    PuzzleDocument *document = openShown(QUrl::fromLocalFile(path), CrosswordFormat::defaultUTI());
    PuzzleWindowController &window = windowOf(document);
    window.windowDidBecomeKey();
    const double start = window.puzzleTimer()->elapsedTime();
    type(document, document->puzzleModelObject()->whiteGridPositions().first(), 'Q');
    autosave(); // the letter is written, with the time so far
    m_clock->advance(20);
    settle();
    // autosave() moved the clock by 3 and the line above by 20, which makes 23. The comparison can
    // be exact because nothing else moves the manual clock.
    ASSERT_EQ(window.puzzleTimer()->elapsedTime(), start + 23);

    // Quit: the documents stay for the next launch and are autosaved one last time.
    for (platform::Document *open : controller->documents())
        open->applicationWillTerminate();
    ASSERT_TRUE(controller->autosaveAllDocuments());
    EXPECT_EQ(storedTime(), start + 23) << "the time since the last letter was lost at Quit";

    window.windowDidBecomeKey();
    EXPECT_TRUE(window.puzzleTimer()->isRunning());
    m_clock->advance(10);
    settle();
    window.window()->close();
    // The window is closed with the clock at 23 + 10 = 33 seconds since the start and no letter
    // typed in the last 30. The stored 33 can therefore only come from the closing itself.
    settle();
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_EQ(storedTime(), start + 33) << "the time since the last letter was lost when the window closed";
}

// A timer the user paused starts again as soon as the solver types; one paused because the window lost the
// keyboard starts when the window takes it back, as before.
TEST_F(SolvingWindowTest, TypingIntoAGridWhoseTimerTheUserPausedStartsItAgain)
{
    makeController();
    PuzzleDocument *document = openDocument(smallGrid);
    document->showWindows();
    PuzzleWindowController &window = windowOf(document);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    window.windowDidBecomeKey();
    window.timerViewController()->pauseTimer();
    ASSERT_FALSE(window.puzzleTimer()->isRunning());
    m_clock->advance(5);
    settle();
    // Read after the five idle seconds, so the final check expects just the two seconds counted
    // after the key.
    const double paused = window.puzzleTimer()->elapsedTime();
    type(document, GridPosition {0, 0}, 'C');
    EXPECT_TRUE(window.puzzleTimer()->isRunning()) << "typing left the timer paused";
    m_clock->advance(2);
    settle();
    EXPECT_EQ(window.puzzleTimer()->elapsedTime(), paused + 2);
}

// Closing an imported puzzle that the library holds asks nothing: its library copy keeps every letter.
TEST_F(SolvingWindowTest, ClosingAnImportedPuzzleTheLibraryHoldsAsksNoQuestion)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    PuzzleDocument *document = openImportedPuzzle(fixtures);
    const auto puzzle = document->puzzleModelObject();
    // The address of the copy is kept, so the file itself can be read again once the document is
    // gone.
    const std::optional<QUrl> copy = puzzle->localPuzzleURL();
    ASSERT_TRUE(copy);
    const GridPosition square = puzzle->whiteGridPositions().first();
    type(document, square, 'Q');
    windowOf(document).window()->close();
    settle();
    EXPECT_EQ(interaction->saveQuestions, 0) << "asked whether to save a puzzle the library holds";
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_EQ(CrosswordPuzzle::fromLocalURL(*copy)->userEnteredAnswer(square), u"Q"_s);
}

// A whole solve ending in the completion window: a 15 × 15 file opened as the application opens it, every answer
// typed with key events. The completion window opens (not the alert) and its replay loops; Copy GIF puts the
// replay's GIF on the clipboard; "Solve Another…" reaches the application; and the solver's puzzle is exactly as
// the solve left it.
TEST_F(SolvingWindowTest, AWholeSolveOpensTheCompletionWindowWithItsReplay)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    makeController();
    installCompletionWindowFactory();
    const QString path = m_dir.filePath(u"alpha-bits.puz"_s);
    ASSERT_TRUE(QFile::copy(QString::fromStdString((fixtures / "puz/xdtools__alpha-bits.puz").string()), path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    PuzzleDocument *document = openShown(QUrl::fromLocalFile(path), CrosswordFormat(CrosswordFormat::acrossLite).uti());
    PuzzleWindowController &window = windowOf(document);
    window.windowDidBecomeKey();
    const auto puzzle = document->puzzleModelObject();
    ASSERT_EQ(puzzle->gridWidth(), 15);
    // The file holds a grid already filled in and correct: typing over it would never complete the puzzle (only
    // the step that makes it complete opens the completion window). Start over, as a solver would.
    ASSERT_TRUE(puzzle->isCompleteAndCorrect());
    document->clearPuzzleWithoutConfirmation();
    ASSERT_FALSE(puzzle->isCompleteAndCorrect());
    typeEveryAnswer(*window.puzzleView(), *puzzle);
    settle();
    ASSERT_TRUE(puzzle->isCompleteAndCorrect());
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(widget)) {
            EXPECT_FALSE(dialog->isVisible()) << "the alert showed instead of the completion window";
        }
    }
    auto *completion = dynamic_cast<CompletionWindowController *>(document->completionWindowController());
    ASSERT_NE(completion, nullptr);
    EXPECT_TRUE(completion->window()->isVisible());
    // The state right after the solve, kept to be compared at the very end. Playing the replay,
    // making the GIF and pressing the buttons must leave hash, sessions and entries exactly like
    // this.
    const QString hash = puzzle->contentHash();
    const QList<TimedSolvingSession> sessions = puzzle->solvingHistory().sessions();
    const CrosswordPuzzle::AnswerMap entries = puzzle->userEnteredAnswers();

    // The completed grid with its badge, the replay a second later, then the badge again after the whole replay.
    SolvingReplayContentViewController *replay = completion->replayContentViewController();
    const auto advance = [&](double seconds) {
        // The clock goes forward one animation tick at a time, so the replay gets its frames as it
        // would in real time. One large step would pass over them. The sum can end up to one tick
        // late, which the margins in the calls allow for.
        for (double done = 0; done < seconds; done += SolvingReplayContentViewController::AnimationTickInterval)
            m_clock->advance(SolvingReplayContentViewController::AnimationTickInterval);
        settle();
    };
    EXPECT_TRUE(replay->loopsPlayback());
    EXPECT_TRUE(replay->isEndingVisible());
    advance(CompletionWindowController::FirstReplayDelay + 0.1);
    EXPECT_TRUE(replay->replayEngine()->isPlaying());
    // Replay steps may outnumber the filled squares, since the history can hold more than the
    // typing, but fewer would mean that a typed square is left out.
    EXPECT_GE(replay->replayEngine()->totalSteps(), entries.size()) << "a step for every square typed";
    advance(replayDurationSeconds(replay->replayEngine()->targetDuration()) + 0.8 + SolvingReplayEngine::trailFadeDuration() + 0.2);
    EXPECT_FALSE(replay->replayEngine()->isPlaying());
    EXPECT_TRUE(replay->isEndingVisible());

    // The sidebar holds each button in several arrangements; the one shown is the user's.
    const auto shownButton = [&](const QString &name) -> QPushButton * {
        // The buttons in the different arrangements share one name, so taking the first match
        // could give a hidden one. With none visible the result is null, which the callers assert
        // on.
        for (QPushButton *button : completion->window()->findChildren<QPushButton *>(name))
            if (button->isVisible())
                return button;
        return nullptr;
    };
    // Copy GIF, as the user clicks it.
    QPushButton *copy = shownButton(u"CopyGIFButton"_s);
    ASSERT_NE(copy, nullptr);
    // Cleared first, so that a GIF found later comes from this click.
    QApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    // The picture is made over many steps of background and main-thread work, and one settle()
    // covers just one round. The loop ends as soon as the clipboard has a GIF and gives up after
    // 2000 rounds, and then reading the image fails.
    for (int round = 0; round < 2000 && !QApplication::clipboard()->mimeData()->hasFormat(u"image/gif"_s); ++round)
        settle();
    const auto gif = KTImage::fromData(QApplication::clipboard()->mimeData()->data(u"image/gif"_s));
    ASSERT_TRUE(gif);
    const int frames = int(gif->cgImages().size());
    // Enough frames that the four checks below look at four different ones: the first two and the
    // last two.
    ASSERT_GT(frames, 30);
    EXPECT_DOUBLE_EQ(gif->nextImageDelay(0, 0).value(), 1.0) << "the opening picture";
    EXPECT_DOUBLE_EQ(gif->nextImageDelay(1, 0).value(), 0.08) << "the opening grid";
    EXPECT_DOUBLE_EQ(gif->nextImageDelay(frames - 2, 0).value(), 0.04) << "the ending's animation";
    EXPECT_DOUBLE_EQ(gif->nextImageDelay(frames - 1, 0).value(), 3.0) << "the last frame";

    QPushButton *another = shownButton(u"SolveAnotherButton"_s);
    ASSERT_NE(another, nullptr);
    QTest::mouseClick(another, Qt::LeftButton);
    settle();
    EXPECT_EQ(routing.calls, QStringList {u"untitled"_s}) << "a file of no source: the welcome window or the open panel";
    // The document is asked first. If it has already let the completion window go, the right-hand
    // side is not evaluated, so `completion` is not used after its window is gone.
    EXPECT_FALSE(document->completionWindowController() && completion->window()->isVisible());

    EXPECT_EQ(puzzle->contentHash(), hash);
    EXPECT_EQ(puzzle->solvingHistory().sessions(), sessions);
    EXPECT_EQ(puzzle->userEnteredAnswers(), entries);
    document->close();
    settle();
}

// The ink of \a draw on a clear image of \a size points at \a scale device pixels a point: one string per row of device
// pixels, '#' where anything is drawn.
QStringList inkRows(QSize size, double scale, const std::function<void(QPainter &)> &draw)
{
    // The image has size × scale device pixels, and with the ratio set the painter still works in
    // points. A field of 100 × 20 points at scale 2 gives 40 strings of 200 characters. The fill
    // is needed because a new QImage starts with undefined contents.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        // The painter has its own scope so that it is finished before the pixels are read.
        QPainter painter(&image);
        draw(painter);
    }
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row(image.width(), u'.');
        // Any trace of colour counts, even the faint edge of a smoothed letter, so a glyph moved
        // by part of a pixel changes the pattern as well.
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                row[x] = u'#';
        rows.append(row);
    }
    return rows;
}

// A real NYT mini in a window on a screen of 1920 × 1080 pixels at double density, with its timer: the header's
// title and author take two lines, "Fagliano" on the second, which must be drawn whole, descenders included, in
// the fixed title row, both at single and at double density.
TEST_F(SolvingWindowTest, TheHeadersTwoLineTitleIsDrawnWholeWithItsDescenders)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    // The timer is switched on before the window is made, because it shares the header with the
    // title, and the width left over is what puts the title on two lines.
    VantrelPreferences::sharedInstance().setBool(true, gridscape::AutoShowTimer);
    ScopedScreen screen(QSize(960, 540));
    makeController();
    const QString path = m_dir.filePath(u"mini.nytjson"_s);
    ASSERT_TRUE(QFile::copy(QString::fromStdString((fixtures / "nyt-json/lin313__crosswords_mini_2023_01_26.json").string()), path));
    PuzzleDocument *document = openShown(QUrl::fromLocalFile(path), CrosswordFormat(CrosswordFormat::nytJSON).uti());
    settle();
    KTAutosizingTextField *field = windowOf(document).puzzleTitleAuthorTextField();
    ASSERT_TRUE(field->stringValue().endsWith(u" - Joel Fagliano"_s)) << field->stringValue().toStdString();

    const QFont font = field->font();
    // A second cell with the same text, font and wrapping, measured at the field's width with no
    // limit in height. It tells how much room the text really needs, whatever the field itself
    // has.
    platform::TextFieldCell whole(field->stringValue());
    whole.setFont(font);
    whole.setWraps(true);
    const double needed = whole.cellSizeForBounds(QRectF(0, 0, field->width(), std::numeric_limits<double>::infinity())).height();
    // Guards the set-up: on one line the title would fit without any trouble, and the test would
    // say nothing about the second line.
    ASSERT_GT(needed, 1.5 * QFontMetricsF(font).height()) << "the title takes two lines";
    EXPECT_LE(needed, field->height()) << "at " << font.pointSizeF() << " points the title fits its row";

    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // The empty render flags leave out the background and the child widgets, so the picture
        // holds the field's own text and nothing else.
        const QStringList drawn = inkRows(field->size(), scale, [&](QPainter &painter) { field->render(&painter, QPoint(), QRegion(), {}); });
        // The same text in a plain cell tall enough for it, where nothing is cut or moved.
        const QSize tall(field->width(), int(std::ceil(needed)) + field->height());
        const QStringList reference = inkRows(tall, scale, [&](QPainter &painter) { whole.drawWithFrame(painter, QRectF(QPointF(), QSizeF(tall)), nullptr); });
        // Finds the lowest row with ink. For an empty picture this goes down to -1, and the
        // assertion after it fails.
        qsizetype referenceBottom = reference.size() - 1;
        while (referenceBottom >= 0 && !reference[referenceBottom].contains(u'#'))
            --referenceBottom;
        // The last line's baseline lies one descent above the end of the text. Ink below it proves
        // that a letter with a descender is there; without one, a field that cuts them off would
        // still pass. Points are multiplied by the scale to give pixel rows.
        ASSERT_GT(referenceBottom, (needed - QFontMetricsF(font).descent()) * scale) << "the second line has descenders";
        EXPECT_LT(referenceBottom, drawn.size()) << "they lie inside the row";
        // Row by row the field must match the reference exactly. A cut line has ink missing at the
        // bottom, a shifted one differs from its first row on.
        for (qsizetype row = 0; row < drawn.size(); ++row)
            EXPECT_EQ(drawn[row], reference[row]) << "device pixel row " << row << " of " << drawn.size();
    }
    document->close();
    settle();
}

// Opening an Across Lite file changes nothing: with its window shown and the timer running past the autosave
// delays, closing leaves every byte as it was, for every real file and for damaged ones (cut short, a lying
// section length, data the reader does not keep). A letter typed then marks the document: an intact file is
// written in place; a damaged one is never written over without the user asking, and the question's Save… goes
// through the save panel.
struct OpenedFileCase
{
    std::string name;
    QByteArray bytes;
    // Whether the reader is expected to report losses. OpeningAndClosingLeavesTheFileByteForByte
    // compares this with what the document says, so a fixture listed wrongly fails there.
    bool damaged;
    friend void PrintTo(const OpenedFileCase &c, std::ostream *os) { *os << c.name; }
};

std::vector<OpenedFileCase> openedFileCases()
{
    std::vector<OpenedFileCase> cases;
    // googletest calls this while it puts the test list together, outside any test, so nothing
    // here can assert or skip. Without fixtures the list is empty, which the last line of the file
    // permits.
    const std::optional<std::filesystem::path> fixtures = vantrel::test::fixturesDir();
    if (!fixtures)
        return cases;
    const QDir folder(QString::fromStdString((*fixtures / "puz").string()));
    const auto readFixture = [&](const QString &name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Garbage around the puzzle, a section cut short, and user rebus sections in a key-table form the reader drops.
    static const QStringList damagedFixtures {u"puzparser-go__Crossword-PreAndPost.puz"_s, u"puzzled-rs__unfinished-section.puz"_s, u"forkyz__test_rebus.puz"_s,
        u"puzparser-go__All-Sections-Unsorted.puz"_s};
    // Files the reader refuses open nothing.
    static const QStringList refusedFixtures {u"puzzled-rs__wrong-file-magic.puz"_s, u"xwordparser-ts__crash-a61ad9709823ac3a69ecde8e0f35dd7404376f1d"_s};
    // Sorted by name, so the cases come in the same order on every machine. A file added to the
    // folder becomes a case by itself and counts as intact unless it is named in one of the two
    // lists.
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
        if (refusedFixtures.contains(name))
            continue;
        const QByteArray bytes = readFixture(name);
        std::string caseName = QFileInfo(name).completeBaseName().toStdString();
        // googletest allows only letters, digits and underscores, so "xdtools__alpha-bits" becomes
        // "xdtools__alpha_bits". Two files whose names differ only in such characters would clash.
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can have.
        std::replace_if(
            caseName.begin(), caseName.end(), [](char c) { return !std::isalnum(uchar(c)); }, '_');
        cases.push_back({caseName, bytes, damagedFixtures.contains(name)});
    }
    // Damage made to an intact file with sections (GRBS, RTBL, GEXT).
    const QByteArray intact = readFixture(u"kotwords__test.puz"_s);
    // If that file could not be read there is nothing to damage, and the cases taken from the
    // folder stand alone.
    if (intact.isEmpty())
        return cases;
    // An Across Lite file begins with a 52-byte header, followed by two grids of one byte per
    // square, here 25 each. Thirty bytes further, at 132, the cut falls into the texts.
    cases.push_back({"CutInTheClues", intact.left(52 + 2 * 25 + 30), true});
    cases.push_back({"CutInTheLastSection", intact.chopped(4), true});
    QByteArray lying = intact;
    // The section's length follows its four-letter name, low byte first, so adding 7 to that byte
    // makes the section claim more than it has. The sum is done unsigned and wraps within the
    // byte. The last match is taken, and a file without the section gives -1 and no case.
    const qsizetype gext = lying.lastIndexOf("GEXT");
    if (gext > 0) {
        lying[gext + 4] = char(uchar(lying[gext + 4]) + 7);
        cases.push_back({"LyingSectionLength", lying, true});
    }
    // Four bytes of name, two of length (3), two of checksum and three of data make 12. The count
    // must be given because the text contains zero bytes. The literal is in two pieces because
    // "abc" are hex digits too and would otherwise be read as part of the last escape.
    cases.push_back({"UnknownSectionAfterTheLast",
        intact
            + QByteArray("XTRA\x03\x00\x00\x00"
                         "abc",
                12)
            + QByteArray(1, '\0'),
        true});
    return cases;
}

class OpenedFileTest : public SolvingWindowTest, public ::testing::WithParamInterface<OpenedFileCase>
{
protected:
    QByteArray fileBytes() const
    {
        // A file that cannot be opened gives no bytes and so differs from every case that has
        // some.
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    PuzzleDocument *openCase()
    {
        // The bytes are written anew for each test, so the file on disk starts out identical to
        // the parameter it is later compared with.
        m_path = m_dir.filePath(u"opened.puz"_s);
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().bytes);
        file.close();
        PuzzleDocument *document = openShown(QUrl::fromLocalFile(m_path), CrosswordFormat::defaultUTI());
        windowOf(document).windowDidBecomeKey(); // the solver is looking at it: the timer runs, unless it is solved
        // A fixture can come already solved, and for such a puzzle the timer must stay at rest.
        // For the others a running timer is the point: it alone must not mark the document as
        // edited.
        EXPECT_EQ(windowOf(document).puzzleTimer()->isRunning(), !document->puzzleModelObject()->isCompleteAndCorrect());
        return document;
    }
    // Past the autosave delay and its maximum: an edited document would have been written by then.
    void waitPastTheAutosaveDelays()
    {
        // Eight steps of 3 seconds are 24 in all. Going in steps gives a timer that was set anew
        // during one of them the chance to run out in the next.
        for (int i = 0; i < 8; ++i)
            autosave();
    }
    QString m_path;
};

TEST_P(OpenedFileTest, OpeningAndClosingLeavesTheFileByteForByte)
{
    makeController();
    PuzzleDocument *document = openCase();
    // Checked both ways: a damaged file must report what was lost, and an intact one must report
    // nothing.
    EXPECT_EQ(document->readingLosses().isEmpty(), !GetParam().damaged) << document->readingLosses().join(u"; "_s).toStdString();
    waitPastTheAutosaveDelays();
    EXPECT_FALSE(document->isDocumentEdited());
    // The bytes are compared twice, here while the document is open and again after closing, so a
    // failure tells which of the two wrote the file.
    EXPECT_EQ(fileBytes(), GetParam().bytes) << "written while only open";
    windowOf(document).window()->close();
    settle();
    EXPECT_EQ(controller->documents().size(), 0);
    EXPECT_EQ(interaction->saveQuestions, 0);
    EXPECT_EQ(fileBytes(), GetParam().bytes) << "written when closed";
}

TEST_P(OpenedFileTest, ALetterTypedIsWhatMakesTheFileWritten)
{
    makeController();
    // Changes the fixture's own interaction, which the controller already uses. It belongs to this
    // test alone, so it need not be set back.
    interaction->saveFallback = platform::DocumentInteraction::SaveChoice::save;
    PuzzleDocument *document = openCase();
    const auto puzzle = document->puzzleModelObject();
    const QList<GridPosition> squares = puzzle->whiteGridPositions();
    ASSERT_FALSE(squares.isEmpty());
    const GridPosition square = squares.first();
    // The first square may already hold a Q in some fixture, and typing the same letter would
    // change nothing. X is taken then, so the step is a real edit in every file.
    const QString typed = puzzle->userEnteredAnswer(square) == u"Q"_s ? u"X"_s : u"Q"_s;
    PuzzleView &grid = *windowOf(document).puzzleView();
    grid.setSelectedSquare(square);
    QTest::keyClick(&grid, typed.at(0).toLatin1());
    settle();
    EXPECT_TRUE(document->isDocumentEdited());
    waitPastTheAutosaveDelays();
    // For an intact file the autosave has written the letter and cleared the mark, and the test
    // ends here. A damaged file goes on: it must still have its old bytes after the same 24
    // seconds.
    if (!GetParam().damaged) {
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(CrosswordPuzzle::fromData(fileBytes(), CrosswordFormat::defaultUTI())->userEnteredAnswer(square), typed);
        return;
    }
    EXPECT_EQ(fileBytes(), GetParam().bytes) << "a damaged file written over without asking";
    // Closing asks; Save… lets the user say where (here: over the file, which is then the user's choice).
    interaction->savePanelURL = QUrl::fromLocalFile(m_path);
    windowOf(document).window()->close();
    settle();
    EXPECT_EQ(interaction->saveQuestions, 1);
    EXPECT_EQ(CrosswordPuzzle::fromData(fileBytes(), CrosswordFormat::defaultUTI())->userEnteredAnswer(square), typed);
}

INSTANTIATE_TEST_SUITE_P(AcrossLiteFiles, OpenedFileTest, ::testing::ValuesIn(openedFileCases()), [](const auto &info) { return info.param.name; });
// An empty list of cases is normally reported by googletest as a failure. This permits it for runs
// without the fixtures.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OpenedFileTest);

} // namespace
