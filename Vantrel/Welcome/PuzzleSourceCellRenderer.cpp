/*
 * Paints, measures and names one source row. The three entry points unwrap the variant through one
 * helper, so a value of another type and an empty pointer are handled alike, as null. Drawing and
 * measuring both use the application font and must keep doing so, or measured widths would not fit
 * the drawn text.
 */
#include "PuzzleSourceCellRenderer.h"

#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

#include <memory>

namespace
{
constexpr double IconSpacing = 5;

std::shared_ptr<PuzzleSourceUI> sourceOf(const QVariant &value)
{
    return value.canConvert<std::shared_ptr<PuzzleSourceUI>>() ? value.value<std::shared_ptr<PuzzleSourceUI>>() : nullptr;
}
} // namespace

void PuzzleSourceCellRenderer::draw(QPainter &painter, const QRectF &rect, const QVariant &value, const platform::CellRenderState &state) const
{
    const auto source = sourceOf(value);
    if (!source)
        return;
    painter.save();
    // The icon shrinks with low rows, leaving a pixel above and below: a height of 14 gives 12,
    // while 18 or more gives 16.
    const double iconSize = std::floor(std::min(rect.height() - 2, 16.0));
    const QRectF iconRect(rect.left(), rect.center().y() - iconSize / 2, iconSize, iconSize);
    const QIcon icon = source->image();
    if (!icon.isNull())
        icon.paint(&painter, iconRect.toAlignedRect());
    const QFont font = QApplication::font();
    painter.setFont(font);
    const QPalette palette = QApplication::palette();
    painter.setPen(
        state.selected ? palette.color(state.active ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText) : palette.color(QPalette::WindowText));
    // In a row 100 wide with a 16-pixel icon, the text starts at 21 and gets 79; the lower bound
    // stops a narrow row from producing a negative width.
    const QRectF textRect(iconRect.right() + IconSpacing, rect.top(), std::max(0.0, rect.right() - iconRect.right() - IconSpacing), rect.height());
    const QString text = QFontMetricsF(font).elidedText(source->displayName(), Qt::ElideMiddle, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

QSizeF PuzzleSourceCellRenderer::cellSize(const QVariant &value, const QFont &, double) const
{
    const auto source = sourceOf(value);
    const QFontMetricsF metrics(QApplication::font());
    return {16 + IconSpacing + (source ? metrics.horizontalAdvance(source->displayName()) : 0), std::max(16.0, metrics.height())};
}

QString PuzzleSourceCellRenderer::accessibleText(const QVariant &value) const
{
    const auto source = sourceOf(value);
    return source ? source->displayName() : QString();
}
