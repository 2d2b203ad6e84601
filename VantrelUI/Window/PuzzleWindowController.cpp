/*
 * Runs a puzzle window: builds the grid, clue lists, labels and timer and keeps them in step with
 * the document's puzzle. buildLayout makes the widgets and stores them in the controller,
 * windowDidLoad connects, fills and sizes them, and adoptDocumentPuzzle swaps in another puzzle
 * later. Notifications, the application state and eventFilter bring in outside changes, which
 * pause or resume the clock, refresh colours or start the snap to whole cells. Actions go to the
 * controller's own handlers first, then to the grid. gridPuzzle is the puzzle on show; the
 * document's may differ until it is adopted.
 */
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Logging.h>
#include <VantrelUI/Timer/PuzzleTimer.h>
#include <VantrelUI/Timer/TimerViewController.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <Gridscape/Clues/ClueListDataSource.h>
#include <Gridscape/Clues/ClueListTableView.h>
#include <Gridscape/Grid/PuzzleGridController.h>
#include <Gridscape/Grid/PuzzleGridGeometry.h>
#include <Gridscape/Preferences/GridscapeKeys.h>
#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/View/PuzzleView.h>

#include <KTUIKit/Geometry/KTViewGeometry.h>
#include <KTUIKit/Text/KTAutosizingTextField.h>
#include <KTUIKit/Views/KTPlacard.h>
#include <KTUIKit/Web/KTWebContentLabel.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Tables/TableColumn.h>
#include <Platform/UI/Windows/ScreenGeometry.h>
#include <Platform/UI/Windows/Window.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

// The chrome's fixed parts: the clue lists beside the grid, the current clue above it, the title row.
constexpr int ClueListsWidth = 300;
constexpr int CurrentClueHeight = 44;
constexpr int TitleRowHeight = 26;
// The title row's fields shrink their text until it fits the row. Their own floor of 10 points is at or above the
// desktop's usual 9 or 10 points, where a title of two lines (28 pixels at 9 points) overflows the 26-pixel row;
// two lines fit from 8.5 points down, and 7.5 points (10 pixels) is still readable.
constexpr double TitleRowMinimumFontSize = 7.5;
// Halved to 4 pixels for the top margin and the gaps between rows; the handle between grid and
// clue lists takes the full 8.
constexpr int ContentMargin = 8;
// How long a user's resize must rest before the window snaps to whole cells.
constexpr int ResizeSettleMilliseconds = 200;

platform::TableColumnPtr clueColumn(const QString &title)
{
    auto column = std::make_shared<platform::TableColumn>(u"clue"_s);
    column->headerCell().stringValue = title;
    column->headerCellChanged();
    // 280 of the placard's fixed 300 pixels.
    column->setWidth(ClueListsWidth - 20);
    return column;
}

ClueListTableView *makeClueTable(const QString &title, ClueListDataSource *source, PuzzleWindowController *owner)
{
    auto *table = new ClueListTableView;
    // Screen readers name the table by its heading.
    table->setAccessibleName(title);
    table->addTableColumn(clueColumn(title));
    // One object serves as both data source and delegate. The table gets a plain pointer to it
    // while the controller owns it, which is why the destructor detaches both.
    table->setDataSource(source);
    table->setTableDelegate(source);
    table->setTarget(owner);
    // Must match the handler name set in the constructor, or a click on a clue finds no handler.
    table->setAction(u"tableClueSelected:"_s);
    return table;
}

} // namespace

