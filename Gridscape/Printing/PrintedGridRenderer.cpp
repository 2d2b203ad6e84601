#include "PrintedGridRenderer.h"

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

PrintedGridRenderer::~PrintedGridRenderer() = default;

namespace
{
// A font whose point size is `units` layout units whatever the painter's device resolution.
QFont sizedFont(QFont font, qreal units, const QPainter &painter)
{
    const qreal dpi = painter.device() && painter.device()->logicalDpiY() > 0 ? painter.device()->logicalDpiY() : 72;
    font.setPointSizeF(std::max<qreal>(units * 72 / dpi, 0.5));
    return font;
}
} // namespace

void SimplePrintedGridRenderer::draw(QPainter &painter, const CrosswordPuzzle &puzzle, const QRectF &frame, const Options &options) const
{
    const qint64 columns = puzzle.gridWidth();
    const qint64 rows = puzzle.gridHeight();
    if (columns <= 0 || rows <= 0)
        return;
    const qreal cell = std::min((frame.width() - 1) / qreal(columns), (frame.height() - 1) / qreal(rows));
    if (!(cell > 0))
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont numberFont = sizedFont(options.font, cell * 0.3, painter);
    const QFont letterFont = sizedFont(options.font, cell * 0.6, painter);
    // At most one point: the frame's extra point holds the outer line, so no line reaches past the frame.
    const qreal line = std::clamp<qreal>(cell / 30, 0.5, 1.0);
    for (qint64 row = 0; row < rows; ++row) {
        for (qint64 column = 0; column < columns; ++column) {
            const GridPosition position {column, row};
            const QRectF square(frame.left() + 0.5 + column * cell, frame.top() + 0.5 + row * cell, cell, cell);
            if (puzzle.isBlackSquare(position)) {
                painter.fillRect(square, options.fillColor);
                continue;
            }
            if (options.backgroundColor.alpha() > 0)
                painter.fillRect(square, options.backgroundColor);
            if (puzzle.isCircled(position)) {
                painter.setPen(QPen(options.structureColor, line));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(square.adjusted(line, line, -line, -line));
            }
            if (options.drawsClueNumbers) {
                if (const qint64 number = puzzle.clueNumber(position); number > 0) {
                    painter.setFont(numberFont);
                    painter.setPen(options.structureColor);
                    painter.drawText(
                        square.adjusted(cell * 0.06, cell * 0.02, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::number(number));
                }
            }
            QString letters;
            if (options.letters == PrintedGridLetters::user)
                letters = puzzle.userEnteredAnswer(position);
            else if (options.letters == PrintedGridLetters::solution)
                letters = puzzle.puzzleSpecifiedAnswers(position).value(0);
            if (!letters.isEmpty()) {
                QFont font = letterFont;
                // A rebus shrinks to fit its square.
                const qreal width = QFontMetricsF(font, painter.device()).horizontalAdvance(letters);
                if (width > cell * 0.9)
                    font = sizedFont(options.font, cell * 0.6 * cell * 0.9 / width, painter);
                painter.setFont(font);
                painter.setPen(options.structureColor);
                painter.drawText(square.adjusted(0, cell * 0.25, 0, 0), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, letters);
            }
        }
    }
    // The lines of the squares, then the outer edge.
    painter.setPen(QPen(options.structureColor, line));
    painter.setBrush(Qt::NoBrush);
    for (qint64 row = 0; row <= rows; ++row)
        painter.drawLine(
            QPointF(frame.left() + 0.5, frame.top() + 0.5 + row * cell), QPointF(frame.left() + 0.5 + columns * cell, frame.top() + 0.5 + row * cell));
    for (qint64 column = 0; column <= columns; ++column)
        painter.drawLine(
            QPointF(frame.left() + 0.5 + column * cell, frame.top() + 0.5), QPointF(frame.left() + 0.5 + column * cell, frame.top() + 0.5 + rows * cell));
    painter.restore();
}
