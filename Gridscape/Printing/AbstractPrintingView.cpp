/*
 * Lays a puzzle out for print as one tall widget with the pages stacked from top to bottom, and
 * paints single pages from that layout. layoutView() throws away the previous result, builds the
 * clue text and adds pages until the clues fit, a page takes no more text or the page limit is
 * reached. The first page holds the grid and searches for sizes that fit; later pages continue the
 * clue columns. The pages share one clue layout, so text left over from one page flows on in the
 * next. drawPage() reads the stored frames, so layoutView() has to run before it.
 */
#include "AbstractPrintingView.h"

#include "PrintedClueFlow.h"
#include "PrintedClueText.h"
#include "PrintedGridView.h"
#include "PrintedPageGeometry.h"
#include "PrintingMarginsView.h"

#include <Gridscape/GridscapeBundle.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <Platform/UI/Fonts/FontManager.h>
#include <Platform/UI/Text/TextContainerView.h>
#include <Platform/UI/Text/TextLayoutManager.h>
#include <Platform/UI/Text/TextStorage.h>
#include <Platform/UI/Views/BackingAlignment.h>

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{
// A fit search never needs more: the cell shrinks by whole points and the text by quarter points.
constexpr int MaximumFittingSteps = 4000;
// The smallest clue size the one-page fitting goes down to.
constexpr qreal SmallestFittedClueSize = 2;

// An opaque grey in which level 0 is black and 1 is white, so a larger ink value prints lighter.
QColor ink(qreal level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1);
}

// The smallest whole-pixel rectangle around the frame. QRect's corner points are inclusive, hence
// the −1: a frame from x = 10.2 to 20.5 covers pixels 10 to 20, a width of 11.
QRect enclosingRect(const QRectF &frame)
{
    return QRect(
        QPoint(int(std::floor(frame.left())), int(std::floor(frame.top()))), QPoint(int(std::ceil(frame.right())) - 1, int(std::ceil(frame.bottom())) - 1));
}
} // namespace

AbstractPrintingView::AbstractPrintingView(std::shared_ptr<CrosswordPuzzle> puzzle, const PuzzlePrintConfig &printConfig, QWidget *parent)
    : QWidget(parent)
    , m_puzzle(std::move(puzzle))
    , m_printConfig(printConfig)
    , m_downCluesHeadingString(GridscapeLocalizedString(u"DOWN\r"_s))
    , m_acrossCluesHeadingString(GridscapeLocalizedString(u"ACROSS\r"_s))
{
    // The layout code dereferences the puzzle without further checks, so a caller must pass one.
    Q_ASSERT(m_puzzle);
}

AbstractPrintingView::~AbstractPrintingView() = default;

QFont AbstractPrintingView::defaultPrintingFont(qreal pointSize)
{
    // The font configuration substitutes a metric-compatible face where Helvetica itself is missing.
    QFont font(u"Helvetica"_s);
    font.setPointSizeF(pointSize);
    return font;
}

// Gives the configured size, not the one the fit search ends with: that search resizes the fonts
// inside m_clueStorage and leaves the configuration alone. The floor of 1 is there because Qt
// accepts only point sizes above zero.
QFont AbstractPrintingView::clueFont() const
{
    QFont font = m_printConfig.baseFont;
    font.setPointSizeF(std::max<qreal>(m_printConfig.clueFontPointSize(), 1));
    return font;
}

// A view that has been deleted elsewhere appears as null, which keeps the positions in step with
// the column frames.
QList<platform::TextContainerView *> AbstractPrintingView::clueLayoutTextViews() const
{
    QList<platform::TextContainerView *> views;
    for (const QPointer<platform::TextContainerView> &view : m_clueLayoutTextViews)
        views.append(view.data());
    return views;
}

// Pages count from 1. With a printable height of 700, page 3 starts at y = 1400; the left edge is
// 0 on each page.
QRectF AbstractPrintingView::pageRect(int page) const
{
    const QSizeF size = m_printConfig.printableRect.size();
    return QRectF(0, (page - 1) * size.height(), size.width(), size.height());
}

