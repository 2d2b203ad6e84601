/*
 * Each call of draw() puts the selection and trail on the view, then compares a snapshot of what
 * the squares show with the snapshot kept from the call before. Where that allows, drawChanged()
 * patches a copy of the previous picture; otherwise drawWhole() paints a new one. Picture and
 * snapshot are replaced together, so the kept pair describes the same frame. The calls therefore
 * build on each other and on the view, which stays as the last frame left it.
 */
#include "ReplayFrameRenderer.h"

#include <Gridscape/View/PuzzleView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>

ReplayFrameRenderer::ReplayFrameRenderer(std::shared_ptr<PuzzleView> view, Redrawing redrawing)
    : m_view(std::move(view))
    , m_redrawing(redrawing)
{
}

std::optional<QImage> ReplayFrameRenderer::draw(const SolvingReplayEngine::Strengths &strengths, std::optional<GridPosition> selectedSquare)
{
    if (selectedSquare)
        m_view->setSelectedSquare(*selectedSquare);
    m_view->setRecentEntryStrengths(strengths);
    // Read after the selection and strengths are set, so the snapshot describes the frame about to
    // be drawn. The equal count asked for below keeps the index into m_previousStates in range.
    std::vector<SquareState> states = squareStates();
    std::optional<QImage> image;
    if (m_redrawing == Redrawing::changedSquares && !m_previous.isNull() && states.size() == m_previousStates.size() && !m_view->currentOverlayImage())
        image = drawChanged(states);
    if (!image) {
        image = drawWhole();
        m_squaresDrawnLast = qsizetype(states.size());
    }
    // A failed drawing clears both the picture and the snapshot, so the next call finds a null
    // m_previous and draws whole instead of patching something that does not match.
    m_previous = image.value_or(QImage());
    m_previousStates = image ? std::move(states) : std::vector<SquareState>();
    return image;
}

std::vector<ReplayFrameRenderer::SquareState> ReplayFrameRenderer::squareStates() const
{
    std::vector<SquareState> states;
    const std::shared_ptr<CrosswordPuzzle> &puzzle = m_view->puzzle();
    if (!puzzle)
        return states;
    const qint64 width = puzzle->gridWidth();
    const qint64 count = width * puzzle->gridHeight();
    const auto &strengths = m_view->recentEntryStrengths();
    const GridPosition selected = m_view->selectedSquare();
    states.reserve(size_t(count));
    for (qint64 offset = 0; offset < count; ++offset) {
        const GridPosition square = GridPosition::fromCellOffset(offset, width);
        // A square missing from the trail gets 0, but −1 stands for having no trail at all, so the
        // two compare as different and the square is drawn again when a trail appears or goes.
        states.push_back(
            SquareState {puzzle->userEnteredAnswer(square), puzzle->cellStatus(square), strengths ? strengths->value(square, 0.0) : -1.0, square == selected});
    }
    return states;
}

std::optional<QImage> ReplayFrameRenderer::drawWhole() const
{
    const QSizeF points = QSizeF(m_view->size());
    QImage image(int(std::ceil(2 * points.width())), int(std::ceil(2 * points.height())), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // With the ratio at 2 the painter takes coordinates in points: a view 300 points wide has 600
    // pixels, yet the rectangle passed to drawGrid() is still 300 wide.
    image.setDevicePixelRatio(2.0);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(Qt::transparent);
    QPainter painter(&image);
    m_view->drawGrid(painter, QRectF(QPointF(0, 0), points));
    painter.end();
    return image;
}

// An empty answer makes draw() fall back to drawWhole(). That happens above nine tenths: of 100
// squares, 91 changed ones give up here, while 90 are still drawn in parts.
std::optional<QImage> ReplayFrameRenderer::drawChanged(const std::vector<SquareState> &states)
{
    const qint64 width = m_view->puzzle()->gridWidth();
    // The runs of changed squares, row by row, and the rectangle of squares around them all.
    std::vector<std::pair<qint64, qint64>> runs;
    qsizetype changed = 0;
    qint64 top = -1, bottom = -1, left = width, right = -1;
    // A run ends at an unchanged square or at the row's end. In a grid 5 wide, changes at offsets
    // 3, 4 and 5 give the runs 3–4 and 5–5, with rows 0–1 and columns 0–4 around them.
    for (size_t i = 0; i < states.size();) {
        if (states[i] == m_previousStates[i]) {
            ++i;
            continue;
        }
        const qint64 row = qint64(i) / width;
        size_t end = i + 1;
        while (end < states.size() && qint64(end) / width == row && !(states[end] == m_previousStates[end]))
            ++end;
        runs.emplace_back(qint64(i), qint64(end) - 1);
        changed += qsizetype(end - i);
        top = top < 0 ? row : top;
        bottom = row;
        left = std::min(left, qint64(i) % width);
        right = std::max(right, (qint64(end) - 1) % width);
        i = end;
    }
    // Drawing nearly every square one run at a time costs more than drawing them all at once.
    if (10 * changed > 9 * qsizetype(states.size()))
        return std::nullopt;
    // Two opposite corners are enough: the ends of a run, or the top left and bottom right squares
    // of a block.
    const auto area = [this, width](qint64 first, qint64 last) {
        return m_view->displayRect(GridPosition::fromCellOffset(first, width)).united(m_view->displayRect(GridPosition::fromCellOffset(last, width)));
    };
    std::vector<QRectF> areas;
    // Changes close together are drawn in one go with the unchanged squares among them (drawn as they were):
    // one drawing measures each text once.
    if (!runs.empty() && (bottom - top + 1) * (right - left + 1) <= 2 * changed) {
        // Three changes within 2 × 3 squares get here (6 <= 6); three spread over 2 × 5 do not (10
        // > 6) and are drawn run by run.
        areas.push_back(area(top * width + left, bottom * width + right));
    } else {
        for (const auto &[first, last] : runs)
            areas.push_back(area(first, last));
    }
    // The pixels are shared until the painter writes, so m_previous stays as it was. With no
    // changes there are no areas, and the copy is the frame.
    QImage image = m_previous;
    QPainter painter(&image);
    if (!painter.isActive())
        return std::nullopt;
    // Each area is drawn as a whole picture is, over the transparent start it has there (a translucent grid
    // background must not fall on the old picture).
    for (const QRectF &rect : areas) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_view->drawGrid(painter, rect);
    }
    painter.end();
    // Counts the changed squares only, not the unchanged ones redrawn among them.
    m_squaresDrawnLast = changed;
    return image;
}
