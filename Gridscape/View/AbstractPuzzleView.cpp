/*
 * Shows a crossword grid as a widget and turns key presses and commands into changes of the
 * puzzle. The view keeps what concerns its looks (colours, fonts, overlay pictures) and the input
 * field for multi-letter answers, while a controller created with it holds the puzzle, the
 * selection and the grid's geometry. Most calls are passed on to that controller, which in turn
 * calls back into the view as its host. Painting builds a short-lived renderer that reads the
 * view's state. A multi-letter entry runs from the controller to the input field, whose text
 * returns to the controller when the entry ends.
 */
#include <Gridscape/View/AbstractPuzzleView.h>

#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/View/PuzzleAlertPresenter.h>
#include <Gridscape/View/PuzzleGridRenderer_p.h>
#include <Gridscape/View/SpecialAnswerInput.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTUIKit/Extensions/KTColorExtensions.h>
#include <KTUIKit/Images/KTImage.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>
#include <Platform/UI/Events/KeyEvent.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace
{

// Structure is nearly black in the light appearance and black in the dark one, where it still has
// to stand out against a background of grey level 0.18.
platform::Color defaultStructureColor()
{
    return platform::Color::dynamic(platform::Color::fromWhite(0.15), platform::Color::black());
}

} // namespace

// The controller receives a reference to a view that is still being built. Members are initialised
// in the order of their declaration, so the structure colour has to be declared before the fill
// colour that copies it.
AbstractPuzzleView::AbstractPuzzleView(QWidget *parent)
    : QWidget(parent)
    , m_controller(std::make_unique<PuzzleGridController>(*this))
    // The light blue of the light appearance would leave the dark appearance's white letters unreadable on
    // the lightened word, so the dark appearance gets a deep blue of the same hue.
    , m_highlightColor(platform::Color::dynamic(platform::Color::fromSRGB(0.7, 0.84, 1.0), platform::Color::fromSRGB(0.16, 0.3, 0.55)))
    , m_puzzleGridStructureColor(defaultStructureColor())
    , m_puzzleGridFillColor(m_puzzleGridStructureColor)
    , m_puzzleGridBackgroundColor(platform::Color::dynamic(platform::Color::fromWhite(0.99), platform::Color::fromWhite(0.18)))
    , m_specialAnswerInput(std::make_unique<FloatingLineEditInput>())
    , m_alertPresenter(std::make_shared<KitAlertPresenter>())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAccessibleName(puzzleGridLabel());
    registerCommands();
    // From here on resizes refit the font by themselves; the call below makes the first fit, for
    // the size the view already has.
    m_finishedInitialization = true;
    m_controller->refitFontIfCellSizeChanged();
}

// The order matters: the animation timer is stopped first, then the controller goes while the
// members that its callbacks use, such as the answer input, still exist. Left to the members' own
// destruction, the controller could call into parts that are already gone.
AbstractPuzzleView::~AbstractPuzzleView()
{
    if (m_overlayImageAnimationTimer)
        m_overlayImageAnimationTimer->invalidate();
    // The controller calls back into this host while it goes (a pending multi-letter entry ends).
    m_controller.reset();
}

// MARK: State

const std::shared_ptr<CrosswordPuzzle> &AbstractPuzzleView::puzzle() const
{
    return m_controller->puzzle();
}

void AbstractPuzzleView::setPuzzle(std::shared_ptr<CrosswordPuzzle> puzzle)
{
    // Without a puzzle nothing is drawn, not even the background: only a shown puzzle makes the view opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, puzzle != nullptr);
    // Moved from last, since the attribute above still has to test the pointer.
    m_controller->setPuzzle(std::move(puzzle));
}

PuzzleViewDelegate *AbstractPuzzleView::puzzleDelegate() const
{
    return m_controller->puzzleDelegate();
}

void AbstractPuzzleView::setPuzzleDelegate(PuzzleViewDelegate *delegate)
{
    m_controller->setPuzzleDelegate(delegate);
}