// Gives one piece of text its own layout, container and view. The block is copied into the list
// when complete, and the returned reference is meant for use before the next block is added, since
// growing the list can move its elements.
AbstractPrintingView::TextBlock &AbstractPrintingView::addTextBlock(std::shared_ptr<platform::TextStorage> storage, const QRectF &frame)
{
    TextBlock block;
    block.layout = std::make_shared<platform::TextLayoutManager>(std::move(storage));
    block.container = block.layout->addTextContainer(frame.size());
    block.frame = frame;
    block.view = new platform::TextContainerView(block.layout, block.container, m_marginView);
    block.view->setGeometry(enclosingRect(frame));
    block.view->show();
    m_textBlocks.append(block);
    return m_textBlocks.last();
}

// Returns what remains of the page between header and footer, and records it in m_contentRects.
// With a page from 0 to 700, a header 30 high moves the content top to 50; a footer 12 high sits
// at 678 and moves the content bottom to 658.
QRectF AbstractPrintingView::placeHeaderAndFooter(const QRectF &page)
{
    QRectF content = page;
    const QColor textInk = ink(m_printConfig.inkValueForText);
    if (m_printConfig.contains(PuzzlePrintElement::header)) {
        QTextCharFormat format;
        format.setFont(platform::FontManager::convertFontToHaveTrait(defaultPrintingFont(m_headerFontSize), platform::FontTrait::Bold));
        format.setForeground(textInk);
        auto storage = std::make_shared<platform::TextStorage>(format.font());
        // A header keeps its second line without an author: the zero-width space gives the line a character.
        storage->append(m_puzzle->title() + u'\n' + (m_puzzle->author().isEmpty() ? u"\u200B"_s : m_puzzle->author()), format);
        // The text is laid out in a practically endless height first, because the height it needs
        // is known only once the lines have been broken at the page width. The frame, container
        // and view then shrink to that height.
        TextBlock &block = addTextBlock(storage, QRectF(page.left(), page.top(), page.width(), 1e6));
        const qreal height = block.layout->usedHeight(block.container);
        block.frame.setHeight(height);
        block.layout->setContainerSize(block.container, block.frame.size());
        block.view->setGeometry(enclosingRect(block.frame));
        content.setTop(content.top() + height + 20);
    }
    if (m_printConfig.contains(PuzzlePrintElement::footer)) {
        QTextCharFormat format;
        format.setFont(defaultPrintingFont(m_footerFontSize));
        format.setForeground(textInk);
        auto storage = std::make_shared<platform::TextStorage>(format.font());
        platform::ParagraphStyle style;
        style.firstLineHeadIndent = 0;
        // The credit line ends at the right edge of the page.
        style.tabStops = {{content.width(), platform::TextTabStop::Alignment::Right}};
        storage->append(m_puzzle->copyright().trimmed() + u'\t' + u"Printed with Vantrel\u2122 by Fenwary Software."_s, format, style);
        TextBlock &block = addTextBlock(storage, QRectF(page.left(), page.top(), page.width(), 1e6));
        const qreal height = block.layout->usedHeight(block.container);
        // The final position depends on the measured height, so the footer is first laid out at
        // the page top and moved down here.
        const qreal top = page.bottom() - height - 10;
        block.frame = QRectF(page.left(), top, page.width(), height);
        block.layout->setContainerSize(block.container, block.frame.size());
        block.view->setGeometry(enclosingRect(block.frame));
        content.setBottom(std::min(content.bottom(), top - 20));
    }
    // A tall header and footer on a short page can cross over; an empty area takes the place of a
    // negative height.
    if (content.height() < 0)
        content.setHeight(0);
    m_contentRects.append(content);
    return content;
}

