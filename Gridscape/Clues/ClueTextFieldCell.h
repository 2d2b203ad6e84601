#pragma once

#include <Gridscape/gridscape_export.h>

#include <Platform/UI/Controls/TextFieldCell.h>

/**
 * The cell of a clue's text: it lays its text out 4 points wider than it is given, so that the last word of
 * a line whose only overhang is the cell's line padding does not wrap, and it never reports itself wider than
 * its bounds.
 */
class GRIDSCAPE_EXPORT ClueTextFieldCell : public platform::TextFieldCell
{
public:
    /** How much wider than its bounds the text is laid out and drawn. */
    static constexpr double ExtraWidth = 4;

    using platform::TextFieldCell::TextFieldCell;
    ~ClueTextFieldCell() override;

    /** The size within the bounds widened by ExtraWidth, its width no more than the bounds' width. */
    QSizeF cellSizeForBounds(const QRectF &bounds) const override;
    /** Draws within the frame widened by ExtraWidth (same origin and height). */
    void drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView) override;
};