PuzzleViewEditingMode AbstractPuzzleView::editingMode() const
{
    return m_controller->editingMode();
}

void AbstractPuzzleView::setEditingMode(PuzzleViewEditingMode mode)
{
    m_controller->setEditingMode(mode);
    // A read-only grid takes no keyboard focus.
    setFocusPolicy(mode == PuzzleViewEditingMode::viewing ? Qt::NoFocus : Qt::StrongFocus);
}

void AbstractPuzzleView::configureForViewingMode()
{
    m_controller->configureForViewingMode();
    // A later setEditingMode() with another mode than viewing brings the strong focus back.
    setFocusPolicy(Qt::NoFocus);
}

bool AbstractPuzzleView::userIsRetyping() const
{
    return m_controller->userIsRetyping();
}

void AbstractPuzzleView::setUserIsRetyping(bool retyping)
{
    m_controller->setUserIsRetyping(retyping);
}

// MARK: Selection and geometry forwards

GridPosition AbstractPuzzleView::selectedSquare() const
{
    // The forwards from here to gridPositions() keep nothing in the view: selection, direction and
    // geometry have one owner, the controller, so there is no second copy to bring up to date.
    return m_controller->selectedSquare();
}

void AbstractPuzzleView::setSelectedSquare(GridPosition square)
{
    m_controller->setSelectedSquare(square);
}

std::shared_ptr<const PuzzleWord> AbstractPuzzleView::activeWord() const
{
    return m_controller->activeWord();
}

PuzzleFocusDirection AbstractPuzzleView::puzzleFocusDirection() const
{
    return m_controller->puzzleFocusDirection();
}

void AbstractPuzzleView::setPuzzleFocusDirection(PuzzleFocusDirection direction)
{
    m_controller->setPuzzleFocusDirection(direction);
}

void AbstractPuzzleView::togglePuzzleFocusDirection()
{
    m_controller->togglePuzzleFocusDirection();
}

void AbstractPuzzleView::changeFocusToWord(const std::shared_ptr<const PuzzleWord> &word, GridPosition square)
{
    m_controller->changeFocusToWord(word, square);
}

void AbstractPuzzleView::changeFocusToNextWord()
{
    m_controller->changeFocusToNextWord();
}

void AbstractPuzzleView::changeFocusToPreviousWord()
{
    m_controller->changeFocusToPreviousWord();
}

bool AbstractPuzzleView::userDrivenMoveToSquareIfPossible(GridPosition square)
{
    return m_controller->userDrivenMoveToSquareIfPossible(square);
}

void AbstractPuzzleView::userDrivenSetAnswerString(const QString &text, GridPosition square, bool selectCell)
{
    m_controller->userDrivenSetAnswerString(text, square, selectCell);
}

QSizeF AbstractPuzzleView::cellSize() const
{
    return m_controller->cellSize();
}

double AbstractPuzzleView::puzzleGridLineWidth() const
{
    return m_controller->puzzleGridLineWidth();
}

QRectF AbstractPuzzleView::displayRect(GridPosition square) const
{
    return m_controller->displayRect(square);
}

QRectF AbstractPuzzleView::displayRect(const PuzzleWord &word) const
{
    return m_controller->displayRect(word);
}

QRectF AbstractPuzzleView::displayRect(const QList<GridPosition> &squares) const
{
    return m_controller->displayRect(squares);
}

QRectF AbstractPuzzleView::insetDisplayRect(GridPosition square) const
{
    return m_controller->insetDisplayRect(square);
}

QList<GridPosition> AbstractPuzzleView::gridPositions() const
{
    return m_controller->gridPositions();
}

// MARK: Fonts

QFont AbstractPuzzleView::fontSizedForDevice(QFont font, double pointSize, const QPaintDevice *device)
{
    // Qt sizes points through the device's logical DPI; the grid's points are device-independent pixels.
    const double dpi = device && device->logicalDpiY() > 0 ? double(device->logicalDpiY()) : 72.0;
    // Cancels the scaling that Qt applies later: 24 grid points on a device of 96 DPI become 18
    // font points, which Qt draws 24 pixels high. The lower limit is there because QFont refuses
    // sizes of zero or less, and a view without room can ask for one.
    font.setPointSizeF(std::max(pointSize, 0.01) * 72.0 / dpi);
    return font;
}

