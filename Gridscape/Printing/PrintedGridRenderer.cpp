#include "PrintedGridRenderer.h"

#include <Gridscape/View/AbstractPuzzleView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

PrintedGridRenderer::~PrintedGridRenderer() = default;

/**
 * A grid view that is never shown: its size is exact (a widget's own is whole points) and its backing scale
 * the one its lines and squares align to.
 */
class PrintedPuzzleView final : public AbstractPuzzleView
{
public:
    PrintedPuzzleView()
    {
        // Paper is light whatever the desktop's appearance.
        platform::Appearance::setAppearance(this, platform::Appearance::named(platform::Appearance::Name::Light));
        setHighlightsFocusedWord(false);
    }

    /** Without \a lineWidth the lines are the grid view's own. */
    void setExactSize(QSizeF size, double scale, std::optional<double> lineWidth = std::nullopt)
    {
        m_exactSize = size;
        m_scale = scale;
        m_lineWidth = lineWidth;
        controller().refitFontIfCellSizeChanged();
    }

    QSizeF viewSize() const override { return m_exactSize; }
    double backingScale() const override { return m_scale; }
    double puzzleGridLineWidthForCellMagnitude(double cellMagnitude) const override
    {
        return m_lineWidth ? *m_lineWidth : AbstractPuzzleView::puzzleGridLineWidthForCellMagnitude(cellMagnitude);
    }
    // Nothing is on screen to redraw.
    void setNeedsDisplayInRect(const QRectF &) override { }
    void setNeedsDisplay() override { }

private:
    QSizeF m_exactSize;
    double m_scale = 2;
    std::optional<double> m_lineWidth;
};

namespace
{
// The printed grid's lines, in points.
constexpr double PrintedLineWidth = 1;
// On a device's own pixels the squares keep their width to a sixteenth of a pixel: exact enough for the grid to fill
// its frame, and every edge, a whole number of sixteenths, falls on a pixel as the edge one line further does, so
// every line covers the same whole pixels.
constexpr double DevicePixelSubdivision = 16;
// Keeps every edge a thirty-second of a pixel off a pixel's centre, where rounding errors could tip it either way.
constexpr double EdgeBias = 1.0 / 32;
} // namespace

GridViewPrintedGridRenderer::GridViewPrintedGridRenderer(LineAlignment alignment)
    : m_alignment(alignment)
{
}

GridViewPrintedGridRenderer::~GridViewPrintedGridRenderer() = default;

PrintedPuzzleView &GridViewPrintedGridRenderer::preparedView(
    const std::shared_ptr<CrosswordPuzzle> &puzzle, const Options &options, QSizeF size, double scale, std::optional<double> lineWidth) const
{
    if (!m_view)
        m_view = std::make_unique<PrintedPuzzleView>();
    PrintedPuzzleView &view = *m_view;
    view.setExactSize(size, scale, lineWidth);
    view.setFontFace(options.font);
    view.setDrawsClueNumbers(options.drawsClueNumbers);
    view.setDrawsSolutionLetters(options.letters != PrintedGridLetters::none);
    view.setShownAnswers(
        options.letters == PrintedGridLetters::solution ? AbstractPuzzleView::ShownAnswers::solution : AbstractPuzzleView::ShownAnswers::userEntries);
    // The marks of checks and reveals belong to the solver's entries, not to a printed key.
    view.setShowsCellStatusSymbols(options.letters == PrintedGridLetters::user);
    view.setPuzzleGridStructureColor(platform::Color::fromQColor(options.structureColor));
    view.setPuzzleGridFillColor(platform::Color::fromQColor(options.fillColor));
    view.setPuzzleGridBackgroundColor(platform::Color::fromQColor(options.backgroundColor));
    if (view.puzzle() != puzzle)
        view.setPuzzle(puzzle);
    view.controller().refitFontIfCellSizeChanged();
    return view;
}

void GridViewPrintedGridRenderer::draw(QPainter &painter, const std::shared_ptr<CrosswordPuzzle> &puzzle, const QRectF &frame, const Options &options) const
{
    if (!puzzle || !(frame.width() > 0) || !(frame.height() > 0))
        return;
    const QTransform &device = painter.deviceTransform();
    if (m_alignment == LineAlignment::devicePixels && device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0
        && std::isfinite(device.m11()) && std::isfinite(device.m22())) {
        drawOnDevicePixels(painter, puzzle, frame, options);
        return;
    }
    // At least two dots per point: one-point lines whatever the square size, as on a fine screen; a printer's
    // finer dots align the squares to those dots.
    const double dotsPerPoint = std::hypot(device.m11(), device.m12());
    PrintedPuzzleView &view = preparedView(puzzle, options, frame.size(), std::max(2.0, std::isfinite(dotsPerPoint) ? dotsPerPoint : 2.0));
    painter.save();
    painter.translate(frame.topLeft());
    view.drawGrid(painter, QRectF(QPointF(0, 0), frame.size()));
    painter.restore();
}

void GridViewPrintedGridRenderer::drawOnDevicePixels(
    QPainter &painter, const std::shared_ptr<CrosswordPuzzle> &puzzle, const QRectF &frame, const Options &options) const
{
    const QTransform toDevice = painter.deviceTransform();
    // One scale for both axes keeps the squares square.
    const double dotsPerPoint = std::min(toDevice.m11(), toDevice.m22());
    const double line = std::max(1.0, std::round(dotsPerPoint * PrintedLineWidth));
    // The whole pixels inside the frame hold the grid and, round it, the border's second line.
    const QRectF pixels = toDevice.mapRect(frame);
    const QRectF inside(QPointF(std::ceil(pixels.left()), std::ceil(pixels.top())), QPointF(std::floor(pixels.right()), std::floor(pixels.bottom())));
    const QRectF grid = inside.adjusted(line, line, -line, -line);
    if (!(grid.width() > 0) || !(grid.height() > 0))
        return;
    // Still in points, so that letters, numbers and marks keep their places in the squares as on paper.
    PrintedPuzzleView &view = preparedView(puzzle, options, grid.size() / dotsPerPoint, DevicePixelSubdivision * dotsPerPoint, line / dotsPerPoint);

    painter.save();
    // From the grid's corner to the device's pixels, whatever the painter's own transform (a widget's painter is
    // offset to the widget).
    const QTransform pointsToPixels
        = QTransform::fromScale(dotsPerPoint, dotsPerPoint) * QTransform::fromTranslate(grid.left() + EdgeBias, grid.top() + EdgeBias);
    painter.setWorldTransform(pointsToPixels * toDevice.inverted() * painter.worldTransform());
    view.drawGrid(painter, QRectF(QPointF(0, 0), view.viewSize()));
    if (puzzle->gridWidth() > 0 && puzzle->gridHeight() > 0) {
        // The view closes its squares with one line on every side; the border adds one more outside it.
        const double lineWidth = view.puzzleGridLineWidth();
        const QSizeF cell = view.cellSize();
        const double right = double(puzzle->gridWidth()) * cell.width() + lineWidth;
        const double bottom = double(puzzle->gridHeight()) * cell.height() + lineWidth;
        const QColor ink = view.puzzleGridStructureColor().toQColor();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(-lineWidth, -lineWidth, right + 2 * lineWidth, lineWidth), ink);
        painter.fillRect(QRectF(-lineWidth, bottom, right + 2 * lineWidth, lineWidth), ink);
        painter.fillRect(QRectF(-lineWidth, 0, lineWidth, bottom), ink);
        painter.fillRect(QRectF(right, 0, lineWidth, bottom), ink);
    }
    painter.restore();
}
