/*
 * Measures and paints the rows and headings of a clue list. layOut() breaks a text into lines, and
 * both textHeight() and drawRow() go through it with the same width formula, which keeps a painted
 * row within the height rowHeight() gave it. Nothing is kept between calls, so the caller has to
 * pass the same font, text and number column width when measuring and when drawing. Scaling is a
 * separate step done beforehand: scaledFont() for the base font, scaledClueText() for sizes set on
 * single runs.
 */
#include "InlineClueItems.h"

#include <Platform/UI/Fonts/FontManager.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace inlineclues::items
{

namespace
{

QTextOption wrappingOption()
{
    QTextOption option;
    // Long words break anywhere rather than run past the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

/** Lays \a text out at \a width from y 0; answers the height with leading. */
double layOut(QTextLayout &layout, double width)
{
    layout.setTextOption(wrappingOption());
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Leading must be switched on before the height is read, or y would advance without it and
        // the lines would overlap the room measured for them.
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

double lineHeight(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

QFont scaledFont(const QFont &font, double factor)
{
    // A font sized in pixels reports a point size of -1, which cannot be multiplied into a usable
    // size, so such a font comes back unscaled.
    if (factor == 1.0 || !(font.pointSizeF() > 0))
        return font;
    QFont scaled = font;
    scaled.setPointSizeF(font.pointSizeF() * factor);
    return scaled;
}

PuzzleClue::DisplayText scaledClueText(const PuzzleClue::DisplayText &text, double factor)
{
    if (factor == 1.0)
        return text;
    PuzzleClue::DisplayText scaled = text;
    for (QTextLayout::FormatRange &range : scaled.formats) {
        // Runs without a point size of their own take the layout font's, which scaledFont()
        // scales. A 10-point run at 0.9 becomes 9 points.
        if (range.format.hasProperty(QTextFormat::FontPointSize))
            range.format.setFontPointSize(range.format.fontPointSize() * factor);
    }
    return scaled;
}

double numberColumnWidth(const QList<Section> &sections, const QFont &font)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const Section &section : sections)
        for (const Row &row : section.rows)
            widest = std::max(widest, metrics.horizontalAdvance(row.numberText));
    return std::ceil(widest);
}

double textHeight(const PuzzleClue::DisplayText &text, const QFont &font, double width)
{
    QTextLayout layout(text.text, font);
    layout.setFormats(text.formats);
    return layOut(layout, width);
}

double rowHeight(const PuzzleClue::DisplayText &text, const QFont &font, double numberColumnWidth, double columnWidth)
{
    // In a 150-point column with a 20-point number column the text gets 150 - 28 - 20 = 102
    // points. A text height of 31.2 then rounds up to 32 and the row is 35 high. The floor of 1
    // keeps the width positive in very narrow columns.
    const double width = std::max(1.0, columnWidth - RowHorizontalInset - numberColumnWidth);
    return std::max(std::ceil(textHeight(text, font, width)), lineHeight(font)) + 2 * RowVerticalPadding;
}

double headingHeight(const QFont &font, double topPadding)
{
    return topPadding + lineHeight(font) + HeadingBottomPadding;
}

QRectF rowHitRect(const QRectF &itemRect)
{
    return itemRect.adjusted(RowOuterPadding, 0, -RowOuterPadding, 0);
}

QColor rowBackgroundColor(bool isActive, bool isCrossing, const RowStyle &style)
{
    if (isActive) {
        const platform::Color color = style.highlightColor.resolved();
        // The halving applies to the colour's own opacity: 0.8 becomes 0.4, not 0.5.
        return style.darkAppearance ? color.withAlphaComponent(color.alphaComponent() * 0.5).toQColor() : color.toQColor();
    }
    if (isCrossing)
        return platform::Color::system(platform::Color::SystemColor::UnemphasizedSelectedContentBackground).toQColor();
    return Qt::transparent;
}

void drawRow(QPainter &painter, const QRectF &itemRect, const Row &row, const PuzzleClue::DisplayText &text, const QFont &font, double numberColumnWidth,
    bool isActive, bool isCrossing, const RowStyle &style)
{
    const QRectF background = rowHitRect(itemRect);
    const QColor fill = rowBackgroundColor(isActive, isCrossing, style);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(background, RowCornerRadius, RowCornerRadius);
        painter.fillPath(path, fill);
    }

    // With the item at x 0 and a 20-point number column the text starts at 8 + 4 + 20 + 4 = 36; in
    // a 150-point item it ends at 36 + 102 = 138, 12 points from the edge.
    const double textLeft = background.left() + RowInnerPadding + numberColumnWidth + NumberTextGap;
    const double textWidth = std::max(1.0, itemRect.width() - RowHorizontalInset - numberColumnWidth);
    QTextLayout layout(text.text, font);
    layout.setFormats(text.formats);
    layOut(layout, textWidth);
    const double top = itemRect.top() + RowVerticalPadding;
    const QColor label = platform::Color::system(platform::Color::SystemColor::Label).toQColor();
    painter.setPen(label);
    layout.draw(&painter, QPointF(textLeft, top));

    // The number sits on the first line's baseline, right-aligned in its column.
    const QFontMetricsF metrics(font);
    // A run in a larger font can raise the first line's ascent, so the baseline is taken from the
    // laid-out line rather than from the base font.
    const double baseline = top + (layout.lineCount() > 0 ? layout.lineAt(0).ascent() : metrics.ascent());
    const double numberRight = background.left() + RowInnerPadding + numberColumnWidth;
    painter.setFont(font);
    painter.drawText(QPointF(numberRight - metrics.horizontalAdvance(row.numberText), baseline), row.numberText);
    painter.restore();
}

void drawHeading(QPainter &painter, const QRectF &itemRect, const QString &title, const QFont &font, double topPadding)
{
    const QFont bold = platform::FontManager::convertFontToHaveTrait(font, platform::FontTrait::Bold);
    const QFontMetricsF metrics(bold);
    painter.save();
    painter.setFont(bold);
    painter.setPen(platform::Color::system(platform::Color::SystemColor::Label).toQColor());
    // Eliding uses the bold metrics because bold text is usually wider; the plain font's would let
    // a long title run past the padding.
    const QString shown = metrics.elidedText(title, Qt::ElideRight, std::max(0.0, itemRect.width() - 2 * HeadingSidePadding));
    painter.drawText(QPointF(itemRect.left() + HeadingSidePadding, itemRect.top() + topPadding + metrics.ascent()), shown);
    painter.restore();
}

} // namespace inlineclues::items