QFont AbstractPuzzleView::fontFace() const
{
    // The application's font is looked up at each call, so a view without its own face follows a
    // change of it at the next painting.
    return m_fontFace ? *m_fontFace : QApplication::font();
}

void AbstractPuzzleView::setFontFace(std::optional<QFont> face)
{
    // Affects the face alone: letterFont() and clueNumberFont() put their own sizes on it, so the
    // size stored in the given font has no effect there.
    m_fontFace = std::move(face);
    setNeedsDisplay();
}

QFont AbstractPuzzleView::letterFont() const
{
    return fontSizedForDevice(fontFace(), letterFontPointSize(), this);
}

double AbstractPuzzleView::letterFontPointSize() const
{
    return m_controller->fontPointSize();
}

void AbstractPuzzleView::setLetterFontPointSize(double pointSize)
{
    m_controller->setFontPointSize(pointSize);
}

void AbstractPuzzleView::adjustFontSizeForCurrentCellSize()
{
    m_controller->adjustFontSizeForCurrentCellSize();
}

QFont AbstractPuzzleView::clueNumberFont() const
{
    // Derived from the letter size, so the numbers follow each refit: letters of 20 points give
    // numbers of 10.
    QFont font = fontSizedForDevice(fontFace(), letterFontPointSize() / 2, this);
    font.setBold(true);
    return font;
}

// MARK: Colours and switches

void AbstractPuzzleView::setHighlightColor(const platform::Color &color)
{
    m_highlightColor = color;
    // The highlight lies on the active word, so repainting that word's rectangle is enough, and
    // without an active word there is nothing to repaint.
    if (const auto &word = activeWord())
        setNeedsDisplayInRect(displayRect(*word));
}

void AbstractPuzzleView::setPuzzleGridFillColor(const platform::Color &color)
{
    m_puzzleGridFillColor = color;
    setNeedsDisplay();
}

void AbstractPuzzleView::setPuzzleGridStructureColor(const platform::Color &color)
{
    // The fill colour was copied from this one at construction and does not follow it afterwards;
    // recolouring the whole grid takes both setters. The default letter colour in the light
    // appearance does follow.
    m_puzzleGridStructureColor = color;
    setNeedsDisplay();
}

void AbstractPuzzleView::setPuzzleGridBackgroundColor(const platform::Color &color)
{
    m_puzzleGridBackgroundColor = color;
    setNeedsDisplay();
}

void AbstractPuzzleView::setDrawsClueNumbers(bool draws)
{
    m_drawsClueNumbers = draws;
    setNeedsDisplay();
}

void AbstractPuzzleView::setDrawsSolutionLetters(bool draws)
{
    m_drawsSolutionLetters = draws;
    setNeedsDisplay();
}

void AbstractPuzzleView::setShownAnswers(ShownAnswers answers)
{
    m_shownAnswers = answers;
    setNeedsDisplay();
}

bool AbstractPuzzleView::highlightsFocusedWord() const
{
    return m_controller->highlightsFocusedWord();
}

void AbstractPuzzleView::setHighlightsFocusedWord(bool highlights)
{
    m_controller->setHighlightsFocusedWord(highlights);
}

void AbstractPuzzleView::setIncorrectCellFillColor(const std::optional<platform::Color> &color)
{
    m_incorrectCellFillColor = color;
    // The settled colour is worked out here once, with half the saturation: 0.8 becomes 0.4. Both
    // colours are set or cleared together, so one is not left over from an earlier choice.
    if (color)
        m_settledIncorrectCellFillColor = ktColorByChangingComponents(*color, std::nullopt, color->saturationComponent() * 0.5, std::nullopt, std::nullopt);
    else
        m_settledIncorrectCellFillColor.reset();
}

