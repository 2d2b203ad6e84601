/*
 * Paints a header band, a title, a content backdrop and a three-sided outline around one content
 * view. Two sizes of the title font are in play: the base class stores the enlarged one for
 * layout, and titleFont() scales it back for drawing. The band and the outline are worked out from
 * the content view's current geometry, so they follow it as it is resized.
 */
#include "KTPaletteDisclosureBox.h"

#include <KTUIKit/Extensions/KTDynamicSizing.h>
#include <KTUIKit/Geometry/KTViewGeometry.h>

#include <Platform/UI/Colors/Color.h>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace
{

QFont scaled(const QFont &font, double factor)
{
    QFont result = font;
    result.setPointSizeF(font.pointSizeF() * factor);
    return result;
}

} // namespace

KTPaletteDisclosureBox::KTPaletteDisclosureBox(QWidget *parent)
    : KTCollapsibleBox(parent)
{
    // The inherited title font becomes the drawn one, with the band laid out for it half as large again.
    setTitleFont(platform::Box::titleFont());
    setContentViewMargins({});
}

KTPaletteDisclosureBox::~KTPaletteDisclosureBox() = default;

QFont KTPaletteDisclosureBox::titleFont() const
{
    return scaled(layoutTitleFont(), 1.0 / kPaddingMultiplier);
}

void KTPaletteDisclosureBox::setTitleFont(const QFont &font)
{
    // A 12-point font is stored as 18 and read back as 12. Both methods must use the same factor,
    // or reading the font and setting it again would change its size.
    KTCollapsibleBox::setTitleFont(scaled(font, kPaddingMultiplier));
}

QRectF KTPaletteDisclosureBox::titleAreaRect() const
{
    // A box 130 high with content 100 high has a band of 30. When the content fills
    // contentFrame(), the band includes the point left free at the bottom.
    const double contentHeight = contentView() ? contentView()->height() : 0.0;
    return QRectF(0, 0, width(), height() - contentHeight);
}

QRectF KTPaletteDisclosureBox::rectangleForDisclosureButton() const
{
    QRectF rect = titleAreaRect();
    rect.setWidth(kDisclosureButtonWidth);
    return rect.translated(kPaletteDisclosureButtonLeftIndentation, -1);
}

QRectF KTPaletteDisclosureBox::rectangleForTitleText() const
{
    QRectF rect = titleAreaRect();
    const double x = titleRect().x();
    // setX() moves only the left edge, so the width shrinks to what is left for the text.
    rect.setX(x);
    if (allowsCollapsing())
        rect.setX(rect.x() + kDisclosureButtonWidth);
    const QSizeF measured = ktSizeWithFont(title(), titleFont(), rect.width());
    const QRectF band = titleAreaRect();
    // Text 14 high in a band of 30 starts 8 down. setY() keeps the bottom edge and so alters the
    // height, which is why the height is set after it.
    rect.setY(band.y() + (band.height() - measured.height()) / 2);
    rect.setHeight(measured.height());
    return rect.toAlignedRect();
}

QRectF KTPaletteDisclosureBox::contentFrame() const
{
    // Below the band laid out for the larger title font, inside the one-point outline.
    const double top = platform::Box::titleRect().height();
    return QRectF(1, top, std::max(0, width() - 2), std::max(0.0, height() - top - 1));
}

QRectF KTPaletteDisclosureBox::borderRect() const
{
    if (!contentView())
        return {};
    return QRectF(contentView()->geometry()).adjusted(-1, -1, 1, 1);
}

void KTPaletteDisclosureBox::drawTitleBackground(QPainter &painter)
{
    const QRectF band = titleAreaRect();
    painter.fillRect(band, platform::Color::fromWhite(0.25).toQColor());
    // At a scale of 2 this is half a point, and the line stays within the band.
    const double pixel = ktPixelSizeInPoints(this);
    painter.fillRect(QRectF(band.x(), band.bottom() - pixel, band.width(), pixel), platform::Color::fromWhite(0.5).toQColor());
}

void KTPaletteDisclosureBox::drawContentBackdrop(QPainter &painter)
{
    if (contentView())
        painter.fillRect(contentView()->geometry(), platform::Color::system(platform::Color::SystemColor::TextBackground).toQColor());
}

void KTPaletteDisclosureBox::drawTitleCell(QPainter &painter)
{
    drawTitle(painter, rectangleForTitleText(), Qt::white, titleFont());
}

void KTPaletteDisclosureBox::drawFrame(QPainter &painter)
{
    // Without a content view the rectangle is empty and no outline is drawn.
    const QRectF border = borderRect().toAlignedRect();
    if (border.isEmpty())
        return;
    const double pixel = ktPixelSizeInPoints(this);
    // Left, bottom and right sides, no top; the line's middle half a pixel inside the outline's rectangle.
    const double left = border.left() + pixel / 2;
    const double right = border.right() - pixel / 2;
    const double bottom = border.bottom() - pixel / 2;
    QPainterPath path;
    path.moveTo(left, border.top());
    path.lineTo(left, bottom);
    path.lineTo(right, bottom);
    path.lineTo(right, border.top());
    painter.save();
    QPen pen(QColor(170, 170, 170));
    pen.setWidthF(pixel);
    // Qt's default square cap would carry both open ends half a line width above the top.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}
