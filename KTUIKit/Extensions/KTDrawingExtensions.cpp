/*
 * Path, image and painter helpers, most of which convert their arguments and hand the work to the
 * platform's drawing functions. The larger part draws soft shadows: ktDrawBlurredShadow fills the
 * path into an offscreen image, ktBlurredImage softens it with repeated box blurs, and the result
 * is drawn back in the painter's coordinates. Each thread keeps its last blurred shadow, so
 * drawing the same one again at the same scale skips the blur.
 */
#include "KTDrawingExtensions.h"

#include <Platform/UI/Drawing/GraphicsState.h>
#include <Platform/UI/Drawing/Images.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double Pi = 3.141592653589793;
}

double ktFromDegreesToRadians(double degrees)
{
    return degrees / 180.0 * Pi;
}

double ktFromRadiansToDegrees(double radians)
{
    return radians * 180.0 / Pi;
}

QPainterPath ktBezierPathWithArc(QPointF center, double radius, double startRadians, double endRadians)
{
    QPainterPath path;
    // appendArc takes degrees, so the radians are converted first: π / 2 becomes 90.
    platform::BezierPath::appendArc(path, center, radius, startRadians * 180.0 / Pi, endRadians * 180.0 / Pi, platform::ArcDirection::CounterClockwise);
    return path;
}

QPainterPath ktBezierPathWithRoundedRect(const QRectF &rect, double cornerRadius)
{
    return platform::BezierPath::roundedRect(rect, cornerRadius);
}

void ktAppendArc(QPainterPath &path, QPointF center, double radius, double startDegrees, double endDegrees, platform::ArcDirection direction)
{
    platform::BezierPath::appendArc(path, center, radius, startDegrees, endDegrees, direction);
}

void ktAddLine(QPainterPath &path, QPointF to)
{
    path.lineTo(to);
}

void ktApply(QPainterPath &path, const QTransform &transform)
{
    platform::BezierPath::apply(path, transform);
}

void ktApply(QPainterPath &path, const KTAffineTransform &t)
{
    // QTransform takes m11, m12, m21, m22, dx, dy and computes x' = m11·x + m21·y + dx, so b and c
    // go in without being swapped.
    platform::BezierPath::apply(path, QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty));
}

std::optional<QImage> ktApplicationIcon()
{
    return platform::Images::applicationIcon();
}

QImage ktTintedImageWithColor(const QImage &image, const QColor &color)
{
    return platform::Images::tinted(image, color);
}

void ktPerformWithStatePreservation(QPainter &painter, const std::function<void()> &drawing)
{
    platform::performWithStatePreservation(painter, drawing);
}

namespace
{

// One pass of a box blur of width 2 r + 1 along rows (horizontal) or columns, on premultiplied ARGB.
void boxBlurPass(QImage &image, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = 2 * radius + 1;
    // Holds the line as it was before the pass. Results overwrite the image in place, while the
    // sliding sum must still subtract original values.
    std::vector<quint32> line(size_t(length), 0);
    for (int l = 0; l < lines; ++l) {
        auto pixel
            = [&](int i) -> QRgb & { return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(l))[i] : reinterpret_cast<QRgb *>(image.scanLine(i))[l]; };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = pixel(i);
        int sums[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Pixels past either end count as transparent, yet the divisor stays the full window,
            // which makes the edges fade.
            if (i < 0 || i >= length)
                return;
            const quint32 value = line[size_t(i)];
            for (int c = 0; c < 4; ++c)
                sums[c] += sign * int((value >> (8 * c)) & 0xff);
        };
        // Starts the sum one pixel short of the first window, because the loop below adds the
        // right-most pixel itself: with radius 2 this covers −2 to 1, and step 0 adds 2.
        for (int i = -radius; i < radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            add(i + radius, 1);
            quint32 out = 0;
            // Half the window is added to round to nearest: a sum of 13 over 5 gives (13 + 2) / 5
            // = 3. All four channels round alike, so no colour exceeds its alpha, as premultiplied
            // pixels require.
            for (int c = 0; c < 4; ++c)
                out |= quint32((sums[c] + window / 2) / window) << (8 * c);
            pixel(i) = out;
            add(i - radius, -1);
        }
    }
}

} // namespace