platform::Color AbstractPuzzleView::defaultPuzzleTextColor() const
{
    // The dark appearance needs a colour of its own, since the default structure colour is black
    // there and letters in it would vanish on the dark background.
    return platform::Color::dynamic(m_puzzleGridStructureColor, platform::Color::system(platform::Color::SystemColor::Label));
}

platform::Color AbstractPuzzleView::colorForHighlightedPuzzleText() const
{
    return platform::Color::dynamic(
        platform::Color::system(platform::Color::SystemColor::TextBackground), platform::Color::system(platform::Color::SystemColor::Label));
}

platform::Color AbstractPuzzleView::colorForPuzzleAnswer(GridPosition square) const
{
    const std::shared_ptr<CrosswordPuzzle> &shown = puzzle();
    if (shown && VantrelPreferences::sharedInstance().cellState() == 1) {
        const PuzzleCellState status = shown->cellStatus(square);
        // Stays empty for a status without a colour of its own, which then gets the default text
        // colour, just as when cellState() is not 1 or no puzzle is shown.
        std::optional<QColor> color;
        if (status == PuzzleCellState::markedRevealed)
            color = VantrelPreferences::sharedInstance().revealedColor();
        else if (status == PuzzleCellState::markedIncorrect)
            color = VantrelPreferences::sharedInstance().incorrectColor();
        else if (status == PuzzleCellState::markedCorrected)
            color = VantrelPreferences::sharedInstance().correctedColor();
        if (color)
            return platform::Color::fromQColor(*color);
    }
    return defaultPuzzleTextColor();
}

// MARK: Drawing

void AbstractPuzzleView::drawGrid(QPainter &painter, const QRectF &dirtyRect) const
{
    // A named object, so that it lasts until the drawing is done; a temporary would end with its
    // own statement, before the renderer asks for the dynamic colours.
    const platform::DrawingAppearanceScope appearance(this);
    PuzzleGridRenderer(*this, painter).draw(dirtyRect);
}

void AbstractPuzzleView::drawDirectClueNumberString(QPainter &painter, const QString &digits) const
{
    PuzzleGridRenderer(*this, painter).drawDirectClueNumberString(digits);
}

void AbstractPuzzleView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The dirty rectangle lets the renderer limit its work to what has to be repainted, such as
    // the one word after a new highlight colour.
    drawGrid(painter, event->rect());
}

// MARK: Events

void AbstractPuzzleView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->size() == event->oldSize())
        return;
    // Skipped while the constructor is still at work; it makes the first fit itself at its end.
    // The refit comes before the update of the answer input below, which reads the letter font.
    if (m_finishedInitialization)
        m_controller->refitFontIfCellSizeChanged();
    // Dropped before the notification, because a client that reacts to it may ask for the children
    // at once and would be given those of the old size.
    dropAccessibilityChildrenCache();
    sendAccessibilityLayoutChangedNotification();
    updateSpecialAnswerUIAsNeeded();
}

void AbstractPuzzleView::keyPressEvent(QKeyEvent *event)
{
    if (editingMode() == PuzzleViewEditingMode::viewing) {
        // An ignored event travels on to the parent widget, so a read-only grid does not swallow
        // its window's keys. In the other modes the event is accepted whatever the controller
        // makes of the key.
        event->ignore();
        return;
    }
    m_controller->keyDown(platform::KeyEvent::fromQKeyEvent(*event));
    event->accept();
}

// When this returns false, QWidget delivers the Tab key to keyPressEvent(), which hands it to the
// controller. With true the key would count as used and not arrive there.
bool AbstractPuzzleView::focusNextPrevChild(bool next)
{
    // Tab and Shift-Tab move between words inside the grid; in viewing mode they move the focus on as usual.
    if (editingMode() != PuzzleViewEditingMode::viewing)
        return false;
    return QWidget::focusNextPrevChild(next);
}