// Replaces the current grid view, so the fit search can call it again with another cell size.
// Returns the frame after alignment to device pixels, which can differ slightly from the computed
// size.
QRectF AbstractPrintingView::placeGrid(const QRectF &content, qreal cellSize)
{
    delete m_gridView;
    const QSizeF size = PrintedPageGeometry::gridSize(m_puzzle->gridWidth(), m_puzzle->gridHeight(), cellSize);
    const QPointF origin = PrintedPageGeometry::gridOrigin(m_printConfig.gridPosition, m_printConfig.contains(PuzzlePrintElement::clues), content, size);
    const QRectF frame = platform::backingAlignedRect(
        this, QRectF(origin, size), platform::AlignMinXNearest | platform::AlignMinYNearest | platform::AlignWidthNearest | platform::AlignHeightNearest);
    PrintedGridView *grid = createGridView(frame);
    Q_ASSERT(grid);
    PrintedGridRenderer::Options options;
    options.font = clueFont();
    options.drawsClueNumbers = !m_printAsDiagramless;
    options.letters = m_printConfig.gridLetters(m_printAsDiagramless);
    // Half the ink level is darker, not lighter: 0.4 for the filled squares gives 0.2 for the
    // structure, and 0 stays black for both.
    options.structureColor = ink(m_printConfig.inkValue * 0.5);
    options.fillColor = ink(m_printConfig.inkValue);
    options.backgroundColor = Qt::transparent;
    grid->setOptions(options);
    grid->setPuzzle(m_puzzle);
    // Qt hides a widget when its parent is set, so show() has to come after this.
    grid->setParent(m_marginView);
    grid->setExactFrame(frame);
    grid->show();
    m_gridView = grid;
    return frame;
}

// Shortens the views and the frames together from the end, as drawPage() uses one index for both.
// The containers in the clue layout stay, and the caller removes them separately.
void AbstractPrintingView::removeClueColumns(int fromIndex)
{
    while (m_clueLayoutTextViews.size() > fromIndex) {
        delete m_clueLayoutTextViews.takeLast().data();
        m_clueColumnFrames.removeLast();
    }
}

// Adds columns behind those already present, so the columns of earlier pages are kept. Returns the
// bottom of the placed text, or 0 when there are no columns or no clue layout.
qreal AbstractPrintingView::flowClues(const QList<QRectF> &columns, const QRectF &gridFrame, const QRectF &content)
{
    if (columns.isEmpty() || !m_clueLayout)
        return 0;
    const PrintedClueFlow::Result result = PrintedClueFlow::flow(*m_clueLayout, columns, gridFrame, content, m_downCluesHeadingString);
    for (int i = 0; i < result.frames.size(); ++i) {
        auto *view = new platform::TextContainerView(m_clueLayout, result.containers[i], m_marginView);
        view->setGeometry(enclosingRect(result.frames[i]));
        view->show();
        m_clueLayoutTextViews.append(view);
        m_clueColumnFrames.append(result.frames[i]);
    }
    return result.textBottom;
}

// Compares over the containers of the pages laid out so far. With 500 characters, 499 placed are
// enough. With no container yet, as after a first page that holds just the grid, the answer is
// false and layoutView() goes on to another page.
bool AbstractPrintingView::cluesFit() const
{
    if (!m_printConfig.contains(PuzzlePrintElement::clues))
        return true;
    if (!m_clueLayout || m_clueLayout->textContainerCount() == 0)
        return false;
    // Every character but possibly the final paragraph end has a place.
    return m_clueLayout->placedCharacterCount() >= m_clueStorage->length() - 1;
}

