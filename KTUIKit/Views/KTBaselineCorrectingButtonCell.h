#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Cells/Cell.h>

/**
 * A cell that draws a push button's label (its string value) with the widget style, one point higher than
 * the frame it is given, where the style's label sits a point low against neighbouring text. Main thread only.
 */
class KTUIKIT_EXPORT KTBaselineCorrectingButtonCell : public platform::Cell
{
public:
    KTBaselineCorrectingButtonCell();
    explicit KTBaselineCorrectingButtonCell(const QString &title);
    ~KTBaselineCorrectingButtonCell() override;

    void drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView) override;
    QSizeF cellSizeForBounds(const QRectF &bounds) const override;
};
