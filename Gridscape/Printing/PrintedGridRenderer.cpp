#include "PrintedGridRenderer.h"

#include <Gridscape/View/AbstractPuzzleView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

PrintedGridRenderer::~PrintedGridRenderer() = default;

/**
 * A grid view that is never shown: its size is the printed frame's exact size (a widget's own is whole
 * points) and its backing scale that of the device drawn on, so lines and squares align to the printer's dots.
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

    void setExactSize(QSizeF size, double scale)
    {
        m_exactSize = size;
        m_scale = scale;
        controller().refitFontIfCellSizeChanged();
    }

    QSizeF viewSize() const override { return m_exactSize; }
    double backingScale() const override { return m_scale; }
    // Nothing is on screen to redraw.
    void setNeedsDisplayInRect(const QRectF &) override { }
    void setNeedsDisplay() override { }

private:
    QSizeF m_exactSize;
    double m_scale = 2;
};

GridViewPrintedGridRenderer::GridViewPrintedGridRenderer() = default;

GridViewPrintedGridRenderer::~GridViewPrintedGridRenderer() = default;

void GridViewPrintedGridRenderer::draw(QPainter &painter, const std::shared_ptr<CrosswordPuzzle> &puzzle, const QRectF &frame, const Options &options) const
{
    if (!puzzle || !(frame.width() > 0) || !(frame.height() > 0))
        return;
    if (!m_view)
        m_view = std::make_unique<PrintedPuzzleView>();
    PrintedPuzzleView &view = *m_view;
    // At least two dots per point: one-point lines whatever the square size, as on a fine screen; a printer's
    // finer dots align the squares to those dots.
    const QTransform &device = painter.deviceTransform();
    const double dotsPerPoint = std::hypot(device.m11(), device.m12());
    view.setExactSize(frame.size(), std::max(2.0, std::isfinite(dotsPerPoint) ? dotsPerPoint : 2.0));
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

    painter.save();
    painter.translate(frame.topLeft());
    view.drawGrid(painter, QRectF(QPointF(0, 0), frame.size()));
    painter.restore();
}