void AbstractPuzzleView::registerCommands()
{
    // Evaluated each time a command's state is asked for, not at registration, so the commands
    // follow later changes of mode and puzzle.
    const auto changesPuzzle = [this](const platform::UserInterfaceItem &) { return editingMode() != PuzzleViewEditingMode::viewing && puzzle() != nullptr; };
    const auto add = [&](const QString &action, std::function<void()> command) {
        setActionHandler(
            action, [command = std::move(command)](QObject *) { command(); }, changesPuzzle);
    };
    // The handlers keep this bare pointer, which works because the controller is created once,
    // before the commands are registered, and lives until the destructor. Replacing m_controller
    // later would leave them pointing at a deleted object.
    PuzzleGridController *controller = m_controller.get();
    add(u"checkCurrentLetter:"_s, [controller] { controller->checkCurrentLetter(); });
    add(u"checkCurrentWord:"_s, [controller] { controller->checkCurrentWord(); });
    add(u"checkEntirePuzzle:"_s, [controller] { controller->checkEntirePuzzle(); });
    add(u"revealCurrentLetter:"_s, [controller] { controller->revealCurrentLetter(); });
    add(u"revealCurrentWord:"_s, [controller] { controller->revealCurrentWord(); });
    add(u"revealEntirePuzzle:"_s, [controller] { controller->revealEntirePuzzle(); });
    add(u"revealIncorrectLetters:"_s, [controller] { controller->revealIncorrectLetters(); });
    add(u"clear:"_s, [controller] { controller->clear(); });
    add(u"changeOrientationBasedOnUserAction:"_s, [controller] { controller->changeOrientationBasedOnUserAction(); });
    add(u"beginSpecialAnswerEntry:"_s, [this] { beginSpecialAnswerEntry(); });
    add(u"endSpecialAnswerEntry:"_s, [this] { endSpecialAnswerEntry(); });
    add(u"togglePuzzleFocusDirection:"_s, [this] { togglePuzzleFocusDirection(); });
    // Moving between words changes nothing in the puzzle.
    setActionHandler(u"changeFocusToNextWord:"_s, [this](QObject *) { changeFocusToNextWord(); });
    setActionHandler(u"changeFocusToPreviousWord:"_s, [this](QObject *) { changeFocusToPreviousWord(); });
}

// MARK: PuzzleGridHost

QSizeF AbstractPuzzleView::viewSize() const
{
    return QSizeF(size());
}

double AbstractPuzzleView::backingScale() const
{
    // The override wins, so that a view can be laid out for a device with other dots than its own
    // screen; std::nullopt returns to the widget's ratio.
    return m_backingScaleOverride ? *m_backingScaleOverride : devicePixelRatioF();
}

void AbstractPuzzleView::setBackingScaleOverride(std::optional<double> scale)
{
    m_backingScaleOverride = scale;
    // The scale is an input of the layout just as the view's size is, so the font is checked
    // against the cells before the repaint.
    m_controller->refitFontIfCellSizeChanged();
    setNeedsDisplay();
}

void AbstractPuzzleView::setNeedsDisplayInRect(const QRectF &rect)
{
    // Rounds outwards, so that partly covered pixels are repainted too: a span from 10.4 to 50.2
    // becomes 10 to 51.
    update(rect.toAlignedRect());
}

void AbstractPuzzleView::setNeedsDisplay()
{
    update();
}

void AbstractPuzzleView::beep()
{
    QApplication::beep();
}

bool AbstractPuzzleView::hasWindow() const
{
    // A view inside a window, or a window of its own on screen; a view made only to render into an image has none.
    return parentWidget() != nullptr || isVisible();
}

void AbstractPuzzleView::presentAnswersUnavailableAlert(const QString &title, const QString &message)
{
    m_alertPresenter->presentAlert(window(), title, message);
}

void AbstractPuzzleView::makeWindowKeyAndOrderFront()
{
    QWidget *top = window();
    top->raise();
    top->activateWindow();
    // In a window that is not active yet, Qt remembers this widget and gives it the focus once the
    // activation arrives.
    setFocus(Qt::OtherFocusReason);
}

// MARK: Multi-letter entry