// Lays out a whole widget tree at once, parents before children, since a child's size is final
// only after its parent's layout has run. windowDidLoad needs this to measure the grid while the
// window is still hidden.
void PuzzleWindowController::layOutNow(QWidget *root)
{
    // A hidden window's children get their geometry from their parents' layouts at once but lay out their own
    // children only when shown: top-down, each is told its size now, so the grid's size is known at once.
    if (root->layout())
        root->layout()->activate();
    // Old and new size are equal because nothing changes size here: the event only makes the
    // widget handle the size it already has. sendEvent delivers it before returning, so the
    // children below see the result.
    QResizeEvent resize(root->size(), root->size());
    QCoreApplication::sendEvent(root, &resize);
    for (QWidget *child : root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            layOutNow(child);
}

PuzzleWindowController::PuzzleWindowController(QObject *parent)
    : platform::WindowController(parent)
    , m_acrossTableDataSource(std::make_unique<ClueListDataSource>())
    , m_downTableDataSource(std::make_unique<ClueListDataSource>())
{
    // The layout must be known before the window is first loaded.
    registerLayout();
    // The controller is the timer's delegate, and the clock starts from zero; windowDidLoad puts
    // in the puzzle's saved time later.
    m_puzzleTimer = std::make_unique<PuzzleTimer>(this, 0.0);

    // These observers name no sender, so they hear every window and puzzle. They can fire before
    // the window is loaded, so what they call has to cope with missing widgets.
    auto &center = platform::NotificationCenter::defaultCenter();
    m_clueListLocationObserver = center.addObserver(gridscape::kClueListLocationChangedNotification, nullptr,
        platform::NotificationCenter::Delivery::MainThread, [this](const platform::Notification &) { reinstallContentAndCluesSubviews(); });
    m_completionObserver = center.addObserver(PuzzleNotification::completeAndCorrectPuzzle(), nullptr, platform::NotificationCenter::Delivery::MainThread,
        [this](const platform::Notification &notification) {
            const auto puzzle = gridPuzzle();
            // Only this window's puzzle: every window hears every completion.
            if (puzzle && notification.sender == puzzle.get())
                puzzleCompletedCorrectly(puzzle);
        });
    m_contentClearedObserver = center.addObserver(
        PuzzleNotification::puzzleContentCleared(), nullptr, platform::NotificationCenter::Delivery::MainThread, [this](const platform::Notification &) {
            if (m_puzzleView)
                m_puzzleView->update();
        });
    // The clue lists are repainted on every change of state, whether the application comes forward
    // or goes back. The key state is then settled here as well as in eventFilter.
    m_applicationStateConnection = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (m_acrossCluesTableView)
            m_acrossCluesTableView->viewport()->update();
        if (m_downCluesTableView)
            m_downCluesTableView->viewport()->update();
        // Another application took the keyboard: no window of ours is key any more.
        if (state != Qt::ApplicationActive)
            windowDidResignKey(nullptr);
        else if (isWindowLoaded() && window()->isActiveWindow())
            windowDidBecomeKey();
    });

    m_resizeSettleTimer = new QTimer(this);
    m_resizeSettleTimer->setSingleShot(true);
    // Single shot, and started again by each resize in eventFilter, so it fires only after the
    // last one. Resizes at 0, 150 and 300 milliseconds give one timeout, at about 500.
    m_resizeSettleTimer->setInterval(ResizeSettleMilliseconds);
    connect(m_resizeSettleTimer, &QTimer::timeout, this, [this] { userResizeSettled(); });

    // The names registered here are the ones respondsToAction and performAction try before they
    // turn to the grid.
    setActionHandler(u"tableClueSelected:"_s, [this](QObject *sender) { tableClueSelected(sender); });
    setActionHandler(u"showPuzzleTimer:"_s, [this](QObject *) { showPuzzleTimer(); });
    setActionHandler(u"hidePuzzleTimer:"_s, [this](QObject *) { hidePuzzleTimer(); });
    setActionHandler(u"togglePuzzleTimer:"_s, [this](QObject *) { togglePuzzleTimer(); });
    setActionHandler(u"resetPuzzleTimer:"_s, [this](QObject *) { resetPuzzleTimer(); });
    setActionHandler(u"toggleFullScreen:"_s, [this](QObject *) { m_fullScreen ? exitFullScreen() : enterFullScreen(); });
    setActionHandler(u"performZoom:"_s, [this](QObject *) {
        if (!isWindowLoaded())
            return;
        const auto screen = platform::screenGeometry(window());
        // When the screen is unknown, the window's own frame stands in for the room available.
        const QRect available = screen ? screen->availableGeometry : window()->frameGeometry();
        if (windowShouldZoomToFrame(available))
            setWindowFrame(standardFrameForDefaultFrame(available));
    });
}

PuzzleWindowController::~PuzzleWindowController()
{
    // The grid and the timer call back through plain delegate pointers, so both are cleared before
    // the members of this controller go away.
    if (m_puzzleView)
        m_puzzleView->setPuzzleDelegate(nullptr);
    if (m_puzzleTimer)
        m_puzzleTimer->setDelegate(nullptr);
    // The tables may outlive this controller for a moment (the window is deleted after it): no data source.
    if (m_acrossCluesTableView) {
        m_acrossCluesTableView->setDataSource(nullptr);
        m_acrossCluesTableView->setTableDelegate(nullptr);
    }
    if (m_downCluesTableView) {
        m_downCluesTableView->setDataSource(nullptr);
        m_downCluesTableView->setTableDelegate(nullptr);
    }
}

