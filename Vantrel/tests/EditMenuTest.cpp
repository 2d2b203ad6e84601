// Undo and Redo of a puzzle window through the program's real Edit menu and their keys: after typing, after a
// reveal and after clearing a word, the items are enabled with the grid's action names and take the change back.

#include <Vantrel/App/PuzzleDocumentController.h>
#include <Vantrel/App/VantrelMainMenu.h>

#include "../../Gridscape/tests/GridTestSupport.h"

#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <Gridscape/View/PuzzleView.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Responders/ResponderChain.h>

#include "ScriptedDocumentInteraction.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Drives a real puzzle window, with the program's menu bar installed in it, by keys, mouse clicks
// and triggered menu actions, and reads the results back from the puzzle model. The fixture opens
// a 3 × 3 puzzle from a file and keeps pointers to the window, the grid and the Edit menu's
// actions for the tests to share. Changes are followed by a settle, which waits for the worker
// pool, then the main queue, then Qt's events, so that queued work is done before an entry is
// read. Menu items are validated as their menu shows, so the undo tests open the Edit menu before
// checking its state.
void settle()
{
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
    QCoreApplication::processEvents();
}

class EditMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The menu must exist before it can be installed in the window and before its items are
        // looked up below.
        buildVantrelMainMenu();
        auto interaction = std::make_shared<vantrel::test::ScriptedDocumentInteraction>();
        // Tests leave the document edited, and this is the answer to the save question when
        // TearDown closes it.
        interaction->saveFallback = platform::DocumentInteraction::SaveChoice::dontSave;
        controller = std::make_unique<PuzzleDocumentController>();
        controller->setInteraction(interaction);
        controller->setAutosaveFolder(m_dir.filePath(u"Autosave"_s));

        const QString path = m_dir.filePath(u"undo.vantrel"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The rows make CAT, ORE and WED the across words. The tests count on these letters, for
        // example when a reveal of the first word must put T in its third square.
        file.write(CrosswordPuzzleDocument::vantrelDataRepresentation(*gridtest::puzzleFromRows({u"CAT"_s, u"ORE"_s, u"WED"_s})));
        // Closing flushes the buffered bytes, so the controller reads a complete file.
        file.close();
        const auto opened = controller->openDocument(QUrl::fromLocalFile(path), true);
        document = qobject_cast<PuzzleDocument *>(opened.document);
        ASSERT_TRUE(document);
        window = document->mainWindowController()->window();
        installMainMenuBar(window);
        window->show();
        QApplication::setActiveWindow(window);
        // Key events and shortcuts need an active window, so a window that is not activated in
        // time ends the setup here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        grid = document->mainWindowController()->puzzleView();
        grid->setFocus();
        edit = vantrelTopLevelMenu(u"Edit"_s);
        ASSERT_TRUE(edit);
        // Found by action name and not by title, because the title changes with the change to be
        // undone, as in “Undo Last Square Entry”.
        undo = vantrelMenuItem(edit, u"undo:"_s);
        redo = vantrelMenuItem(edit, u"redo:"_s);
        ASSERT_TRUE(undo && redo);
    }
    void TearDown() override
    {
        // The pointers to document, window and grid are not to be used after this: the documents
        // close first, then the controller goes, then queued work runs.
        for (platform::Document *open : controller->documents())
            open->close();
        controller.reset();
        settle();
    }

    /** Opens the Edit menu as a click on its title does (its items are validated as it shows) and closes it again. */
    void showEditMenu()
    {
        edit->popup(window->mapToGlobal(QPoint(10, 10)));
        // A fatal assertion in a helper leaves the helper alone, so the calling test carries on
        // after a failure here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
        edit->hide();
    }
    // A square is column first, then row: {2, 0} is the T of CAT and {0, 1} the O of ORE. A square
    // without an entry gives an empty string.
    QString entry(GridPosition square) const { return document->puzzleModelObject()->userEnteredAnswer(square); }
    void typeAt(GridPosition square, char letter)
    {
        // Direction and square are set on each call, so the result does not depend on where
        // earlier typing left the selection. The letter is typed in lower case and stored in upper
        // case: 'x' becomes “X”.
        grid->setPuzzleFocusDirection(PuzzleFocusDirection::across);
        grid->setSelectedSquare(square);
        QTest::keyClick(grid, letter);
        settle();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PuzzleDocumentController> controller;
    PuzzleDocument *document = nullptr;
    QWidget *window = nullptr;
    PuzzleView *grid = nullptr;
    QMenu *edit = nullptr;
    QAction *undo = nullptr;
    QAction *redo = nullptr;
};

TEST_F(EditMenuTest, TypingIsUndoneFromTheMenuAndRedoneWithTheKey)
{
    showEditMenu();
    EXPECT_FALSE(undo->isEnabled()) << "nothing to undo yet";
    typeAt(GridPosition {0, 0}, 'x');
    ASSERT_EQ(entry(GridPosition {0, 0}), u"X"_s);

    showEditMenu();
    EXPECT_TRUE(undo->isEnabled()) << "Undo is grey after typing";
    EXPECT_EQ(undo->text(), u"Undo Last Square Entry"_s);
    EXPECT_FALSE(redo->isEnabled());
    undo->trigger();
    settle();
    EXPECT_EQ(entry(GridPosition {0, 0}), QString());

    showEditMenu();
    EXPECT_TRUE(redo->isEnabled());
    QTest::keySequence(window, QKeySequence::Redo);
    settle();
    EXPECT_EQ(entry(GridPosition {0, 0}), u"X"_s) << "the Redo key did nothing";
    // The menu was last shown before the redo, when the one change had been taken back. The Undo
    // key must therefore work without the menu being opened again.
    QTest::keySequence(window, QKeySequence::Undo);
    settle();
    EXPECT_EQ(entry(GridPosition {0, 0}), QString()) << "the Undo key did nothing";
}