void AbstractPuzzleView::setSpecialAnswerInput(std::unique_ptr<SpecialAnswerInput> input)
{
    // Ends a running entry while the old input still exists. After the exchange the dismissal
    // would go to the new input, which presents nothing.
    endSpecialAnswerEntry();
    m_specialAnswerInput = input ? std::move(input) : std::make_unique<FloatingLineEditInput>();
}

void AbstractPuzzleView::setAlertPresenter(std::shared_ptr<PuzzleAlertPresenter> presenter)
{
    // A null presenter restores the default one, so presentAnswersUnavailableAlert() can use the
    // member without a test.
    m_alertPresenter = presenter ? std::move(presenter) : std::make_shared<KitAlertPresenter>();
}

bool AbstractPuzzleView::isPresentingSpecialAnswerInputView() const
{
    return m_controller->isPresentingSpecialAnswerInputView();
}

void AbstractPuzzleView::beginSpecialAnswerEntry()
{
    m_controller->beginSpecialAnswerEntry();
}

void AbstractPuzzleView::endSpecialAnswerEntry()
{
    m_controller->endSpecialAnswerEntry();
}

// The field's frame in global coordinates, which is why a view without a window gets an empty one.
QRectF AbstractPuzzleView::specialAnswerInputFrame(GridPosition square) const
{
    if (!hasWindow())
        return QRectF();
    const QRectF cell = displayRect(square);
    const double scale = backingScale() > 0 ? backingScale() : 1.0;
    // One device pixel keeps small squares' grid lines visible; larger squares and sharper screens take two.
    const double devicePixels = scale < 2 && cell.width() < 30 ? 1.0 : 2.0;
    // In points: a square 24 wide gets 1 at scale 1 and also at scale 2 (two pixels of half a
    // point), while one 40 wide gets 2 at scale 1.
    const double inset = devicePixels / scale;
    const QPointF origin = mapToGlobal(cell.topLeft());
    // The size shrinks by one inset, not two, so the right and bottom edges stay on those of the
    // square: 24 wide with an inset of 1 gives 23.
    return QRectF(origin.x() + inset, origin.y() + inset, cell.width() - inset, cell.height() - inset);
}

double AbstractPuzzleView::specialAnswerTextBaselineOffset(GridPosition square, const QRectF &frame) const
{
    if (!hasWindow())
        return 0;
    const QRectF letter = insetDisplayRect(square);
    const double capital = QFontMetricsF(letterFont(), this).tightBoundingRect(u"A"_s).height();
    // Centres a capital letter in the inset square and then lowers it by a seventh of the height.
    // With a height of 28 and a capital of 14 the baseline lies 4 + 21 = 25 below the top, and the
    // letter covers 11 to 25.
    const QPointF baseline(letter.left(), letter.top() + letter.height() / 7 + (capital + letter.height()) / 2);
    // The baseline goes to global coordinates to match the frame. As y grows downward, the result
    // is the baseline's height above the frame's bottom edge.
    return frame.bottom() - mapToGlobal(baseline).y();
}

void AbstractPuzzleView::presentSpecialAnswerInput(GridPosition square, const QString &initialValue)
{
    const QRectF frame = specialAnswerInputFrame(square);
    m_specialAnswerInput->setTextBaselineOffset(specialAnswerTextBaselineOffset(square, frame));
    // The input keeps the handler and may call it after the view is gone; the guarded pointer is
    // null by then and the handler does nothing.
    QPointer<AbstractPuzzleView> view(this);
    m_specialAnswerInput->presentInputView(frame, letterFont(), initialValue, window(), [view](const QString &text) {
        if (!view)
            return;
        // A click elsewhere in the grid ends the entry as it takes the focus from the field, before the grid
        // sees the click: the square selected until then is kept for that click, until this turn of the
        // event loop is over.
        view->m_selectionBeforeSpecialAnswerEnded = view->selectedSquare();
        // With the view as its context, the delayed call is dropped if the view is destroyed
        // first.
        QTimer::singleShot(0, view, [view] { view->m_selectionBeforeSpecialAnswerEnded.reset(); });
        // Comes after the selection was saved, because the controller may move it while it takes
        // the text.
        view->m_controller->specialAnswerInputDidEnd(text);
    });
}