QImage ktBlurredImage(const QImage &image, double sigma)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Written as a negation so that a NaN sigma also returns here, with the image converted but
    // not blurred.
    if (!(sigma > 0) || result.isNull())
        return result;
    // Three box blurs of width w approximate a Gaussian when 3 (w² − 1) / 12 = σ².
    const int radius = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    // For σ = 4 the radius is (√65 − 1) / 2 = 3.53, rounded to 4, a window of 9 pixels. The
    // minimum of 1 means that even a tiny positive sigma softens the image.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(result, radius, true);
        boxBlurPass(result, radius, false);
    }
    return result;
}

namespace
{

/** The blurred picture of a shadow and what it was made of. */
struct BlurredShadow
{
    QPainterPath path;
    QColor color;
    QPointF offset;
    double sigma = 0;
    double scale = 0;
    QImage image;

    // An entry never filled has a null image and so matches nothing. The painter's position is not
    // compared, since the picture does not depend on it.
    bool isFor(const QPainterPath &otherPath, const QColor &otherColor, QPointF otherOffset, double otherSigma, double otherScale) const
    {
        if (image.isNull() || color != otherColor || offset != otherOffset || sigma != otherSigma || scale != otherScale
            || path.elementCount() != otherPath.elementCount() || path.fillRule() != otherPath.fillRule())
            return false;
        // Exactly the same path: QPainterPath's own comparison forgives small differences.
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element a = path.elementAt(i);
            const QPainterPath::Element b = otherPath.elementAt(i);
            if (a.type != b.type || a.x != b.x || a.y != b.y)
                return false;
        }
        return true;
    }
};

} // namespace

void ktDrawBlurredShadow(QPainter &painter, const QPainterPath &path, const QColor &color, QPointF offset, double blurRadius)
{
    if (path.isEmpty())
        return;
    const QTransform transform = painter.combinedTransform();
    const double deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The root of the determinant is the transform's mean linear scale: doubling both axes gives
    // 4, hence 2. The floor of 0.01 keeps 1 / scale finite when the transform collapses to
    // nothing.
    const double scale = std::max(0.01, std::sqrt(std::abs(transform.determinant()))) * deviceRatio;
    const double sigma = std::max(0.0, blurRadius) / 2.0;
    // A blur radius of 8 gives sigma 4 and a margin of 12, plus one image pixel.
    const double margin = 3.0 * sigma + 1.0 / scale;
    const QRectF area = path.boundingRect().translated(offset).adjusted(-margin, -margin, margin, margin);
    const QSize pixels(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
    // Above 64 Mi pixels, 256 MiB at four bytes each, no shadow is drawn. The product is formed in
    // 64 bits because it could overflow an int.
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > 64LL * 1024 * 1024)
        return;
    // A shadow drawn again unchanged (an animation's frames over a badge at rest) reuses its blur, the costly part.
    thread_local BlurredShadow last;
    if (!last.isFor(path, color, offset, sigma, scale)) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is read for blurring.
            QPainter offscreen(&image);
            offscreen.setRenderHint(QPainter::Antialiasing, true);
            offscreen.scale(scale, scale);
            offscreen.translate(-area.topLeft() + offset);
            offscreen.fillPath(path, color);
        }
        // Sigma is in painter units but the blur counts image pixels, hence the multiplication by
        // scale.
        last = BlurredShadow {path, color, offset, sigma, scale, ktBlurredImage(image, sigma * scale)};
    }
    const QImage blurred = last.image;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The image size was rounded up to whole pixels, so fitting it into the area squeezes it by
    // less than one pixel each way.
    painter.drawImage(area, blurred);
    painter.restore();
}