void PuzzleWindowController::registerLayout()
{
    // The library name is derived from the class, so it is the same for the check and the
    // registration. Each constructor calls this, and only the first call registers anything.
    const QString library = platform::LayoutRegistry::libraryForClass(PuzzleWindowController::staticMetaObject);
    if (!platform::LayoutRegistry::hasLayout(library, u"CrosswordDocument"_s))
        platform::LayoutRegistry::registerLayout(library, u"CrosswordDocument"_s, &PuzzleWindowController::buildLayout);
}

PuzzleDocument *PuzzleWindowController::puzzleDocument() const
{
    // Null when there is no document or it is of another type; the callers check for that.
    return qobject_cast<PuzzleDocument *>(document());
}

std::shared_ptr<CrosswordPuzzle> PuzzleWindowController::gridPuzzle() const
{
    // Null before the layout is built and after the grid is deleted, as well as when the grid
    // holds no puzzle.
    return m_puzzleView ? m_puzzleView->puzzle() : nullptr;
}

// Builds the window's widgets for its controller and fills the controller's outlets. It only
// creates and places things: contents, colours and sizes wait for windowDidLoad, which runs with
// the document at hand.
QWidget *PuzzleWindowController::buildLayout(QObject *owner)
{
    auto *controller = qobject_cast<PuzzleWindowController *>(owner);
    // The outlets and the clue tables' data sources belong to the controller, so nothing can be
    // built for another kind of owner.
    if (!controller)
        return nullptr;
    auto *window = new platform::Window;
    window->setDelegate(controller);
    auto *windowLayout = new QVBoxLayout(window);
    windowLayout->setContentsMargins(0, 0, 0, 0);

    // The placards paint backdrop and borders; plain layouts place what they hold, so the window can be laid
    // out and measured before it is shown.
    auto *contentBox = new KTPlacard;
    contentBox->setBorderWidth(0);
    windowLayout->addWidget(contentBox);
    auto *contentLayout = new QVBoxLayout(contentBox);
    // Left 8, top 4, right 8 and bottom 8 pixels.
    contentLayout->setContentsMargins(ContentMargin, ContentMargin / 2, ContentMargin, ContentMargin);
    contentLayout->setSpacing(ContentMargin / 2);

    // Title and author on the left, copyright on the right, the timer at the end: one row of fixed height,
    // so hiding the timer never changes the room left for the grid.
    auto *titleRow = new QWidget;
    titleRow->setFixedHeight(TitleRowHeight);
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    auto *titleAuthor = new KTAutosizingTextField;
    auto *copyright = new KTAutosizingTextField;
    titleAuthor->setObjectName(u"puzzleTitleAuthor"_s);
    copyright->setObjectName(u"puzzleCopyright"_s);
    titleAuthor->setMinimumFontSize(TitleRowMinimumFontSize);
    copyright->setMinimumFontSize(TitleRowMinimumFontSize);
    auto *timerContainer = new QWidget;
    timerContainer->setObjectName(u"timerViewContainer"_s);
    timerContainer->setFixedWidth(200);
    titleLayout->addWidget(titleAuthor, 3);
    titleLayout->addWidget(copyright, 2);
    titleLayout->addWidget(timerContainer, 0);
    contentLayout->addWidget(titleRow);

    auto *split = new QSplitter(Qt::Horizontal);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(ContentMargin);
    auto *gridPane = new QWidget;
    auto *gridLayout = new QVBoxLayout(gridPane);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(ContentMargin / 2);
    auto *clueLabel = new KTWebContentLabel;
    clueLabel->setFixedHeight(CurrentClueHeight);
    gridLayout->addWidget(clueLabel);
    auto *grid = new PuzzleView;
    grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The clue label above has a fixed height, so all spare height goes to the grid.
    gridLayout->addWidget(grid, 1);

    auto *cluePlacard = new KTPlacard;
    cluePlacard->setFixedWidth(ClueListsWidth);
    auto *cluesLayout = new QVBoxLayout(cluePlacard);
    cluesLayout->setContentsMargins(0, 2, 0, 2); // inside the top and bottom borders
    auto *clueSplit = new QSplitter(Qt::Vertical);
    clueSplit->setChildrenCollapsible(false);
    // The data sources were created in the constructor, before any layout could be built, so the
    // pointers passed here are valid.
    auto *across = makeClueTable(VantrelUILocalizedString(u"Across"_s), controller->m_acrossTableDataSource.get(), controller);
    auto *down = makeClueTable(VantrelUILocalizedString(u"Down"_s), controller->m_downTableDataSource.get(), controller);
    clueSplit->addWidget(across);
    clueSplit->addWidget(down);
    cluesLayout->addWidget(clueSplit);

    split->addWidget(gridPane);
    split->addWidget(cluePlacard);
    contentLayout->addWidget(split, 1);

    // One widget fills two of these outlets: the clue placard is both the pane that changes sides
    // and the box whose borders initializeClueListUI sets.
    controller->m_windowContentBox = contentBox;
    controller->m_puzzleTitleAuthorTextField = titleAuthor;
    controller->m_puzzleCopyrightTextField = copyright;
    controller->m_timerViewContainer = timerContainer;
    controller->m_contentAndCluesSplitView = split;
    controller->m_puzzleContentSubview = gridPane;
    controller->m_cluesSubview = cluePlacard;
    controller->m_clueListPlacard = cluePlacard;
    controller->m_acrossDownCluesSplitView = clueSplit;
    controller->m_acrossCluesTableView = across;
    controller->m_downCluesTableView = down;
    controller->m_currentClueLabel = clueLabel;
    controller->m_puzzleView = grid;
    // Must follow the assignments above, as it returns without doing anything while the split view
    // or one of its panes is missing. It moves the panes to the side the user chose.
    controller->reinstallContentAndCluesSubviews();
    return window;
}

