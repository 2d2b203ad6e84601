// The notes popover as a user meets it: opened from the top of a puzzle window on its ask-first page, the
// text shown by its button, closed by typing (the letter still reaching the grid), dragged off into a panel.

#include <VantrelUI/Notes/PuzzleNotesController.h>

#include <Platform/UI/Windows/WindowController.h>

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

/** The puzzle window's controller as far as the popover sees it. */
class PuzzleWindowStandIn final : public platform::WindowController, public ClueListHighlightStateUpdating
{
public:
    using platform::WindowController::WindowController;
    int highlightUpdates = 0;
    void updateClueListHighlightState() override { ++highlightUpdates; }
};

class NotesPopover : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new QWidget;
        auto *layout = new QVBoxLayout(window);
        grid = new QLineEdit; // stands in for the grid: it takes letters while it has the focus
        layout->addWidget(grid);
        window->resize(500, 400);
        windowController = std::make_unique<PuzzleWindowStandIn>(window);
        window->show();
        QApplication::setActiveWindow(window);
        grid->setFocus();
        QApplication::processEvents();
    }

    void open(PuzzleNotesController &notes)
    {
        notes.showNotes(QRect(window->width() / 2, 0, 1, 1), window, platform::PopoverEdge::Below);
        QApplication::processEvents();
    }

    /** Opens `notes` on an empty grid (on the text's page when `textPage`); answers where the keyboard is then. */
    QWidget *openTakingTheKeyboard(PuzzleNotesController &notes, bool textPage)
    {
        grid->clear();
        open(notes);
        if (textPage)
            notes.switchToNoteTab();
        QApplication::processEvents();
        return QApplication::focusWidget();
    }

    QWidget *window = nullptr; // owned by the window controller
    QLineEdit *grid = nullptr;
    std::unique_ptr<PuzzleWindowStandIn> windowController;
};

TEST_F(NotesPopover, OpensAskingFirstAndShowsTheTextOnlyWhenAsked)
{
    PuzzleNotesController notes(u"The circled letters spell a bonus answer."_s);
    open(notes);
    EXPECT_TRUE(notes.notePopover()->isShown());
    EXPECT_EQ(notes.selectedTabIdentifier(), PuzzleNotesController::AskFirstTabIdentifier);
    EXPECT_TRUE(notes.noteTextView()->toPlainText().isEmpty());
    EXPECT_EQ(notes.relativeWindow(), window);
    EXPECT_EQ(notes.savedFirstResponder(), grid);
    EXPECT_FALSE(grid->hasFocus()) << "the popover has the keyboard while it is open";
    EXPECT_EQ(windowController->highlightUpdates, 1);
    EXPECT_TRUE(notes.hasEventMonitor()) << "typing closes the ask-first page too, and reaches the grid";

    ASSERT_TRUE(notes.showNotesButton()->isVisible());
    QTest::mouseClick(notes.showNotesButton(), Qt::LeftButton);
    EXPECT_EQ(notes.selectedTabIdentifier(), PuzzleNotesController::NotesTabIdentifier);
    EXPECT_EQ(notes.noteTextView()->toPlainText(), u"The circled letters spell a bonus answer."_s);
    EXPECT_TRUE(notes.hasEventMonitor());
    EXPECT_EQ(notes.contentMargin(), PuzzleNotesController::AttachedContentMargin);
    notes.closePopover();
}

