// The puzzle document's printing: the print options view, the print panel with its live preview, the print
// configuration, and the page setup panel.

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

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Windows/WindowController.h>

#include <QLocale>
#include <QPrinter>

#include <vector>

/** What the document keeps for printing: the options' owner and the runs in progress with their views. */
class PuzzleDocumentPrinting : public QObject
{
public:
    explicit PuzzleDocumentPrinting(QObject *parent)
        : QObject(parent)
    {
    }
    ~PuzzleDocumentPrinting() override
    {
        // Runs still up when the document goes end without telling anyone.
        for (Run &run : runs) {
            // The callback is dropped before the operation is deleted. The views belong to the
            // runs, which are destroyed after this loop, so no operation outlives the view it
            // prints.
            run.didPrint = nullptr;
            delete run.operation.data();
        }
    }

    // One print job from print() until printOperationDidRun() removes it. The run owns the view,
    // while the operation is a child of the printing state and is only watched here, so its
    // pointer turns null if the operation is deleted elsewhere.
    struct Run
    {
        QPointer<PuzzlePrintOperation> operation;
        std::unique_ptr<MacPrintingView> view;
        std::function<void(bool)> didPrint;
    };

    // Null until pageSetupView() first runs, then a child of this object. Its options view is
    // shared by the print panels and the page setup panel.
    PageLayoutOwner *pageLayoutOwner = nullptr;
    std::vector<Run> runs;
};

// Makes the state on first use, as a child of the document. The const accessors read m_printing
// directly instead, so asking about printing does not create anything.
PuzzleDocumentPrinting *PuzzleDocument::printingState()
{
    if (!m_printing)
        m_printing = new PuzzleDocumentPrinting(this);
    return m_printing;
}

PageLayoutOwner *PuzzleDocument::pageLayoutOwner() const
{
    return m_printing ? m_printing->pageLayoutOwner : nullptr;
}

QWidget *PuzzleDocument::printingWindow() const
{
    const QList<platform::WindowController *> controllers = windowControllers();
    // Asking a controller for its window would load it, so an unloaded one counts as no window and
    // the panels open without a parent.
    if (controllers.isEmpty() || !controllers.constFirst()->isWindowLoaded())
        return nullptr;
    return controllers.constFirst()->window();
}

// Returns the one options view, loading it if the owner has none. The stored options are applied
// only on that load, so later calls keep what the person has changed since. The scrambled state is
// set on each call because it depends on the current puzzle. The result can be null if the layout
// does not load, and callers here check for that.
MacPageSetupView *PuzzleDocument::pageSetupView()
{
    PuzzleDocumentPrinting *state = printingState();
    if (!state->pageLayoutOwner || !state->pageLayoutOwner->pageSetupView()) {
        if (!state->pageLayoutOwner)
            state->pageLayoutOwner = new PageLayoutOwner(state);
        state->pageLayoutOwner->loadPageSetupLayout();
        MacPageSetupView *view = state->pageLayoutOwner->pageSetupView();
        const QVariant stored = platform::UserDefaults::standard().objectForKey(DefaultPrintingOptionsKey);
        if (view && stored.typeId() == QMetaType::QVariantMap)
            view->setConfigurationDictionary(stored.toMap());
    }
    MacPageSetupView *view = state->pageLayoutOwner->pageSetupView();
    if (view) {
        // Through the setter that also turns the solution option off: a scrambled solution is no solution.
        const auto puzzle = puzzleModelObject();
        view->setIsScrambled(puzzle && puzzle->isScrambled());
    }
    return view;
}

