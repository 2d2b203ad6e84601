#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <Platform/UI/Tables/CellRenderer.h>

/**
 * A row of the welcome window's source list: the source's icon followed by its display name, cut in the
 * middle when it is too long, in the system font and the label colour. The value is the row's item, a
 * std::shared_ptr<PuzzleSourceUI>; anything else draws nothing.
 */
class VANTRELAPP_EXPORT PuzzleSourceCellRenderer : public platform::CellRenderer
{
public:
    void draw(QPainter &painter, const QRectF &rect, const QVariant &value, const platform::CellRenderState &state) const override;
    QSizeF cellSize(const QVariant &value, const QFont &font, double width) const override;
    /** The source's display name. */
    QString accessibleText(const QVariant &value) const override;
};