TEST_F(NotesPopover, ALetterClosesTheTextPageAndReachesTheGridButCommandKeysDoNot)
{
    PuzzleNotesController notes(u"Theme: things that go bump."_s);
    open(notes);
    notes.switchToNoteTab();
    QApplication::processEvents();

    // Ctrl+C copies from the notes and leaves them open.
    QTest::keyClick(notes.noteTextView(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(notes.notePopover()->isShown());

    QTest::keyClick(notes.noteTextView(), Qt::Key_Q);
    QApplication::processEvents();
    EXPECT_FALSE(notes.notePopover()->isShown());
    EXPECT_FALSE(notes.hasEventMonitor());
    EXPECT_TRUE(grid->hasFocus()) << "the grid has its focus back";
    EXPECT_EQ(grid->text(), u"q"_s) << "the letter was not swallowed";
    EXPECT_EQ(windowController->highlightUpdates, 3) << "shown, closing, closed";

    // The controller outlives the popover and opens again on the ask-first page.
    open(notes);
    EXPECT_EQ(notes.selectedTabIdentifier(), PuzzleNotesController::AskFirstTabIdentifier);
    notes.closePopover();
}

TEST_F(NotesPopover, TheFirstLetterReachesTheGridWithOrWithoutShiftOnEitherPage)
{
    struct Case
    {
        const char *name;
        bool notesPage;
        Qt::KeyboardModifiers modifiers;
        QString entered;
    };
    const Case cases[] = {
        {"AskFirstPlain", false, Qt::NoModifier, u"e"_s},
        {"AskFirstShifted", false, Qt::ShiftModifier, u"E"_s},
        {"NotesPlain", true, Qt::NoModifier, u"e"_s},
        {"NotesShifted", true, Qt::ShiftModifier, u"E"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PuzzleNotesController notes(u"A theme in the circles."_s);
        // Where the keyboard is while the popover shows.
        QWidget *focused = openTakingTheKeyboard(notes, c.notesPage);
        ASSERT_NE(focused, nullptr);
        ASSERT_NE(focused, grid);
        // As the window system gives a key: Shift held, the capital in its text.
        QTest::keyClick(focused, c.modifiers.testFlag(Qt::ShiftModifier) ? 'E' : 'e', c.modifiers);
        QApplication::processEvents();
        EXPECT_FALSE(notes.notePopover()->isShown());
        EXPECT_EQ(grid->text(), c.entered);
        notes.closePopover();
    }
}

// While the popover holds the keyboard the window's menu hears no keys: a command closes the popover and reaches
// the window's shortcut, except the copying and selecting that the notes' text takes.
TEST_F(NotesPopover, ACommandKeyReachesTheWindowsMenuUnlessTheNotesTextTakesIt)
{
    int settingsOpened = 0;
    auto *settings = new QAction(window);
    settings->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Comma));
    window->addAction(settings);
    QObject::connect(settings, &QAction::triggered, [&] { ++settingsOpened; });

    struct Case
    {
        const char *name;
        bool notesPage;
        QKeyCombination key;
        bool reachesTheWindow;
        bool windowWasActive = true; // a window that opened with its notes shown: the pop-up took the keyboard first
    };
    const Case cases[] = {
        {"AskFirstSettings", false, Qt::ControlModifier | Qt::Key_Comma, true},
        {"NotesSettings", true, Qt::ControlModifier | Qt::Key_Comma, true},
        {"SettingsFromAWindowNeverActive", false, Qt::ControlModifier | Qt::Key_Comma, true, false},
        {"NotesCopy", true, Qt::ControlModifier | Qt::Key_C, false},
        {"NotesSelectAll", true, Qt::ControlModifier | Qt::Key_A, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settingsOpened = 0;
        QApplication::setActiveWindow(c.windowWasActive ? window : nullptr);
        PuzzleNotesController notes(u"A theme in the circles."_s);
        QWidget *focused = openTakingTheKeyboard(notes, c.notesPage);
        ASSERT_NE(focused, nullptr);
        ASSERT_NE(focused, grid);
        QTest::keyClick(focused, c.key.key(), c.key.keyboardModifiers());
        QApplication::processEvents();
        EXPECT_EQ(notes.notePopover()->isShown(), !c.reachesTheWindow);
        EXPECT_EQ(settingsOpened, c.key.key() == Qt::Key_Comma ? 1 : 0);
        EXPECT_TRUE(grid->text().isEmpty()) << "a command enters no letter";
        notes.closePopover();
        QApplication::processEvents();
    }
}

// Screen readers find the popover by its name: "Notes" and the puzzle's title, when it has one.
TEST_F(NotesPopover, ItsNameForScreenReadersIsNotesAndThePuzzlesTitle)
{
    PuzzleNotesController notes(u"Theme: things that go bump."_s);
    for (const auto &[title, name] : {std::pair {u"Example Puzzle"_s, u"Notes: Example Puzzle"_s}, std::pair {u"  "_s, u"Notes"_s}}) {
        notes.setPuzzleTitle(title);
        open(notes);
        QAccessibleInterface *popover = QAccessible::queryAccessibleInterface(notes.notePopover());
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->text(QAccessible::Name), name);
        // What takes the keyboard in it is announced by the same name.
        ASSERT_TRUE(notes.notePopover()->contentWidget());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(notes.notePopover()->contentWidget())->text(QAccessible::Name), name);
        notes.closePopover();
        QApplication::processEvents();
    }
}

TEST_F(NotesPopover, DetachedItHasWiderMarginsAndTypingNoLongerClosesIt)
{
    PuzzleNotesController notes(u"Every answer is a palindrome."_s);
    open(notes);
    notes.switchToNoteTab();
    ASSERT_TRUE(notes.notePopover()->detach());
    QApplication::processEvents();
    EXPECT_TRUE(notes.notePopover()->isDetached());
    EXPECT_EQ(notes.contentMargin(), PuzzleNotesController::DetachedContentMargin);
    EXPECT_FALSE(notes.hasEventMonitor());
    EXPECT_TRUE(grid->hasFocus()) << "detaching gives the grid its focus back";

    QTest::keyClick(grid, Qt::Key_Z);
    EXPECT_TRUE(notes.notePopover()->isShown());
    EXPECT_EQ(grid->text(), u"z"_s);

    notes.closePopover();
    QApplication::processEvents();
    EXPECT_FALSE(notes.notePopover()->isShown());
    EXPECT_EQ(notes.contentMargin(), PuzzleNotesController::AttachedContentMargin);
}

TEST_F(NotesPopover, TheTextAreaGrowsToTheWholeNotePlusItsInset)
{
    QString longNote;
    for (int i = 0; i < 30; ++i)
        longNote += u"Line %1 of a long note from the constructor.\n"_s.arg(i);
    PuzzleNotesController notes(longNote.trimmed());
    open(notes);
    notes.switchToNoteTab();
    QApplication::processEvents();
    QTextEdit *text = notes.noteTextView();
    QTextDocument *document = text->document();
    const double used = document->documentLayout()->documentSize().height();
    // The document's height holds the text and the inset of 12 above and below.
    double textHeight = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        textHeight += document->documentLayout()->blockBoundingRect(block).height();
    EXPECT_NEAR(used, textHeight + 2 * PuzzleNotesController::TextContainerInsetHeight, 1.0);
    EXPECT_EQ(text->viewport()->height(), int(std::ceil(used))) << "no scrolling: the whole note shows";
    EXPECT_GE(notes.notePopover()->contentSize().height(), text->height());
    notes.closePopover();
}

} // namespace