// Builds a configuration from the options view and the page layout as they are at this moment.
// Without an options view it falls back to header and footer only, the grid position at the bottom
// right and fixed size priorities.
PuzzlePrintConfig PuzzleDocument::printConfiguration()
{
    MacPageSetupView *view = pageSetupView();
    QPageLayout layout = printInfo();
    if (!layout.isValid()) {
        // A document outside any controller has no page layout of its own: the locale's paper, half-inch margins.
        const auto paper = QLocale().measurementSystem() == QLocale::MetricSystem ? QPageSize::A4 : QPageSize::Letter;
        // Margins are in points, 72 to the inch, so 36 is half an inch. On Letter paper of 612 by
        // 792 points this leaves a printable area of 540 by 720.
        layout = QPageLayout(QPageSize(paper), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36), QPageLayout::Point);
    }
    QList<PuzzlePrintElement> elements {PuzzlePrintElement::header, PuzzlePrintElement::footer};
    if (view && view->printsPuzzleGrid())
        elements.append(PuzzlePrintElement::grid);
    if (view && view->hasClues())
        elements.append(PuzzlePrintElement::clues);
    // Letters belong to a printed grid; without one they would print nothing, and the checkboxes are off anyway.
    if (view && view->printsPuzzleGrid() && view->hasLetters())
        elements.append(PuzzlePrintElement::gridUserLetters);
    if (view && view->printsPuzzleGrid() && view->hasSolution() && !view->scrambled())
        elements.append(PuzzlePrintElement::gridSolutionLetters);
    // A raw value that matches no known position also falls back to the bottom right.
    const GridPagePosition position
        = view ? gridPagePositionFromRawValue(view->gridLayoutPosition()).value_or(GridPagePosition::bottomRight) : GridPagePosition::bottomRight;
    return PuzzlePrintConfig(AbstractPrintingView::defaultPrintingFont(12), layout.fullRect(QPageLayout::Point).size(), layout.paintRect(QPageLayout::Point),
        elements, position, view && view->forceFitToSinglePage(), view ? view->inkValue() : 0, view ? view->inkValueForText() : 0,
        view ? view->clueSizePriority() : 0, view ? view->gridSizePriority() : 0.65);
}

QList<MacPrintingView *> PuzzleDocument::printViews() const
{
    QList<MacPrintingView *> views;
    if (m_printing) {
        for (const auto &run : m_printing->runs)
            views.append(run.view.get());
    }
    return views;
}

QList<PuzzlePrintOperation *> PuzzleDocument::printOperations() const
{
    QList<PuzzlePrintOperation *> operations;
    if (m_printing) {
        for (const auto &run : m_printing->runs) {
            // The pointer is null once an operation has been deleted, and such runs are left out.
            if (run.operation)
                operations.append(run.operation);
        }
    }
    return operations;
}

void PuzzleDocument::print(const QVariantMap &printSettings, bool showPrintPanel, std::function<void(bool success)> didPrint)
{
    Q_UNUSED(printSettings);
    const auto puzzle = puzzleModelObject();
    if (!puzzle) {
        // With no puzzle to print, the callback is told so at once, before print() returns.
        if (didPrint)
            didPrint(false);
        return;
    }
    PuzzleDocumentPrinting *state = printingState();
    auto view = std::make_unique<MacPrintingView>(puzzle, printConfiguration());
    view->setPrintAsDiagramless(isPrintingAsDiagramless());
    auto *operation = new PuzzlePrintOperation(view.get(), printInfo(), state);
    operation->setShowsPrintPanel(showPrintPanel);
    // The run is stored before the operation starts, because printOperationDidRun() finds the
    // callback and the view by looking the operation up in this list. Moving the unique_ptr leaves
    // the view at the same address, so the pointer already given to the operation stays good.
    state->runs.push_back({operation, std::move(view), std::move(didPrint)});

    if (PuzzlePrintPanel *panel = operation->printPanel()) {
        auto *controller = new PageSetupViewController;
        controller->setPageSetupView(pageSetupView());
        panel->addAccessoryController(controller);
        // Read after the pageSetupView() call above, which makes the owner if there was none.
        PageLayoutOwner *owner = state->pageLayoutOwner;
        // The direct connection runs the slot inside the signal, so the owner has taken the shared
        // options view back before the panel goes on to release its accessory views.
        connect(panel, &PuzzlePrintPanel::releasingAccessoryViews, owner, &PageLayoutOwner::reclaimPageSetupView, Qt::DirectConnection);
        // The views take the new options before the panel lays its preview out again.
        connect(panel, &PuzzlePrintPanel::optionsChanged, this, &PuzzleDocument::refreshPrintConfigurations);
    }
    operation->run(printingWindow(), [this](PuzzlePrintOperation &finished, bool success) { printOperationDidRun(finished, success); });
}

