/*
 * Paints a symbol with an optional translucent fill and shadow, both scaled by one glow value.
 * draw() does the work on an off-screen layer, and image(), icon() and dragImage() only prepare a
 * surface for it. Sizes are in points throughout; the environment's scale turns them into pixels
 * when an image is allocated.
 */
#include "CopyGIFIcon.h"

#include <KTUIKit/Extensions/KTDrawingExtensions.h>

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>

QColor CopyGIFIcon::glowFillColor()
{
    static const QColor color = [] {
        QColor blue(Qt::blue);
        blue.setAlphaF(0.3f);
        return blue;
    }();
    return color;
}

QColor CopyGIFIcon::glowShadowColor()
{
    static const QColor color = [] {
        QColor black(Qt::black);
        black.setAlphaF(0.3f);
        return black;
    }();
    return color;
}

// A glow outside the range is clamped, so 1.7 becomes 1. NaN would pass through the clamp
// unchanged, hence the test that turns it and the infinities into 0.
CopyGIFIcon::CopyGIFIcon(double glow, SymbolInterior::Environment environment, QColor color)
    : m_glow(std::isfinite(glow) ? std::clamp(glow, 0.0, 1.0) : 0.0)
    , m_environment(std::move(environment))
    , m_color(std::move(color))
{
}

SymbolInterior::Environment CopyGIFIcon::environment(const QFont &font, double displayScale)
{
    // A symbol beside text is about a third taller than the text's em, so it grows with the desktop's text scaling.
    const int side = std::max(8, int(std::lround(QFontInfo(font).pixelSize() * 4.0 / 3.0)));
    return SymbolInterior::Environment {font, QSize(side, side), displayScale};
}

CopyGIFIcon CopyGIFIcon::forWidget(const QWidget &widget, double glow)
{
    return CopyGIFIcon(glow, environment(widget.font(), widget.devicePixelRatioF()), widget.palette().color(QPalette::ButtonText));
}

QSizeF CopyGIFIcon::size() const
{
    return QSizeF(m_environment.iconSize) + QSizeF(2 * ShadowMargin, 2 * ShadowMargin);
}

namespace
{

// A transparent image of `points` at `scale` pixels per point (that device pixel ratio); null when too large.
QImage transparentIconImage(QSizeF points, double scale)
{
    // Rounded up so that a fractional scale still covers the whole area. Once the ratio is set,
    // painters on the image work in points.
    QImage image(int(std::ceil(points.width() * scale)), int(std::ceil(points.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// A copy of `image` scaled by `ratio` about its centre, at the same pixel size.
QImage scaledAboutIconCentre(const QImage &image, double ratio)
{
    QImage result = transparentIconImage(image.deviceIndependentSize(), image.devicePixelRatio());
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF bounds(QPointF(), image.deviceIndependentSize());
    // Painter transforms apply to the drawing in reverse: the centre goes to the origin, the image
    // is scaled there, then moved back. At 0.9 a 20-point image shrinks to 18, leaving 1 point
    // free on each side.
    painter.translate(bounds.center());
    painter.scale(ratio, ratio);
    painter.translate(-bounds.center());
    painter.drawImage(bounds, image);
    return result;
}

} // namespace

void CopyGIFIcon::draw(QPainter &painter, QPointF topLeft) const
{
    const double scale = m_environment.displayScale;
    const QSizeF points = size();
    QImage layer = transparentIconImage(points, scale);
    if (layer.isNull())
        return;
    const QRectF symbolRect(QPointF(ShadowMargin, ShadowMargin), QSizeF(m_environment.iconSize));
    {
        // The braces end this painter before the layer is read for the shadow and drawn.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (isGlowing()) {
            // Without a mask the fill is left out, but the symbol and shadow are still drawn.
            if (const std::optional<QImage> mask = SymbolInterior::image(SymbolName, m_environment)) {
                QColor fill = glowFillColor();
                // The glow scales the colour's own opacity: at half glow, 0.3 becomes 0.15.
                fill.setAlphaF(float(fill.alphaF() * m_glow));
                layerPainter.drawImage(symbolRect, scaledAboutIconCentre(ktTintedImageWithColor(*mask, fill), FillScale));
            }
        }
        if (const std::optional<QImage> symbol = SymbolInterior::renderSymbol(SymbolName, m_environment, m_color))
            layerPainter.drawImage(symbolRect, *symbol);
    }
    const QRectF target(topLeft, points);
    if (isGlowing()) {
        // The shadow is cast by everything drawn, the fill included; it is left out altogether while not glowing.
        QColor shadow = glowShadowColor();
        shadow.setAlphaF(float(shadow.alphaF() * m_glow));
        // Half the radius is the blur's deviation, converted to pixels: 1 / 2 × 2 = 1 at scale 2.
        // The shadow is drawn before the layer so that it lies underneath.
        const QImage blurred = ktBlurredImage(ktTintedImageWithColor(layer, shadow), ShadowRadius / 2.0 * scale);
        painter.drawImage(target.translated(0, ShadowOffset), blurred);
    }
    painter.drawImage(target, layer);
}

QImage CopyGIFIcon::image() const
{
    // A null image is returned as it is, since no painter can draw on it.
    QImage result = transparentIconImage(size(), m_environment.displayScale);
    if (result.isNull())
        return result;
    QPainter painter(&result);
    draw(painter, QPointF());
    painter.end();
    return result;
}

QIcon CopyGIFIcon::icon() const
{
    return QIcon(QPixmap::fromImage(image()));
}

QImage CopyGIFIcon::dragImage(double displayScale, const QColor &color)
{
    QFont font = QApplication::font();
    font.setPixelSize(32);
    const CopyGIFIcon icon(1.0, environment(font, displayScale), color);
    // With a font that resolves to 32 pixels, the symbol is 43 points, 47 with the shadow's room
    // and 79 with the padding.
    const QSizeF points = icon.size() + QSizeF(2 * DragImagePadding, 2 * DragImagePadding);
    QImage result = transparentIconImage(points, displayScale);
    if (result.isNull())
        return result;
    QPainter painter(&result);
    icon.draw(painter, QPointF(DragImagePadding, DragImagePadding));
    painter.end();
    return result;
}
