/*
 * Turns the pages of a layout into output: one part answers a caller that asks page by page, the
 * other draws all pages into a paged device, a PDF file being one such device. Both rest on a
 * finished layout, which knowsPageRange() makes and rectForPage() makes again only for page 1, so
 * pages have to be asked for from the first onwards.
 */
#include "MacPrintingView.h"

#include "PrintedGridView.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

MacPrintingView::MacPrintingView(
    std::shared_ptr<CrosswordPuzzle> puzzle, const PuzzlePrintConfig &printConfig, std::shared_ptr<const PrintedGridRenderer> gridRenderer, QWidget *parent)
    : AbstractPrintingView(std::move(puzzle), printConfig, parent)
    , m_gridRenderer(gridRenderer ? std::move(gridRenderer) : std::make_shared<GridViewPrintedGridRenderer>())
{
}

MacPrintingView::~MacPrintingView() = default;

PrintedGridView *MacPrintingView::createGridView(const QRectF &frame)
{
    auto *grid = new PrintedGridView(m_gridRenderer);
    grid->setExactFrame(frame);
    return grid;
}

int MacPrintingView::knowsPageRange()
{
    layoutView();
    return pageCount();
}

QRectF MacPrintingView::rectForPage(int page)
{
    if (page == 1)
        layoutView();
    if (pageCount() < 2)
        return QRectF(rect());
    const qreal height = printConfig().printableRect.height();
    // Pages are stacked without gaps, so with a height of 700 page 3 starts at 1400.
    return QRectF(0, (page - 1) * height, width(), height);
}

bool MacPrintingView::print(QPagedPaintDevice &device)
{
    const PuzzlePrintConfig &config = printConfig();
    // The margins are whatever the printable rectangle leaves of the paper: 612 wide with a right
    // edge at 576 gives 36. A rectangle reaching beyond the paper gives 0, not a negative margin.
    const QRectF printable = config.printableRect;
    const QMarginsF margins(printable.left(), printable.top(), std::max<qreal>(config.paperSize.width() - printable.right(), 0),
        std::max<qreal>(config.paperSize.height() - printable.bottom(), 0));
    device.setPageLayout(QPageLayout(QPageSize(config.paperSize, QPageSize::Point), QPageLayout::Portrait, margins, QPageLayout::Point));
    // Other devices keep their own resolution, and the scale below makes up for it: 600 dots per
    // inch gives 600 / 72, about 8.33 units per point.
    if (auto *pdf = dynamic_cast<QPdfWriter *>(&device))
        pdf->setResolution(72);
    const int pages = knowsPageRange();
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The painter's origin is the printable area's corner; one unit is one point at 72 dots per inch.
    const qreal scale = device.logicalDpiX() > 0 ? device.logicalDpiX() / 72.0 : 1;
    for (int page = 1; page <= pages; ++page) {
        // Beginning to paint already opens the first page, so a new one is asked for only between
        // pages; otherwise the output would start with a blank page.
        if (page > 1 && !device.newPage())
            return false;
        // Without the save and restore the scale would multiply from page to page.
        painter.save();
        painter.scale(scale, scale);
        drawPage(painter, page);
        painter.restore();
    }
    return painter.end();
}

bool MacPrintingView::writePDF(const QString &path)
{
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Vantrel"));
    return print(writer);
}