platform::Color PuzzleWindowController::puzzleWindowTextColor()
{
    // Light appearance first, dark second: a grey of 0.2, about 51 of 255, on light and the
    // system's control text colour on dark.
    return platform::Color::dynamic(platform::Color::fromWhite(0.2), platform::Color::system(platform::Color::SystemColor::ControlText));
}

platform::Color PuzzleWindowController::puzzleWindowBackgroundColor()
{
    // The dark side matches the dark appearance's window background.
    return platform::Color::dynamic(platform::Color::fromWhite(0.94), platform::Color::fromWhite(0.196));
}

// Drops the file extension from a display name, but only where the part after the last dot can be
// one. "Monday.puz" has its last dot at index 6 and gives "Monday". ".puz" and "Who?." stay whole
// because the dot is first or last, and "Vol. 2" because " 2" holds a space.
QString PuzzleWindowController::windowTitleForDocumentDisplayName(const QString &displayName)
{
    // Minus one when there is no dot, which the test below treats like a leading dot.
    const qsizetype dot = displayName.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension; an extension holds no space or separator.
    if (dot <= 0 || dot == displayName.size() - 1)
        return displayName;
    const QString extension = displayName.mid(dot + 1);
    if (extension.contains(u' ') || extension.contains(u'/'))
        return displayName;
    return displayName.left(dot);
}

QString PuzzleWindowController::titleAuthorText(const QString &title, const QString &author)
{
    if (title.isEmpty())
        return author;
    // Both values go in with one call, so a "%2" inside a title stays text. With two separate
    // calls the second would replace it with the author.
    return VantrelUILocalizedString(u"%1 - %2"_s).arg(title, author);
}