// All runs print with the same options view, so one configuration is built and handed to each of
// their views.
void PuzzleDocument::refreshPrintConfigurations()
{
    if (!m_printing)
        return;
    const PuzzlePrintConfig configuration = printConfiguration();
    for (const auto &run : m_printing->runs) {
        if (run.view)
            run.view->setPrintConfig(configuration);
    }
}

// Ends a run: stores the options, takes the run out of the list, then reports the result. The
// options are stored whether or not the printing succeeded.
void PuzzleDocument::printOperationDidRun(PuzzlePrintOperation &operation, bool success)
{
    PageLayoutOwner *owner = pageLayoutOwner();
    if (owner && owner->pageSetupView())
        platform::UserDefaults::standard().setValue(DefaultPrintingOptionsKey, owner->pageSetupView()->configurationDictionary());
    std::function<void(bool)> didPrint;
    auto &runs = m_printing->runs;
    for (auto it = runs.begin(); it != runs.end(); ++it) {
        if (it->operation != &operation)
            continue;
        // Taken out of the run before it is erased and called only after the loop, so a callback
        // that starts another print can change the list without upsetting the iterator.
        didPrint = std::move(it->didPrint);
        // A finished run's view is of no further use; the operation goes once it has returned.
        std::unique_ptr<MacPrintingView> view = std::move(it->view);
        runs.erase(it);
        operation.deleteLater();
        // Deletion is queued behind the operation's, so the view is still there when the operation
        // goes.
        view.release()->deleteLater();
        break;
    }
    if (didPrint)
        didPrint(success);
}

void PuzzleDocument::setPrintInfo(const QPageLayout &layout)
{
    platform::Document::setPrintInfo(layout);
    // The options are stored only if their view has been loaded; otherwise the stored ones have
    // not been touched and stay as they are.
    PageLayoutOwner *owner = pageLayoutOwner();
    if (owner && owner->pageSetupView())
        platform::UserDefaults::standard().setValue(DefaultPrintingOptionsKey, owner->pageSetupView()->configurationDictionary());
}

bool PuzzleDocument::preparePageLayout(PuzzlePageLayoutPanel &panel)
{
    auto *controller = new PageSetupViewController;
    controller->setPageSetupView(pageSetupView());
    panel.addAccessoryController(controller);
    // pageLayoutOwner() cannot be null here, because pageSetupView() above has made the owner.
    connect(&panel, &PuzzlePageLayoutPanel::releasingAccessoryViews, pageLayoutOwner(), &PageLayoutOwner::reclaimPageSetupView, Qt::DirectConnection);
    return true;
}

bool PuzzleDocument::runPageLayout()
{
    QPrinter printer(QPrinter::HighResolution);
    if (const QPageLayout layout = printInfo(); layout.isValid())
        printer.setPageLayout(layout);
    bool accepted = false;
    {
        // The panel works on the local printer object, so a cancelled panel leaves the document's
        // layout alone. The block destroys the panel before setPrintInfo() reads the options view.
        PuzzlePageLayoutPanel panel(&printer, printingWindow());
        preparePageLayout(panel);
        accepted = panel.exec() == QDialog::Accepted;
    }
    if (accepted)
        setPrintInfo(printer.pageLayout());
    return accepted;
}