void AbstractPuzzleView::dismissSpecialAnswerInput()
{
    // When the input is not on screen there is no dismissal that could report an end, so the
    // controller is told directly, with empty text. Otherwise it would go on waiting for an
    // answer.
    if (m_specialAnswerInput->isBeingPresented())
        m_specialAnswerInput->dismissInputView();
    else
        m_controller->specialAnswerInputDidEnd(QString());
}

void AbstractPuzzleView::suspendSpecialAnswerEntry()
{
    // Suspending does not end the entry: the controller is not told, and
    // resumeSpecialAnswerEntry() lifts the suspension again. Without an entry both calls do
    // nothing.
    if (isPresentingSpecialAnswerInputView())
        m_specialAnswerInput->setSuspended(true);
}

void AbstractPuzzleView::resumeSpecialAnswerEntry()
{
    if (isPresentingSpecialAnswerInputView())
        m_specialAnswerInput->setSuspended(false);
}

// Brings an open field back over its square after a resize. The frame comes first, as the baseline
// offset is measured from its bottom edge, and the font is read again because the refit may have
// changed it.
void AbstractPuzzleView::updateSpecialAnswerUIAsNeeded()
{
    if (!isPresentingSpecialAnswerInputView())
        return;
    const GridPosition square = selectedSquare();
    const QRectF frame = specialAnswerInputFrame(square);
    m_specialAnswerInput->setTextBaselineOffset(specialAnswerTextBaselineOffset(square, frame));
    m_specialAnswerInput->setPresentationFrame(frame);
    m_specialAnswerInput->setFont(letterFont());
}

// MARK: Overlay pictures

std::shared_ptr<KTImage> AbstractPuzzleView::currentOverlayImage() const
{
    const std::shared_ptr<CrosswordPuzzle> &shown = puzzle();
    // A solved puzzle without a picture of its own for that state goes on showing the starting
    // one; the result is null if that is missing too.
    if (m_solvedOverlayImage && shown && shown->isCompleteAndCorrect())
        return m_solvedOverlayImage;
    return m_startingOverlayImage;
}

QRectF AbstractPuzzleView::overlayImageClipRect() const
{
    const double lineWidth = puzzleGridLineWidth();
    const QRectF bounds = rect();
    // Leaves out the grid's outer line on each side: a view 400 wide with lines of 1 gives 398.
    return QRectF(bounds.left() + lineWidth, bounds.top() + lineWidth, bounds.width() - 2 * lineWidth, bounds.height() - 2 * lineWidth);
}

QRectF AbstractPuzzleView::overlayImageRect() const
{
    const double dx = width() * nytAdjustmentFactor;
    const double dy = height() * nytAdjustmentFactor;
    // Each edge moves by a share of the view's full width or height, so the picture's rectangle
    // differs from the clip rectangle, and drawing needs both to keep the picture off the outer
    // line.
    return overlayImageClipRect().adjusted(-dx, -dy, dx, dy);
}