// Brings a freshly built window to life. The order matters: row measuring comes before the first
// clue lists, the puzzle before the sizing that depends on its cells, and the event filter after
// the sizing, so that the first resizes do not pass through it.
void PuzzleWindowController::windowDidLoad()
{
    QWidget *window = this->window();
    PuzzleDocument *document = puzzleDocument();
    Q_ASSERT_X(m_currentClueLabel && m_puzzleView, "PuzzleWindowController", "the layout must make the clue label and the grid");
    // The label keeps the fixed height the layout gave it; growing with a long clue would take
    // height from the grid.
    m_currentClueLabel->setAutosizesToFitContent(false);
    m_puzzleView->setPuzzleDelegate(this);

    m_windowContentBox->setBorderColor(puzzleWindowBorderColor());
    m_windowContentBox->setFillColor(puzzleWindowBackgroundColor());
    // Rows are measured from the first load on: prepared later, every row would stay one line high.
    m_acrossTableDataSource->prepareRowSizingTextView(*m_acrossCluesTableView);
    m_downTableDataSource->prepareRowSizingTextView(*m_downCluesTableView);
    // A clue's row height depends on how its text wraps, so a new column width needs the rows
    // loaded again.
    for (ClueListTableView *table : {m_acrossCluesTableView.data(), m_downCluesTableView.data()})
        connect(table, &platform::TableView::columnDidResize, this, [table] { table->reloadData(); });
    // This reads the document's puzzle directly, so it can run before the grid has been given one.
    initializeClueListUI();
    if (document) {
        m_puzzleView->setPuzzle(document->puzzleModelObject());
        if (document->undoManager())
            m_puzzleView->setSharedUndoManager(document->undoManager());
    }

    // The window decides its own size from the grid from now on.
    window->resize(900, 640);
    // At 900 by 640 the margins leave 884 by 628. The handle's 8 and the clue lists' 300 pixels
    // leave the grid 576 across; the title row's 26, the clue label's 44 and two gaps of 4 leave
    // it 550 down. The next call starts from this first size.
    layOutNow(window);
    adaptWindowSizeToIntegralPuzzleSize();
    // With no answer remembered the next question counts as shrinking: the check below keeps the whole cells
    // just set, or takes fewer points per cell where the screen is too small, never more.
    m_sizer.reset(QSizeF(0, 0));
    constrainWindowFrame();
    cascadeWindow();
    updateClueListHighlightState();

    // Unlike the constructor's observers this one names a sender, this window's grid, and so has
    // to wait until the grid exists.
    m_focusDirectionObserver = platform::NotificationCenter::defaultCenter().addObserver(gridscape::PuzzleViewFocusDirectionChangedNotification,
        m_puzzleView.data(), platform::NotificationCenter::Delivery::MainThread, [this](const platform::Notification &) {
            updateClueListHighlightState();
            updateCurrentClueLabel();
        });

    window->installEventFilter(this);
    platform::setInitialFirstResponder(window, m_puzzleView);
    makePuzzleViewFirstResponder();
    updateHighlightColor(window->isActiveWindow());
    updateLabels();
    // From here on the next sizing question is compared with the frame as it now stands, after all
    // the fitting above.
    m_sizer.reset(QSizeF(platform::windowFrame(window).size()));

    if (m_timerViewContainer) {
        m_timerViewController = std::make_unique<TimerViewController>(*m_puzzleTimer);
        auto *layout = new QHBoxLayout(m_timerViewContainer);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_timerViewController->view());
        // The view stays in its container all the time; showing or hiding the timer is a matter of
        // the container alone. It starts hidden, and the preference below may show it.
        m_timerViewContainer->setVisible(false);
    }
    // Set before the timer is shown or its display updated, so the first text is the puzzle's
    // saved time and not zero.
    if (const auto puzzle = gridPuzzle())
        m_puzzleTimer->setElapsedTime(puzzle->coalescedElapsedSolvingTime());
    if (VantrelPreferences::sharedInstance().autoShowTimer())
        showPuzzleTimer();
    else if (m_timerViewController)
        m_timerViewController->updateTimerDisplay();

    // A new screen may have another scale: the cells are measured again there.
    if (QWindow *handle = window->windowHandle())
        m_screenConnection = connect(handle, &QWindow::screenChanged, this, [this](QScreen *) { adaptWindowSizeToIntegralPuzzleSize(); });
    applyWindowManagerHints();
}

// Moves the window over to the document's present puzzle when that is another object than the one
// in the grid. Selection, direction and a running clock are carried over where the new puzzle
// allows it.
void PuzzleWindowController::adoptDocumentPuzzle()
{
    const PuzzleDocument *document = puzzleDocument();
    if (!document || !isWindowLoaded() || !m_puzzleView)
        return;
    const auto puzzle = document->puzzleModelObject();
    // Compares the objects, not their contents: with the same object in place there is nothing to
    // swap, and the selection and clock stay untouched.
    if (puzzle == gridPuzzle())
        return;
    // Size, square and direction are read before setPuzzle, because afterwards the grid answers
    // for the new puzzle.
    const QSize dimensions = currentPuzzleDimensions();
    const GridPosition square = m_puzzleView->selectedSquare();
    const PuzzleFocusDirection direction = m_puzzleView->puzzleFocusDirection();
    // From here on every letter typed goes to the puzzle the document holds, saves and files.
    m_puzzleView->setPuzzle(puzzle);
    initializeClueListUI();
    updateLabels();
    if (puzzle) {
        // The old square may lie outside the new grid or on a square that takes no selection. In
        // that case the grid keeps whatever selection setPuzzle left it.
        if (m_puzzleView->controller().canSelectSquare(square)) {
            m_puzzleView->setPuzzleFocusDirection(direction);
            m_puzzleView->setSelectedSquare(square);
        }
        // The clock takes the new puzzle's own time, not the time shown so far. Whether it is
        // running does not depend on the puzzle, so that is settled next.
        m_puzzleTimer->setElapsedTime(puzzle->coalescedElapsedSolvingTime());
        if (m_puzzleTimer->isRunning()) {
            // The start went into the old puzzle's history: the new one hears that the clock runs.
            if (puzzle->isCompleteAndCorrect())
                m_puzzleTimer->pause();
            else
                puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::startTimer()));
        }
    }
    if (m_timerViewController)
        m_timerViewController->updateTimerDisplay();
    // A puzzle of the same size keeps the window's frame as it is. Only a change, such as 15 by 15
    // to 21 by 21, calls for new cell sizes and a check against the screen.
    if (currentPuzzleDimensions() != dimensions) {
        adaptWindowSizeToIntegralPuzzleSize();
        constrainWindowFrame();
    }
    // Runs the usual response to a selection, since the square may be the same as before while its
    // clue is now another.
    squareSelected(m_puzzleView->selectedSquare());
    m_puzzleView->update();
}