void AbstractPrintingView::layoutFirstPage(const QRectF &page)
{
    const QRectF content = placeHeaderAndFooter(page);
    const bool printsGrid = m_printConfig.contains(PuzzlePrintElement::grid);
    // When the grid has a page to itself, the first page takes no clues and they start on the
    // second.
    const bool cluesHere = m_printConfig.contains(PuzzlePrintElement::clues) && !(printsGrid && m_printConfig.gridPosition == GridPagePosition::separatePage);
    const GridPagePosition position = printsGrid ? m_printConfig.gridPosition : GridPagePosition::unspecified;
    const qreal configuredSize = m_printConfig.clueFontPointSize();
    // Measured once at the configured size, so the column width does not follow the text as the
    // search makes it smaller.
    const qreal sampleWidth = platform::TextLayoutManager::textWidth(PrintedClueText::columnSample(), clueFont());

    qreal cellSize = PrintedPageGeometry::initialCellSize(
        content, m_puzzle->gridWidth(), m_printConfig.fitSinglePage ? 0.65 : m_printConfig.gridSizePriority, platform::backingScaleFactor(this));
    qreal clueSize = configuredSize;
    // Whose turn it is to shrink while the cell is above 16: true for the text, false for the
    // cell. From cell 20 and text 12 the steps are text 11.75, cell 18, text 11.5, cell 16, and
    // after that text alone.
    bool textDue = true;
    qreal textBottom = 0;
    QRectF gridFrame;

    for (int step = 0; step < MaximumFittingSteps; ++step) {
        bool accepted = true;
        if (printsGrid) {
            gridFrame = placeGrid(content, cellSize);
            // A grid that overflows the content shrinks by 1 until it fits or the cell is down to
            // 16; from there it is kept even if it is still too large. With clues on the page they
            // are flowed in this pass all the same, so text and cell can both shrink in one step.
            if ((gridFrame.width() > content.width() || gridFrame.height() > content.height()) && cellSize > 16) {
                cellSize -= 1;
                accepted = false;
                if (!cluesHere)
                    continue;
            } else if (!cluesHere) {
                break;
            }
        } else if (!cluesHere) {
            break;
        }

        // The columns of the previous try must go first, both containers and views, or the text
        // would be spread over old and new columns together.
        m_clueLayout->removeAllTextContainers();
        removeClueColumns(0);
        const qreal gridWidth = m_gridView ? m_gridView->exactFrame().width() : 0;
        const QList<QRectF> columns
            = PrintedPageGeometry::columnRects(position, content, PrintedPageGeometry::gridArea(gridFrame), gridWidth, sampleWidth, configuredSize);
        textBottom = flowClues(columns, gridFrame, content);

        const int placed = m_clueLayout->placedCharacterCount();
        // Without single-page fitting, left-over text is no reason to shrink anything; it goes on
        // to the continuation pages.
        if (m_clueStorage->length() > 0 && m_printConfig.fitSinglePage && placed < m_clueStorage->length()) {
            if (cellSize <= 16 || textDue) {
                // The room for text grows with the square of the shrinking: text several times more than the page
                // holds even at the smallest size is not flowed again at every quarter point on the way down.
                const qreal shrinking = clueSize / SmallestFittedClueSize;
                // With text at 12 the shrinking is 6, so 100 placed characters count as 100 × 36 ×
                // 4 = 14400. If the text has 20000, the size jumps to 2.25 and the next line makes
                // it 2, the last size tried. With nothing placed there is no ratio to judge by.
                if (placed > 0 && qreal(placed) * shrinking * shrinking * 4 < qreal(m_clueStorage->length()))
                    clueSize = std::min(clueSize, SmallestFittedClueSize + 0.25);
                clueSize -= 0.25;
                // Giving up keeps the columns of the last pass and the font size already applied;
                // layoutView() then carries the rest on to further pages.
                if (clueSize < SmallestFittedClueSize)
                    break;
                m_clueStorage->convertFontsToSize(clueSize);
                textDue = false;
            } else {
                cellSize -= 2;
                textDue = true;
            }
            continue;
        }
        // If the grid was too large in this pass, its smaller cell has not been placed yet, so
        // another pass is needed although the clues already fit.
        if (accepted)
            break;
    }

    if ((position == GridPagePosition::bottomRight || position == GridPagePosition::bottomLeft) && m_gridView && textBottom > 0) {
        // The grid moves up to sit just under the text above it.
        QRectF frame = m_gridView->exactFrame();
        frame.moveTop(textBottom + 10);
        // The text bottom can fall between device pixels, so the moved frame is aligned again. The
        // clue columns are not flowed anew.
        frame = platform::backingAlignedRect(
            this, frame, platform::AlignMinXNearest | platform::AlignMinYNearest | platform::AlignWidthNearest | platform::AlignHeightNearest);
        m_gridView->setExactFrame(frame);
    }
}

// Repeats the header and footer, then fills the remaining area with columns that have no grid to
// avoid. The width of the first page's grid is still passed on for computing the columns.
void AbstractPrintingView::layoutContinuationPage(const QRectF &page)
{
    const QRectF content = placeHeaderAndFooter(page);
    if (!m_clueLayout)
        return;
    const qreal sampleWidth = platform::TextLayoutManager::textWidth(PrintedClueText::columnSample(), clueFont());
    const qreal gridWidth = m_gridView ? m_gridView->exactFrame().width() : 0;
    const QList<QRectF> columns = PrintedPageGeometry::columnRects(
        GridPagePosition::unspecified, content, QRectF(0, 0, 0, 0), gridWidth, sampleWidth, m_printConfig.clueFontPointSize());
    flowClues(columns, QRectF(), content);
}

