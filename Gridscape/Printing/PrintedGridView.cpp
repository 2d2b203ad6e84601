/*
 * Paints a puzzle's grid through a shared renderer, in a frame with fractional coordinates
 * although the widget itself sits on whole points. The setters store state for the next paint,
 * which passes the puzzle, the frame and the options to the renderer.
 */
#include "PrintedGridView.h"

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <QPainter>

#include <cmath>

PrintedGridView::PrintedGridView(std::shared_ptr<const PrintedGridRenderer> renderer, QWidget *parent)
    : QWidget(parent)
    , m_renderer(renderer ? std::move(renderer) : std::make_shared<GridViewPrintedGridRenderer>())
{
    setAttribute(Qt::WA_NoSystemBackground);
}

PrintedGridView::~PrintedGridView() = default;

void PrintedGridView::setPuzzle(std::shared_ptr<CrosswordPuzzle> puzzle)
{
    m_puzzle = std::move(puzzle);
    update();
}

void PrintedGridView::setOptions(const PrintedGridRenderer::Options &options)
{
    m_options = options;
    update();
}

void PrintedGridView::setExactFrame(const QRectF &frame)
{
    m_exactFrame = frame;
    // The smallest whole-point rectangle around the frame. QRect counts its bottom-right point as
    // inside, hence the - 1: a frame from 10.4 to 50.2 gives left 10, right 50 and width 41.
    setGeometry(QRect(
        QPoint(int(std::floor(frame.left())), int(std::floor(frame.top()))), QPoint(int(std::ceil(frame.right())) - 1, int(std::ceil(frame.bottom())) - 1)));
}

void PrintedGridView::drawGrid(QPainter &painter, QPointF origin) const
{
    if (m_puzzle)
        m_renderer->draw(painter, m_puzzle, QRectF(origin, m_exactFrame.size()), m_options);
}

void PrintedGridView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Gives back the fraction the geometry lost by rounding down: 0.4 for a frame starting at
    // 10.4.
    drawGrid(painter, m_exactFrame.topLeft() - QPointF(geometry().topLeft()));
}