void PuzzleWindowController::initializeClueListUI()
{
    if (m_clueListPlacard) {
        if (m_puzzleView)
            m_clueListPlacard->setBorderColor(m_puzzleView->puzzleGridStructureColor());
        m_clueListPlacard->setTopBorderWidth(2);
        m_clueListPlacard->setLeftBorderWidth(0);
        m_clueListPlacard->setRightBorderWidth(0);
        m_clueListPlacard->setBottomBorderWidth(2);
        m_clueListPlacard->setLeftBorderColor(platform::Color::fromWhite(2.0 / 3.0));
        m_clueListPlacard->setBorderDrawingPriority(0);
    }
    const PuzzleDocument *document = puzzleDocument();
    const auto puzzle = document ? document->puzzleModelObject() : nullptr;
    // Without a puzzle both lists become empty, which clears the tables instead of leaving old
    // clues in them. The sources must change before the tables reload, because the tables read
    // from them.
    m_acrossTableDataSource->setClueList(puzzle ? puzzle->acrossClues() : CrosswordPuzzle::ClueList());
    m_downTableDataSource->setClueList(puzzle ? puzzle->downClues() : CrosswordPuzzle::ClueList());
    if (m_acrossCluesTableView)
        m_acrossCluesTableView->reloadData();
    if (m_downCluesTableView)
        m_downCluesTableView->reloadData();
}

void PuzzleWindowController::updateLabels()
{
    const PuzzleDocument *document = puzzleDocument();
    const auto puzzle = gridPuzzle();
    const QString title = document ? windowTitleForDocumentDisplayName(document->displayName()) : QString();
    const QString author = puzzle ? puzzle->author().trimmed() : QString();
    const QString copyright = puzzle ? puzzle->copyright() : QString();
    // A dynamic colour becomes a fixed one here, chosen for the present appearance. That is why
    // systemColorsChanged runs this method again.
    const QColor textColor = puzzleWindowTextColor().toQColor();
    const auto style = [&](KTAutosizingTextField *field, const QString &text, KTDirectionHuggingBias bias) {
        field->setStringValue(text);
        // The full text stays readable here even when the field has had to shrink it.
        field->setToolTip(text);
        field->setDirectionBias(bias);
        QPalette palette = field->palette();
        palette.setColor(QPalette::WindowText, textColor);
        palette.setColor(QPalette::Text, textColor);
        field->setPalette(palette);
    };
    if (m_puzzleTitleAuthorTextField)
        style(m_puzzleTitleAuthorTextField, titleAuthorText(title, author), KTDirectionHuggingBias::upward);
    if (m_puzzleCopyrightTextField) {
        style(m_puzzleCopyrightTextField, copyright, KTDirectionHuggingBias::downward);
        // Without a copyright the title takes its place.
        m_puzzleCopyrightTextField->setVisible(!copyright.isEmpty());
    }
}

void PuzzleWindowController::reinstallContentAndCluesSubviews()
{
    if (!m_contentAndCluesSplitView || !m_puzzleContentSubview || !m_cluesSubview)
        return;
    // Only a stored 0 puts the clue lists first. With no value stored, or any other number, the
    // grid is on the left.
    const QVariant location = platform::UserDefaults::standard().objectForKey(gridscape::kClueListLocationDefaultKey);
    const bool cluesFirst = location.isValid() && location.toInt() == 0;
    // Inserting a widget the splitter already holds moves it, so this serves both the first build
    // and a later change of the setting.
    m_contentAndCluesSplitView->insertWidget(0, cluesFirst ? m_cluesSubview.data() : m_puzzleContentSubview.data());
    m_contentAndCluesSplitView->insertWidget(1, cluesFirst ? m_puzzleContentSubview.data() : m_cluesSubview.data());
    // Every change of the window's width goes to the grid, wherever it sits.
    m_contentAndCluesSplitView->setStretchFactor(cluesFirst ? 1 : 0, 1);
    // Stretch factors are given by position, so both calls have to follow the moves above.
    m_contentAndCluesSplitView->setStretchFactor(cluesFirst ? 0 : 1, 0);
}

void PuzzleWindowController::makePuzzleViewFirstResponder()
{
    if (m_puzzleView && isWindowLoaded())
        platform::makeFirstResponder(window(), m_puzzleView);
}