TEST_F(EditMenuTest, AfterARevealAndAfterClearingAWordTheLastChangesAreTakenBack)
{
    // A wrong letter in the second row, outside the word revealed next, so the undo can be told
    // apart from the reveal.
    typeAt(GridPosition {0, 1}, 'q');
    // Reveal Word through the Puzzle menu: the reveal is no undo step; Undo still takes back the typing.
    grid->setSelectedSquare(GridPosition {0, 0});
    QAction *reveal = vantrelMenuItem(u"Puzzle"_s, u"revealCurrentWord:"_s);
    ASSERT_TRUE(reveal);
    // The Puzzle menu is not opened here, so the item is validated by hand; triggering a disabled
    // action would do nothing.
    ASSERT_TRUE(platform::validateItem(reveal));
    reveal->trigger();
    settle();
    ASSERT_EQ(entry(GridPosition {2, 0}), u"T"_s);
    showEditMenu();
    EXPECT_TRUE(undo->isEnabled()) << "Undo is grey after a reveal";
    QTest::keySequence(window, QKeySequence::Undo);
    settle();
    EXPECT_EQ(entry(GridPosition {0, 1}), QString());

    // Clearing the active word is one undo step named "Clear".
    grid->setPuzzleFocusDirection(PuzzleFocusDirection::across);
    grid->setSelectedSquare(GridPosition {0, 0});
    // Sent as an action without the menu item, so this part tests the undo step itself; the menu
    // route is tested further down.
    ASSERT_TRUE(platform::sendAction(u"clear:"_s, nullptr, grid));
    settle();
    ASSERT_EQ(entry(GridPosition {1, 0}), QString());
    showEditMenu();
    EXPECT_TRUE(undo->isEnabled()) << "Undo is grey after a clear";
    EXPECT_EQ(undo->text(), u"Undo Clear"_s);
    undo->trigger();
    settle();
    // The first and last squares come back with a single undo, and they hold the revealed letters,
    // which the earlier undo had left alone.
    EXPECT_EQ(entry(GridPosition {0, 0}), u"C"_s);
    EXPECT_EQ(entry(GridPosition {2, 0}), u"T"_s);
}

// How the user opens the Edit menu of the window's menu bar.
enum class MenuOpening { clickOnTheTitle, mnemonicKey };

class EditMenuOpening : public EditMenuTest, public ::testing::WithParamInterface<MenuOpening>
{
};

TEST_P(EditMenuOpening, TheGridsWordTitlesShowInTheOpenMenuAndClearWordClearsTheWord)
{
    // Two squares of the word are filled, so the test can tell clearing the word from clearing the
    // selected square.
    typeAt(GridPosition {0, 1}, 'o');
    typeAt(GridPosition {1, 1}, 'r');
    grid->setPuzzleFocusDirection(PuzzleFocusDirection::across);
    grid->setSelectedSquare(GridPosition {0, 1});
    ASSERT_EQ(QApplication::focusWidget(), grid);
    QAction *clear = vantrelMenuItem(edit, u"clear:"_s);
    ASSERT_TRUE(clear);
    auto *bar = window->findChild<QMenuBar *>();
    ASSERT_TRUE(bar);
    QAction *title = nullptr;
    // The title belonging to the Edit menu is looked up in the bar because its position there is
    // where the mouse has to click.
    for (QAction *candidate : bar->actions())
        if (candidate->menu() == edit)
            title = candidate;
    ASSERT_TRUE(title);

    // The menu is opened as a user opens it, so the focus moves as it then moves.
    if (GetParam() == MenuOpening::clickOnTheTitle)
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    else
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(clear->text(), u"Clear Word"_s) << "the open menu shows the item's own title";
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_EQ(vantrelMenuItem(edit, u"copy:"_s)->text(), u"Copy Word"_s);

    // A click at the item's position, not trigger(), takes the path on which the menu closes and
    // focus returns to the grid.
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(clear).center());
    settle();
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(entry(GridPosition {0, 1}), QString()) << "Clear Word did not reach the grid";
    EXPECT_EQ(entry(GridPosition {1, 1}), QString());
    EXPECT_EQ(QApplication::focusWidget(), grid) << "the grid has the keyboard again";
    EXPECT_EQ(clear->text(), u"Clear Word"_s);
    grid->clearFocus();
    EXPECT_EQ(clear->text(), u"Clear"_s) << "another view taking the focus gives the item its own title back";
}

// Each way of opening runs as its own test with a readable name, so a failure shows whether the
// mouse or the keyboard route broke.
INSTANTIATE_TEST_SUITE_P(Ways, EditMenuOpening, ::testing::Values(MenuOpening::clickOnTheTitle, MenuOpening::mnemonicKey),
    [](const auto &info) { return info.param == MenuOpening::clickOnTheTitle ? std::string("ClickOnTheTitle") : std::string("MnemonicKey"); });

} // namespace
