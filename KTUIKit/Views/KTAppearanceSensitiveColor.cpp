/*
 * Hands a painter the member of a light and dark pair that applies now. Each method resolves the
 * pair when called, so the painter holds a plain colour that does not follow a later appearance
 * change.
 */
#include "KTAppearanceSensitiveColor.h"

#include <QPainter>

KTAppearanceSensitiveColor::KTAppearanceSensitiveColor()
    : KTAppearanceSensitiveColor(platform::Color::black(), platform::Color::black())
{
}

KTAppearanceSensitiveColor::KTAppearanceSensitiveColor(const platform::Color &lightModeColor, const platform::Color &darkModeColor)
    : platform::Color(platform::Color::dynamic(lightModeColor, darkModeColor))
{
}

void KTAppearanceSensitiveColor::set(QPainter &painter) const
{
    const QColor color = toQColor();
    painter.setBrush(color);
    // Changing a copy keeps the pen's width and style, which setPen() with a bare colour would
    // reset.
    QPen pen = painter.pen();
    pen.setColor(color);
    painter.setPen(pen);
}

void KTAppearanceSensitiveColor::setFill(QPainter &painter) const
{
    painter.setBrush(toQColor());
}

void KTAppearanceSensitiveColor::setStroke(QPainter &painter) const
{
    QPen pen = painter.pen();
    pen.setColor(toQColor());
    painter.setPen(pen);
}

void KTAppearanceSensitiveColor::drawSwatchInRect(QPainter &painter, const QRectF &rect) const
{
    painter.fillRect(rect, toQColor());
}