void PuzzleWindowController::updateHighlightColor(bool windowIsKey)
{
    if (!m_puzzleView)
        return;
    const QPalette palette = m_puzzleView->palette();
    // The palette carries a separate highlight for windows without the keyboard, so the selected
    // square shows whether typing will reach this grid.
    m_puzzleView->setHighlightColor(platform::Color::fromQColor(palette.color(windowIsKey ? QPalette::Active : QPalette::Inactive, QPalette::Highlight)));
}

void PuzzleWindowController::systemColorsChanged()
{
    // The highlight is stored in the grid as a plain colour and has to be read from the palette
    // again; a repaint alone would keep the old one.
    updateHighlightColor(isWindowLoaded() && window()->isActiveWindow());
    if (m_windowContentBox)
        m_windowContentBox->update();
    if (m_puzzleView)
        m_puzzleView->update();
    updateLabels();
}

// MARK: - Key state

void PuzzleWindowController::windowDidBecomeKey()
{
    // Coming back to the application can lead here twice, once from the application state and once
    // from the window's activation, so both steps have to bear repeating.
    startPuzzleTimerAfterReactivation();
    updateHighlightColor(true);
}

// Pauses the clock and dims the highlight when the keyboard leaves this window. A null window
// means that no window of the application has it, and then the two exceptions below do not apply.
void PuzzleWindowController::windowDidResignKey(QWidget *newKeyWindow)
{
    // The window's own sheets and dialogs take the keyboard without pausing the solve.
    if (newKeyWindow && isWindowLoaded() && newKeyWindow != window() && platform::parentWindow(newKeyWindow) == window())
        return;
    // The check above asks the platform's own parent link; this one follows the Qt parent, which
    // may be any widget inside this window, such as the owner of a dialog.
    if (newKeyWindow && isWindowLoaded() && newKeyWindow->parentWidget() && newKeyWindow->parentWidget()->window() == window())
        return;
    pausePuzzleTimerAfterDeactivation();
    updateHighlightColor(false);
    if (m_puzzleView)
        m_puzzleView->restoreMenuNames();
}

// Watches three objects: the window, its native handle until the first exposure, and the notes
// popover while there is one. Each event is still passed on to the base class, so nothing is
// swallowed here.
bool PuzzleWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The notes popover over the current clue, or the window under it, moved or changed size.
    if (m_notesPopover && (watched == m_notesPopover || (isWindowLoaded() && watched == window()))) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
            updateCurrentClueExcludedBand();
        // A popover event ends here, while an event of the window goes on to the cases below,
        // since a resize also has to reach the settle timer.
        if (watched == m_notesPopover)
            return platform::WindowController::eventFilter(watched, event);
    }
    // The first time the window is on screen its frame is known: it must fit the screen with it.
    if (isWindowLoaded() && !m_fittedOnceFramed && watched == window()->windowHandle() && event->type() == QEvent::Expose
        && window()->windowHandle()->isExposed()) {
        // Set before the delayed call, so further expose events cannot queue a second fit.
        m_fittedOnceFramed = true;
        // A size set in the meantime (a zoom step) is kept as it is.
        QTimer::singleShot(0, this, [this, sizeSet = m_lastCodeSetSize] {
            if (isWindowLoaded() && m_lastCodeSetSize == sizeSet)
                fitOnScreenOnceFramed();
        });
    }
    if (!isWindowLoaded() || watched != window())
        return platform::WindowController::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        // The native handle exists by the time the window is shown, and its expose events are seen
        // only through a filter of its own. Qt does not add the same filter twice, so showing the
        // window again is harmless.
        if (!m_fittedOnceFramed && window()->windowHandle())
            window()->windowHandle()->installEventFilter(this);
        break;
    case QEvent::WindowActivate:
        windowDidBecomeKey();
        break;
    case QEvent::WindowDeactivate:
        // The new key window is known only once activation has moved: look after this turn.
        QTimer::singleShot(0, this, [this] {
            QWidget *active = QApplication::activeWindow();
            if (!isWindowLoaded() || active != window())
                windowDidResignKey(active);
        });
        break;
    case QEvent::Resize:
        // Only a resize by the user starts the wait. Sizes set by code are recognised by the flag
        // or by matching the last size set; otherwise each snap to whole cells would set off
        // another one.
        if (!m_ignoreWindowResizeZoomFactor && static_cast<QResizeEvent *>(event)->size() != m_lastCodeSetSize && window()->isVisible())
            m_resizeSettleTimer->start();
        break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
        // This changes the palettes of the label fields, but the filter watches the window and not
        // the fields, so it does not come back here.
        systemColorsChanged();
        break;
    case QEvent::Close:
        if (m_puzzleView)
            m_puzzleView->windowWillClose();
        break;
    default:
        break;
    }
    return platform::WindowController::eventFilter(watched, event);
}

