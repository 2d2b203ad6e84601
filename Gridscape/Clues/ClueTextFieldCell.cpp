/*
 * Measures and draws clue text in a rectangle widened by the same amount, so that a measured
 * height matches the lines later drawn.
 */
#include "ClueTextFieldCell.h"

#include <algorithm>

ClueTextFieldCell::~ClueTextFieldCell() = default;

QSizeF ClueTextFieldCell::cellSizeForBounds(const QRectF &bounds) const
{
    const QSizeF size = platform::TextFieldCell::cellSizeForBounds(bounds.adjusted(0, 0, ExtraWidth, 0));
    // With bounds 100 wide the text is measured at 104; a result of 102 is reported as 100.
    return {std::min(bounds.width(), size.width()), size.height()};
}

void ClueTextFieldCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView)
{
    platform::TextFieldCell::drawInteriorWithFrame(painter, frame.adjusted(0, 0, ExtraWidth, 0), controlView);
}