// Brings the overlay up to date with the puzzle in three steps: decode if the bytes changed, start
// or stop the animation, and repaint if another picture is now current. Repeated calls without a
// change do no extra work.
void AbstractPuzzleView::updateOverlayImages()
{
    const std::shared_ptr<CrosswordPuzzle> &shown = puzzle();
    if (!shown)
        return;
    // Pictures are decoded only when their bytes change, never while painting.
    std::map<int, QByteArray> bytes;
    if (const auto &data = shown->overlayImageData()) {
        for (const auto &[type, imageData] : *data)
            bytes[int(type)] = imageData;
    }
    // The optional tells "not decoded yet" from "no pictures": the first call gets past this test
    // even with an empty map. The kept copy costs little, since QByteArray shares its data.
    if (!m_decodedOverlayBytes || *m_decodedOverlayBytes != bytes) {
        m_decodedOverlayBytes = bytes;
        const auto decode = [this, &bytes](CrosswordPuzzle::OverlayImageType type) -> std::shared_ptr<KTImage> {
            const auto found = bytes.find(int(type));
            if (found == bytes.end())
                return nullptr;
            ++m_overlayImageDecodeCount;
            return KTImage::fromData(found->second);
        };
        m_startingOverlayImage = decode(CrosswordPuzzle::OverlayImageType::onStart);
        m_solvedOverlayImage = decode(CrosswordPuzzle::OverlayImageType::onSolve);
    }

    const std::shared_ptr<KTImage> current = currentOverlayImage();
    // The flag keeps a second call from starting a second timer. A picture that gives no delay for
    // its current frame is left standing still.
    if (!m_isAnimatingOverlayImage && current && current->isAnimatable()) {
        if (const std::optional<double> delay = current->nextImageDelay(m_currentOverlayImageFrame, m_currentOverlayImageLoopCount)) {
            m_isAnimatingOverlayImage = true;
            QPointer<AbstractPuzzleView> view(this);
            // One repeating timer serves the whole animation; overlayImageTimerFired() moves its
            // next firing to suit each frame's own delay, so the interval given here counts for
            // the first frame.
            m_overlayImageAnimationTimer = platform::Timer::scheduledTimer(*delay, true, [view](platform::Timer &timer) {
                if (view)
                    view->overlayImageTimerFired(timer);
                else
                    timer.invalidate();
            });
        }
    }
    // Covers a change to a still picture or to none while the old animation runs, for example when
    // the puzzle is solved.
    if (m_isAnimatingOverlayImage && (!current || !current->isAnimatable()))
        stopOverlayAnimation();
    // Compares the objects, not their contents, so a picture that was decoded again counts as new
    // and is repainted.
    if (current != m_shownOverlayImage) {
        m_shownOverlayImage = current;
        setNeedsDisplay();
    }
}

void AbstractPuzzleView::overlayImageTimerFired(platform::Timer &timer)
{
    // Looked up at each firing, because the puzzle may have been solved since the last one and
    // another picture may be current.
    const std::shared_ptr<KTImage> current = currentOverlayImage();
    if (current) {
        if (const std::optional<int> next = current->nextImageIndex(m_currentOverlayImageFrame, m_currentOverlayImageLoopCount)) {
            // A return to the first frame completes one pass, so a picture with a loop count ends after that many.
            if (*next <= m_currentOverlayImageFrame)
                ++m_currentOverlayImageLoopCount;
            // Set before the delay is asked for, so that the delay is that of the frame now shown.
            // In a picture of four frames, the step from 3 to 0 has already raised the loop count
            // by then.
            m_currentOverlayImageFrame = *next;
            setNeedsDisplay();
            // Each frame stays for its own delay; a frame without one ends the animation there.
            if (const std::optional<double> delay = current->nextImageDelay(m_currentOverlayImageFrame, m_currentOverlayImageLoopCount)) {
                // Counted from now and not from the planned time, so a late firing delays the
                // frames after it instead of rushing them.
                timer.setFireDate(platform::Clock::current()->now().addingSeconds(*delay));
                return;
            }
        }
    }
    // Reached with no picture, no next frame or no delay. The frame number stays, so the animation
    // rests on its last picture, whereas stopOverlayAnimation() goes back to the first.
    m_isAnimatingOverlayImage = false;
    // Invalidated before the member lets go, because the reference may be to the very timer that
    // the member owns.
    timer.invalidate();
    m_overlayImageAnimationTimer.reset();
}

void AbstractPuzzleView::stopOverlayAnimation()
{
    // The timer can be missing here, since the animation may have ended by itself or not have
    // begun.
    if (m_overlayImageAnimationTimer)
        m_overlayImageAnimationTimer->invalidate();
    m_overlayImageAnimationTimer.reset();
    m_isAnimatingOverlayImage = false;
    // The next picture may have fewer frames, so an index left from the old one could lie beyond
    // its end.
    m_currentOverlayImageFrame = 0;
}
