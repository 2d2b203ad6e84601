// The puzzle document's printing: straight to a PDF file, the print panel with its live preview and options
// (driven with clicks), the options kept after every run, and page setup with the options beside it.

#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Printing/MacPageSetupView.h>
#include <VantrelUI/Printing/PageLayoutOwner.h>
#include <VantrelUI/Printing/PageSetupViewController.h>
#include <VantrelUI/Printing/PuzzlePageLayoutPanel.h>
#include <VantrelUI/Printing/PuzzlePrintOperation.h>
#include <VantrelUI/Printing/PuzzlePrintPanel.h>

#include <Gridscape/Printing/MacPrintingView.h>
#include <Gridscape/Printing/PuzzlePrintConfig.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Windows/Sheets.h>
#include <Platform/UI/Windows/WindowController.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using E = PuzzlePrintElement;
using V = MacPageSetupView;

namespace
{

// Clue numbers start at 1 while the clue and its word take an index from 0, hence number - 1. All
// the words start at the same cell, as nothing here depends on where they lie.
std::shared_ptr<PuzzleClue> clue(int number, const QString &text, PuzzleFocusDirection direction)
{
    return std::make_shared<PuzzleClue>(text, std::nullopt, number - 1, std::make_shared<PuzzleWord>(GridPosition {0, 0}, 3, direction, number - 1, 0));
}

std::shared_ptr<CrosswordPuzzle> smallPuzzle()
{
    auto puzzle = CrosswordPuzzle::make(GridSize {5, 5});
    puzzle->setTitle(u"Printed Puzzle"_s);
    puzzle->setAuthor(u"A. Setter"_s);
    CrosswordPuzzle::ClueList across;
    CrosswordPuzzle::ClueList down;
    for (int i = 1; i <= 5; ++i) {
        across.append(clue(i, u"Across clue %1"_s.arg(i), PuzzleFocusDirection::across));
        down.append(clue(i, u"Down clue %1"_s.arg(i), PuzzleFocusDirection::down));
    }
    puzzle->setAcrossClues(across);
    puzzle->setDownClues(down);
    return puzzle;
}

// A file that is missing or cannot be opened gives an empty array, so a comparison with the PDF
// signature fails cleanly.
QByteArray head(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(5) : QByteArray();
}

// Runs a real document with both ends of printing replaced: the printer preparer turns every
// printer into a PDF file in a temporary directory, and the dialog runner answers for the system's
// print dialog. Both hooks are static and capture the fixture, so they must be reset before it
// goes. Outcomes collect in `results`, one entry for each finished run.
class DocumentPrintingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The options outlive a single test in the user defaults, so they are removed before the
        // document is made; every test then starts from the built-in defaults.
        platform::UserDefaults::standard().removeObject(PuzzleDocument::DefaultPrintingOptionsKey);
        document = new PuzzleDocument;
        document->setPuzzleModelObject(smallPuzzle());
        document->setPrintInfo(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36), QPageLayout::Point));
        PuzzlePrintOperation::setPrinterPreparer([this](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfPath());
        });
        // The answer is given at once, inside the call, so a click on the panel's print button has
        // run its whole course when it returns.
        PuzzlePrintPanel::setPrintDialogRunner([this](QPrinter &, QWidget *, std::function<void(bool)> done) {
            ++printDialogs;
            done(acceptPrintDialog);
        });
    }
    void TearDown() override
    {
        // A test may have deleted the document already. The guarded pointer is then null, and
        // deleting null does nothing.
        delete document.data();
        PuzzlePrintOperation::setPrinterPreparer({});
        PuzzlePrintPanel::setPrintDialogRunner({});
        // Objects passed to deleteLater() would otherwise linger into the next test, since no
        // event loop runs between tests.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString pdfPath() const { return m_dir.filePath(u"puzzle.pdf"_s); }
    // Appends instead of setting a flag, so comparing the whole list also shows that the
    // completion was called exactly once.
    std::function<void(bool)> recorder()
    {
        return [this](bool success) { results.append(success); };
    }
    static void storeOptions(const QVariantMap &options) { platform::UserDefaults::standard().setValue(PuzzleDocument::DefaultPrintingOptionsKey, options); }
    // An empty map stands for nothing stored, which is how the cancelled page setup shows that it
    // wrote nothing.
    static QVariantMap storedOptions()
    {
        return platform::UserDefaults::standard().dictionaryForKey(PuzzleDocument::DefaultPrintingOptionsKey).value_or(QVariantMap());
    }
    // Starts a run with the panel shown and takes the newest operation, the last in the list. When
    // the run ends before an operation is kept, the result is null, so callers check it before
    // use.
    PuzzlePrintPanel *openPanel()
    {
        document->print({}, true, recorder());
        const QList<PuzzlePrintOperation *> operations = document->printOperations();
        return operations.isEmpty() ? nullptr : operations.constLast()->printPanel();
    }
    static void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        // A check box or radio button reacts only over its indicator and label, not over the blank
        // space of a stretched widget. Clicking 8 pixels from the left hits the indicator at any
        // width.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    static void settle()
    {
        // processEvents() alone does not deliver deletions deferred at this loop level, so they
        // are sent explicitly. Checks that a guarded pointer has become null need this first.
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir m_dir;
    // A guarded pointer, because a test may delete the document itself while TearDown still looks
    // at it.
    QPointer<PuzzleDocument> document;
    QList<bool> results;
    int printDialogs = 0;
    // Read by the dialog runner at the moment it is called, so a test can change the answer
    // between two clicks.
    bool acceptPrintDialog = true;
};

struct PrintCase
{
    const char *name;
    QVariantMap stored;
    // Compared as a list, so the order of the elements matters as well as their presence.
    QList<PuzzlePrintElement> elements;
};

class PrintToPDFTest : public DocumentPrintingTest, public ::testing::WithParamInterface<PrintCase>
{
};

TEST_P(PrintToPDFTest, TheStoredOptionsDecideWhatIsPrinted)
{
    const PrintCase &c = GetParam();
    // The document exists already at this point, so it must read the stored options when it is
    // first asked for its configuration, not when it is created.
    storeOptions(c.stored);
    EXPECT_EQ(document->printConfiguration().elements, c.elements);

    // Without the panel the run finishes inside this call, which is why the result and the file
    // can be checked right away.
    document->print({}, false, recorder());
    EXPECT_EQ(results, QList<bool> {true});
    EXPECT_EQ(head(pdfPath()), QByteArray("%PDF-"));
    // Nothing is left of the run; the options are kept as they were used.
    EXPECT_TRUE(document->printViews().isEmpty());
    EXPECT_TRUE(document->printOperations().isEmpty());
    EXPECT_EQ(storedOptions(), document->pageSetupView()->configurationDictionary());
}

// Keys that are not stored fall back to the defaults: grid, clues and user letters on, solution
// letters off. The letters depend on the grid, so "GridOff" loses the user letters without
// switching them off, and grid position 0 has the same effect. Header and footer appear in every
// case.
INSTANTIATE_TEST_SUITE_P(Cases, PrintToPDFTest,
    ::testing::Values(PrintCase {"GridOff", {{V::ShowGridKey, false}}, {E::header, E::footer, E::clues}},
        PrintCase {"Defaults", {}, {E::header, E::footer, E::grid, E::clues, E::gridUserLetters}},
        PrintCase {"SolutionInsteadOfLetters", {{V::ShowUserLettersKey, false}, {V::ShowSolutionLettersKey, true}},
            {E::header, E::footer, E::grid, E::clues, E::gridSolutionLetters}},
        PrintCase {"GridAlone", {{V::ShowCluesKey, false}, {V::ShowUserLettersKey, false}}, {E::header, E::footer, E::grid}},
        PrintCase {"NothingButHeaderAndFooter", {{V::GridLayoutPositionKey, 0}, {V::ShowCluesKey, false}}, {E::header, E::footer}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DocumentPrintingTest, TheConfigurationFollowsTheOptionsAndThePageLayout)
{
    // The two ink values differ on purpose, so that a mix-up between grid and text would show; the
    // same goes for the two size priorities.
    storeOptions({{V::GridLayoutPositionKey, 2}, {V::ForceFitToSinglePageKey, true}, {V::PrinterInkGreyValueKey, 0.25}, {V::PrinterInkGreyValueCluesKey, 0.5},
        {V::ClueSizePriorityKey, -0.5}, {V::GridSizePriorityKey, 0.9}});
    const PuzzlePrintConfig config = document->printConfiguration();
    EXPECT_EQ(config.paperSize, QSizeF(612, 792));
    // Letter paper is 612 × 792 points. Margins of 36 on each side leave 612 - 72 = 540 by 792 -
    // 72 = 720, starting at (36, 36).
    EXPECT_EQ(config.printableRect, QRectF(36, 36, 540, 720));
    EXPECT_EQ(config.gridPosition, GridPagePosition::topLeft);
    EXPECT_TRUE(config.fitSinglePage);
    EXPECT_DOUBLE_EQ(config.inkValue, 0.25);
    EXPECT_DOUBLE_EQ(config.inkValueForText, 0.5);
    EXPECT_DOUBLE_EQ(config.clueSizePriority, -0.5);
    EXPECT_DOUBLE_EQ(config.gridSizePriority, 0.9);
    EXPECT_EQ(config.baseFont.pointSizeF(), 12);
}

TEST_F(DocumentPrintingTest, AScrambledSolutionIsNeitherOfferedNorPrinted)
{
    storeOptions({{V::ShowUserLettersKey, false}, {V::ShowSolutionLettersKey, true}});
    document->puzzleModelObject()->setIsScrambled(true);
    MacPageSetupView *view = document->pageSetupView();
    EXPECT_TRUE(view->scrambled());
    EXPECT_FALSE(view->printGridSolutionCheckbox->isEnabled());
    // The stored options still ask for the solution and not for user letters. With the solution
    // withheld the grid is printed with neither; it does not fall back to the user's letters.
    EXPECT_EQ(document->printConfiguration().elements, (QList<PuzzlePrintElement> {E::header, E::footer, E::grid, E::clues}));

    // The same view, asked for again once the puzzle is readable, offers the solution again.
    document->puzzleModelObject()->setIsScrambled(false);
    EXPECT_EQ(document->pageSetupView(), view);
    EXPECT_TRUE(view->printGridSolutionCheckbox->isEnabled());
}

TEST_F(DocumentPrintingTest, OptionChangesInThePanelReachThePrintingViewAndThePreview)
{
    PuzzlePrintPanel *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    // The document has no window here, so the panel cannot be a sheet and blocks the whole
    // application instead.
    EXPECT_EQ(panel->windowModality(), Qt::ApplicationModal);
    ASSERT_EQ(document->printViews().size(), 1);
    MacPrintingView *printing = document->printViews().constFirst();
    MacPageSetupView *view = document->pageSetupView();
    EXPECT_TRUE(panel->isAncestorOf(view));
    EXPECT_GE(panel->previewGenerationCount(), 1);

    // Read again before the changes below, because each check has to show that its own click
    // renewed the preview, not an earlier one.
    int generations = panel->previewGenerationCount();
    click(view->printGridCheckbox);
    // Switching the grid off takes the user letters with it, although their own option was not
    // touched.
    EXPECT_EQ(printing->printConfig().elements, (QList<PuzzlePrintElement> {E::header, E::footer, E::clues}));
    EXPECT_GT(panel->previewGenerationCount(), generations);

    // Puts the grid back first, since letters are listed only together with a grid.
    click(view->printGridCheckbox);
    generations = panel->previewGenerationCount();
    click(view->printGridSolutionCheckbox);
    // The user letters were on by default and are gone now: choosing the solution replaces them.
    EXPECT_EQ(printing->printConfig().elements, (QList<PuzzlePrintElement> {E::header, E::footer, E::grid, E::clues, E::gridSolutionLetters}));
    EXPECT_GT(panel->previewGenerationCount(), generations);

    // The button's id is the grid position that gets stored, so id 5 has to arrive as a page of
    // its own.
    click(view->gridLayoutRadioButtons->button(5));
    EXPECT_EQ(printing->printConfig().gridPosition, GridPagePosition::separatePage);
}

TEST_F(DocumentPrintingTest, EveryLivePrintingViewTakesTheNewOptions)
{
    PuzzlePrintPanel *first = openPanel();
    PuzzlePrintPanel *second = openPanel();
    ASSERT_TRUE(first && second && first != second);
    ASSERT_EQ(document->printViews().size(), 2);
    // One options view serves both panels; the latest shows it.
    MacPageSetupView *view = document->pageSetupView();
    EXPECT_TRUE(second->isAncestorOf(view));
    // The click happens in the second panel, yet the first run's printing view has to change as
    // well, because the options belong to the document and not to one panel.
    click(view->printCluesCheckbox);
    for (MacPrintingView *printing : document->printViews())
        EXPECT_FALSE(printing->printConfig().contains(E::clues));
    click(first->cancelButton());
    click(second->cancelButton());
    // Both runs report to the same list, so two entries mean one result for each panel.
    EXPECT_EQ(results, (QList<bool> {false, false}));
}

TEST_F(DocumentPrintingTest, CancellingStillKeepsTheOptionsAndDropsTheRun)
{
    PuzzlePrintPanel *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // Guarded so that the view's deletion can be seen. It is deferred, hence the check only after
    // settle().
    QPointer<MacPrintingView> printing = document->printViews().constFirst();
    MacPageSetupView *view = document->pageSetupView();
    click(view->printGridCheckbox);
    click(panel->cancelButton());

    EXPECT_EQ(results, QList<bool> {false});
    // Cancelling gives up the run but not the choices made in the panel. Page setup behaves
    // differently: there, cancelling stores nothing.
    EXPECT_EQ(storedOptions().value(V::ShowGridKey), QVariant(false));
    EXPECT_EQ(storedOptions(), view->configurationDictionary());
    EXPECT_EQ(printDialogs, 0);
    EXPECT_FALSE(QFile::exists(pdfPath()));
    settle();
    EXPECT_TRUE(printing.isNull());
    EXPECT_TRUE(document->printOperations().isEmpty());
    // The options view outlives the panel and comes back with the same options.
    EXPECT_EQ(document->pageSetupView(), view);
    EXPECT_FALSE(view->printsPuzzleGrid());
}

TEST_F(DocumentPrintingTest, PrintGoesOnToThePrintDialogAndPrints)
{
    PuzzlePrintPanel *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // The first round refuses the print dialog. That must neither end the run nor call the
    // completion, so that the user can change options and try again from the same panel.
    acceptPrintDialog = false;
    click(panel->printButton());
    // Backing out of the print dialog leaves the panel up.
    EXPECT_EQ(printDialogs, 1);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(panel->isVisible());

    acceptPrintDialog = true;
    click(panel->printButton());
    EXPECT_EQ(printDialogs, 2);
    EXPECT_EQ(results, QList<bool> {true});
    EXPECT_EQ(head(pdfPath()), QByteArray("%PDF-"));
    EXPECT_EQ(storedOptions(), document->pageSetupView()->configurationDictionary());
    // The operation and its views go by deferred deletion, so the list is checked only after those
    // events have been delivered.
    settle();
    EXPECT_TRUE(document->printViews().isEmpty());
}

TEST_F(DocumentPrintingTest, ThePanelIsASheetOnTheDocumentsWindow)
{
    auto *window = new QWidget;
    window->resize(800, 700);
    // The window has to belong to the document before the panel opens; it decides between a sheet
    // that blocks one window and a panel that blocks the application.
    document->addWindowController(new platform::WindowController(window));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    PuzzlePrintPanel *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(platform::sheetParent(panel), window);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    // Escape has to do the same as the cancel button: report one failed run and detach the sheet
    // from its window.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(results, QList<bool> {false});
    EXPECT_EQ(platform::attachedSheet(window), nullptr);
}

TEST_F(DocumentPrintingTest, ADocumentThatGoesWithItsPanelUpTakesTheRunAlong)
{
    auto *window = new QWidget;
    window->resize(800, 700);
    document->addWindowController(new platform::WindowController(window));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // All three pointers are guarded, since the objects are expected to vanish with the document
    // and are looked at afterwards.
    QPointer<PuzzlePrintPanel> panel = openPanel();
    ASSERT_FALSE(panel.isNull());
    QPointer<MacPrintingView> printing = document->printViews().constFirst();
    QPointer<MacPageSetupView> view = document->pageSetupView();

    // Deletes the document while the run is still open. TearDown later finds the pointer null and
    // has nothing more to delete.
    delete document.data();
    settle();
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(printing.isNull());
    EXPECT_TRUE(view.isNull());
    // The run ended unheard: there is no document left to tell.
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(DocumentPrintingTest, WithoutAPuzzleNothingIsPrinted)
{
    document->setPuzzleModelObject(nullptr);
    document->print({}, true, recorder());
    // The completion is called even though the run never starts, and before print() returns, so a
    // caller waiting for an answer gets one.
    EXPECT_EQ(results, QList<bool> {false});
    EXPECT_TRUE(document->printOperations().isEmpty());
    EXPECT_FALSE(QFile::exists(pdfPath()));
}

TEST_F(DocumentPrintingTest, PageSetupShowsTheOptionsBesideThePaperAndStoresBothWhenAccepted)
{
    MacPageSetupView *view = document->pageSetupView();
    bool sawOptions = false;
    // runPageLayout() blocks in an event loop of its own, so the clicks are queued beforehand and
    // run once the panel is up. The captured references stay valid because this function is still
    // waiting at that time. Accepting the panel is what lets it return.
    QTimer::singleShot(0, [&] {
        auto *panel = qobject_cast<PuzzlePageLayoutPanel *>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        // Set only here, so the check after the call also shows that the queued function really
        // ran.
        sawOptions = panel->isAncestorOf(view) && panel->accessoryControllers().size() == 1;
        click(panel->findChild<QRadioButton *>(u"landscape"_s));
        click(view->printCluesCheckbox);
        panel->accept();
    });
    EXPECT_TRUE(document->runPageLayout());
    EXPECT_TRUE(sawOptions);
    EXPECT_EQ(document->printInfo().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(storedOptions().value(V::ShowCluesKey), QVariant(false));
    settle();
    EXPECT_EQ(document->pageSetupView(), view);
    // Turning the page swaps the sides of Letter paper, from 612 × 792 to 792 × 612, which shows
    // that the accepted layout reaches the print configuration.
    EXPECT_EQ(document->printConfiguration().paperSize, QSizeF(792, 612));
}

TEST_F(DocumentPrintingTest, CancellingPageSetupStoresNothing)
{
    MacPageSetupView *view = document->pageSetupView();
    QTimer::singleShot(0, [&] {
        auto *panel = qobject_cast<PuzzlePageLayoutPanel *>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        // Makes a change in the panel first, so that the portrait orientation found afterwards
        // shows the change was dropped.
        click(panel->findChild<QRadioButton *>(u"landscape"_s));
        panel->reject();
    });
    EXPECT_FALSE(document->runPageLayout());
    EXPECT_EQ(document->printInfo().orientation(), QPageLayout::Portrait);
    // The key was removed in SetUp, so an empty map means nothing was written at all, not even the
    // defaults.
    EXPECT_TRUE(storedOptions().isEmpty());
    settle();
    EXPECT_EQ(document->pageSetupView(), view);
}

} // namespace