// MARK: - Restorable state

void PuzzleWindowController::encodeRestorableState(QVariantMap &state) const
{
    // Written in the order x, y, width, height, which restoreState relies on. An empty rectangle
    // is stored as four zeros and comes back empty.
    const QRect &frame = m_frameBeforeFullScreen;
    state.insert(FrameBeforeFullScreenKey, QVariantList {frame.x(), frame.y(), frame.width(), frame.height()});
}

void PuzzleWindowController::restoreState(const QVariantMap &state)
{
    // A missing key gives an empty list, which fails the count below and leaves the frame as it
    // was.
    const QVariantList values = state.value(FrameBeforeFullScreenKey).toList();
    if (values.size() != 4)
        return;
    // The values are gathered here first, so one bad entry leaves the present frame untouched
    // instead of half replaced.
    int parts[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double value = values[i].toDouble(&ok);
        // Saved state may hold anything. The limit of ten million lies well within the range of
        // int, so the conversion below cannot overflow, while negative positions such as -1200, on
        // a screen to the left, still pass.
        if (!ok || !std::isfinite(value) || std::abs(value) > 1e7)
            return;
        parts[i] = int(value);
    }
    m_frameBeforeFullScreen = QRect(parts[0], parts[1], parts[2], parts[3]);
}

// MARK: - Actions

bool PuzzleWindowController::respondsToAction(const QString &action) const
{
    // The base class is named outright, so this asks only for the handlers set in the constructor.
    // The grid is the second choice, for the actions this controller has no handler for.
    if (platform::ActionHandlers::respondsToAction(action))
        return true;
    return m_puzzleView && platform::respondsToAction(m_puzzleView.data(), action);
}

void PuzzleWindowController::performAction(const QString &action, QObject *sender)
{
    if (platform::ActionHandlers::respondsToAction(action)) {
        platform::ActionHandlers::performAction(action, sender);
        return;
    }
    // Follows the same order as respondsToAction. An action that neither side knows is dropped
    // without effect.
    if (m_puzzleView && platform::respondsToAction(m_puzzleView.data(), action))
        platform::sendAction(action, m_puzzleView.data(), sender);
}

// Decides whether a menu item or button is enabled. The named cases come first because they depend
// on the puzzle or change the item's text; the rest is answered by whoever would carry out the
// action: the controller, the grid or, last, the document.
bool PuzzleWindowController::validateUserInterfaceItem(const platform::UserInterfaceItem &item)
{
    const QString &action = item.action;
    const auto puzzle = gridPuzzle();
    // With no puzzle this is false, so the unscramble actions are disabled as well.
    const bool scrambled = puzzle && puzzle->isScrambled();
    // Matched by prefix, so one test covers the whole family of check and reveal actions. In a
    // scrambled puzzle none of them is offered, whatever the grid would say.
    if (action.startsWith(u"check"_s) || action.startsWith(u"reveal"_s)) {
        if (scrambled)
            return false;
        // The grid has the last word on what it can check now.
        return !m_puzzleView || !platform::respondsToAction(m_puzzleView.data(), action) || platform::validateUserInterfaceItem(item, m_puzzleView.data());
    }
    if (action.startsWith(u"unscramble"_s))
        return scrambled;
    if (action == u"togglePuzzleTimer:"_s) {
        // The item is renamed each time it is validated, so its text follows the timer however it
        // was shown or hidden. isHidden is used because it tells whether the container itself was
        // hidden, even while the whole window is off screen.
        if (QAction *menuItem = item.menuItem())
            menuItem->setText(m_timerViewContainer && m_timerViewContainer->isHidden() ? VantrelUILocalizedString(u"Show Puzzle Timer"_s)
                                                                                       : VantrelUILocalizedString(u"Hide Puzzle Timer"_s));
        return true;
    }
    if (platform::ActionHandlers::respondsToAction(action))
        return platform::ActionHandlers::validateUserInterfaceItem(item);
    if (m_puzzleView && platform::respondsToAction(m_puzzleView.data(), action))
        return platform::validateUserInterfaceItem(item, m_puzzleView.data());
    if (PuzzleDocument *document = puzzleDocument(); document && document->respondsToAction(action))
        return document->validateUserInterfaceItem(item);
    // Nobody in this window handles the action, so its item is disabled.
    return false;
}