// Can be called again at any time for a complete rebuild.
void AbstractPrintingView::layoutView()
{
    // Destroys the child views of the text blocks, the grid and the clue columns along with their
    // parent. The lists that refer to them are emptied right after, before anything new is added.
    delete m_marginView.data();
    m_gridView = nullptr;
    m_textBlocks.clear();
    m_clueLayoutTextViews.clear();
    m_clueColumnFrames.clear();
    m_contentRects.clear();
    m_clueStorage.reset();
    m_clueLayout.reset();

    m_marginView = new PrintingMarginsView(this);
    m_marginView->show();
    resize(100, 100);

    if (m_printConfig.contains(PuzzlePrintElement::clues)) {
        PrintedClueText::Style style;
        style.clueFont = clueFont();
        style.defaultFont = clueFont();
        style.inkValueForText = m_printConfig.inkValueForText;
        style.acrossHeading = m_acrossCluesHeadingString;
        // The same heading string goes to the clue flow in flowClues(), so the text and the flow
        // must keep using one member.
        style.downHeading = m_downCluesHeadingString;
        m_clueStorage = PrintedClueText::build(*m_puzzle, style);
        m_clueLayout = std::make_shared<platform::TextLayoutManager>(m_clueStorage);
        m_clueLayout->setKeepsTabsWithNeighbours(true);
    }

    const QSizeF pageSize = m_printConfig.printableRect.size();
    m_pageCount = 0;
    while (true) {
        ++m_pageCount;
        // The product is rounded, not the single page height, so fractions do not add up: three
        // pages of 700.4 give 2102, not 2103.
        resize(int(std::ceil(pageSize.width())), int(std::ceil(pageSize.height() * m_pageCount)));
        m_marginView->setGeometry(rect());
        const QRectF page = pageRect(m_pageCount);
        if (m_pageCount == 1) {
            layoutFirstPage(page);
        } else {
            // Remembered so that a page that turns out to take no clue text can be undone.
            const int blocksBefore = int(m_textBlocks.size());
            const int placedBefore = m_clueLayout ? m_clueLayout->placedCharacterCount() : 0;
            layoutContinuationPage(page);
            if (!m_clueLayout || m_clueLayout->placedCharacterCount() <= placedBefore) {
                // The page took no text (its content area holds no column): more pages cannot help.
                while (m_textBlocks.size() > blocksBefore)
                    delete m_textBlocks.takeLast().view.data();
                m_contentRects.removeLast();
                --m_pageCount;
                break;
            }
        }
        if (cluesFit() || m_pageCount >= MaximumPageCount)
            break;
    }
    // Needed after a page has been taken back, when the widget is still one page too tall.
    resize(int(std::ceil(pageSize.width())), int(std::ceil(pageSize.height() * m_pageCount)));
    m_marginView->setGeometry(rect());
}

// Draws from the exact frames instead of the child widgets, whose geometry is rounded to whole
// pixels. A page number outside the layout draws nothing.
void AbstractPrintingView::drawPage(QPainter &painter, int page) const
{
    if (page < 1 || page > m_pageCount)
        return;
    const QRectF band = pageRect(page);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Set before the translation, so it is the page area in the painter's own coordinates. After
    // the translation by −700 for page 2 of height 700, an item at y = 750 appears at 50, and
    // parts on neighbouring pages are cut off.
    painter.setClipRect(QRectF(QPointF(0, 0), band.size()));
    painter.translate(-band.topLeft());
    if (m_gridView && m_gridView->exactFrame().intersects(band))
        m_gridView->drawGrid(painter, m_gridView->exactFrame().topLeft());
    for (const TextBlock &block : m_textBlocks) {
        if (block.frame.intersects(band))
            block.layout->draw(painter, block.container, block.frame.topLeft());
    }
    for (int i = 0; i < m_clueColumnFrames.size(); ++i) {
        // Null if the view has been deleted in the meantime; its column is then skipped, because
        // the view is what knows the container index.
        const platform::TextContainerView *view = m_clueLayoutTextViews[i];
        if (view && m_clueColumnFrames[i].intersects(band))
            m_clueLayout->draw(painter, view->containerIndex(), m_clueColumnFrames[i].topLeft());
    }
    painter.restore();
}
