#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Drawing/BezierPath.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <optional>

/** An affine transform given by its six coefficients: x' = a·x + c·y + tx, y' = b·x + d·y + ty. */
struct KTAffineTransform
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const KTAffineTransform &) const = default;
};

/** Degrees to radians: value / 180 · π. */
KTUIKIT_EXPORT double ktFromDegreesToRadians(double degrees);
/** Radians to degrees: value · 180 / π. */
KTUIKIT_EXPORT double ktFromRadiansToDegrees(double radians);

/** A new path holding one counter-clockwise arc between two angles given in radians. */
KTUIKIT_EXPORT QPainterPath ktBezierPathWithArc(QPointF center, double radius, double startRadians, double endRadians);
/** A rectangle path with the same corner radius in x and y. */
KTUIKIT_EXPORT QPainterPath ktBezierPathWithRoundedRect(const QRectF &rect, double cornerRadius);
/** Appends an arc between two angles in degrees (see platform::BezierPath::appendArc). */
KTUIKIT_EXPORT void ktAppendArc(QPainterPath &path, QPointF center, double radius, double startDegrees, double endDegrees, platform::ArcDirection direction);
KTUIKIT_EXPORT void ktAddLine(QPainterPath &path, QPointF to);
KTUIKIT_EXPORT void ktApply(QPainterPath &path, const QTransform &transform);
KTUIKIT_EXPORT void ktApply(QPainterPath &path, const KTAffineTransform &transform);

/** The application's icon, if it has one. */
KTUIKIT_EXPORT std::optional<QImage> ktApplicationIcon();
/** A new image of the same size keeping the image's alpha, in the tint colour. */
KTUIKIT_EXPORT QImage ktTintedImageWithColor(const QImage &image, const QColor &color);

/** Runs `drawing` with the painter's state saved and restored around it. */
KTUIKIT_EXPORT void ktPerformWithStatePreservation(QPainter &painter, const std::function<void()> &drawing);

/**
 * The image blurred with a Gaussian of standard deviation `sigma` pixels (three box blurs), as premultiplied
 * ARGB32 of the same size and device pixel ratio. What lies within about 3 σ of the edge fades against
 * transparency, so leave that much margin around the drawing.
 */
KTUIKIT_EXPORT QImage ktBlurredImage(const QImage &image, double sigma);
/**
 * Draws a soft shadow of `path` filled in `color`, moved by `offset` and blurred by `blurRadius` (all in the
 * painter's coordinates; the radius is about two standard deviations, as a drop shadow's blur is given). The
 * blur is made in an image at the device's resolution, so it looks the same on any screen scale.
 */
KTUIKIT_EXPORT void ktDrawBlurredShadow(QPainter &painter, const QPainterPath &path, const QColor &color, QPointF offset, double blurRadius);
