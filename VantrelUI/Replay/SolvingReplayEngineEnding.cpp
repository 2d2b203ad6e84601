// The end of a replay: the badge's animation curve, its colour and message, and its drawing.

#include "SolvingReplayEngine.h"

#include <VantrelUI/Timer/PuzzleTimer.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <KTUIKit/Extensions/KTColorExtensions.h>
#include <KTUIKit/Extensions/KTDrawingExtensions.h>

#include <QColorSpace>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

// Both durations are in seconds and run back to back: the pop-in fills the first 0.48 s, and the
// shimmer is timed from its end.
constexpr double PopInDuration = 0.48;
constexpr double ShimmerDuration = 0.6;

QFont endingFont(const QPaintDevice *device, double fontSize)
{
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // If no family resolves for the application font, a named one is used, and bold has to be set
    // again because the font object is replaced.
    if (QFontInfo(font).family().isEmpty()) {
        font = QFont(u"DejaVu Sans"_s);
        font.setBold(true);
    }
    // Sizes are in the painter's units: points on screens and 2× images alike.
    const double dpi = device ? device->logicalDpiY() : 72.0;
    // Qt turns points into device units by dpi / 72, so the inverse is applied here: a size of 30
    // at 96 dpi is set as 22.5 points and comes out 30 units high. The floor keeps the size
    // positive, as QFont requires.
    font.setPointSizeF(std::max(0.01, fontSize * 72.0 / (dpi > 0 ? dpi : 72.0)));
    return font;
}

double linearised(double component)
{
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

} // namespace

SolvingReplayEngine::EndingAppearance SolvingReplayEngine::endingAppearance(double time)
{
    // A time of 0.12 gives x = 0.25, hence scale about 0.82 and opacity 0.5. Opacity is full from
    // x = 0.5 on, while the scale is still settling. Negative times count as 0, where scale and
    // opacity are both 0.
    if (time < PopInDuration) {
        // An ease-out that overshoots to about 1.088 halfway and settles at exactly 1.
        const double x = std::max(time, 0.0) / PopInDuration;
        const double c = x - 1.0;
        return EndingAppearance {1.0 + 2.70158 * c * c * c + 1.70158 * c * c, std::min(2.0 * x, 1.0), std::nullopt};
    }
    // The position starts at -0.3 and grows by 1.6 per 0.6 s, so it is 0.5, the middle of the
    // badge, at 0.78 s. Starting below 0 lets drawEnding() bring the band in from outside the
    // badge.
    if (time < EndingAnimationDuration)
        return EndingAppearance {1.0, 1.0, (time - PopInDuration) / ShimmerDuration * 1.6 - 0.3};
    return EndingAppearance {};
}

QColor SolvingReplayEngine::endingBadgeColor(const platform::Color &solvedColor)
{
    const platform::Color raised = ktColorByScalingSaturation(solvedColor, 0.5);
    const std::optional<platform::Color> srgb = ktUsingColorSpace(raised, QColorSpace(QColorSpace::SRgb));
    return (srgb ? *srgb : raised).toQColor();
}

QString SolvingReplayEngine::solvedMessage(double solvingTime)
{
    // The time is put in after the lookup, so a translation may place it anywhere but must keep
    // the "%@". A time of zero or less gives the message without one.
    if (solvingTime > 0)
        return VantrelUILocalizedString(u"Solved in %@!"_s).replace(u"%@"_s, PuzzleTimer::formattedTimeString(solvingTime));
    return VantrelUILocalizedString(u"Solved!"_s);
}

bool SolvingReplayEngine::isLightColor(const QColor &color)
{
    if (!color.isValid())
        return false;
    const QColor rgb = color.toRgb();
    // This is relative luminance, computed on linear components. Around 0.179 black and white text
    // contrast equally with the colour: pure blue (0.0722) counts as dark, pure green (0.7152) as
    // light.
    const double luminance = 0.2126 * linearised(rgb.redF()) + 0.7152 * linearised(rgb.greenF()) + 0.0722 * linearised(rgb.blueF());
    return luminance > 0.179;
}

void SolvingReplayEngine::drawEnding(QPainter &painter, const QRectF &bounds, const QString &message, const QColor &badgeColor, double scale, double opacity,
    std::optional<double> shimmerPosition)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The dimming carries the opacity in its own alpha and is painted before the transform, so it
    // covers the whole bounds while the badge pops in.
    painter.fillRect(bounds, QColor::fromRgbF(0, 0, 0, float(0.18 * opacity)));

    const QColor textColor = isLightColor(badgeColor) ? QColor::fromRgbF(0.11f, 0.11f, 0.12f) : QColor(Qt::white);
    double fontSize = std::max(6.0, 0.075 * bounds.height());
    QFont font = endingFont(painter.device(), fontSize);
    double lineWidth = QFontMetricsF(font, painter.device()).horizontalAdvance(message);
    if (lineWidth > 0.7 * bounds.width()) {
        fontSize *= 0.7 * bounds.width() / lineWidth;
        font = endingFont(painter.device(), fontSize);
    }
    const QFontMetricsF metrics(font, painter.device());
    lineWidth = metrics.horizontalAdvance(message);
    const double ascent = metrics.ascent();
    const double descent = metrics.descent();
    const double paddingX = 0.9 * fontSize;
    const double paddingY = 0.55 * fontSize;
    const QSizeF badgeSize(lineWidth + 2 * paddingX, ascent + descent + 2 * paddingY);
    const QPointF centre = bounds.center();
    const QRectF badge(centre.x() - badgeSize.width() / 2, centre.y() - badgeSize.height() / 2, badgeSize.width(), badgeSize.height());
    QPainterPath badgePath;
    badgePath.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);

    painter.setOpacity(painter.opacity() * opacity);
    // Scaling happens about the centre of the bounds. The floor keeps the matrix invertible when
    // the pop-in starts at scale 0.
    const double factor = std::max(0.01, scale);
    painter.translate(centre);
    painter.scale(factor, factor);
    painter.translate(-centre);

    // The shadow falls below the badge (the y axis points down here).
    ktDrawBlurredShadow(painter, badgePath, QColor::fromRgbF(0, 0, 0, 0.35f), QPointF(0, 0.12 * fontSize), 0.5 * fontSize);
    painter.fillPath(badgePath, badgeColor);

    if (shimmerPosition) {
        // The band travels from upper left to lower right across the badge and leaves it entirely.
        QPointF axis(0.55 / std::max(1.0, bounds.width()), 0.25 / std::max(1.0, bounds.height()));
        const double length = std::hypot(axis.x(), axis.y());
        axis /= length;
        // Half the badge's extent along the band's direction. Position -0.3 puts the band's centre
        // at -1.6 times this, and with 0.35 for half the band its leading edge is at -1.25, still
        // outside.
        const double half = (std::abs(axis.x()) * badge.width() + std::abs(axis.y()) * badge.height()) / 2;
        const double bandCentre = (2 * *shimmerPosition - 1) * half;
        const double halfBand = 0.35 * half;
        QLinearGradient gradient(badge.center() + axis * (bandCentre - halfBand), badge.center() + axis * (bandCentre + halfBand));
        // Both ends are transparent, so padding beyond them looks the same as not extending.
        gradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0));
        gradient.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.5f));
        gradient.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        painter.save();
        // The rectangle fill would otherwise colour the corners outside the rounded shape; the
        // inner restore drops the clip before the text is drawn.
        painter.setClipPath(badgePath, Qt::IntersectClip);
        painter.fillRect(badge, gradient);
        painter.restore();
    }

    painter.setFont(font);
    painter.setPen(textColor);
    // drawText() takes the baseline, which lies one descent above the bottom padding.
    painter.drawText(QPointF(badge.left() + paddingX, badge.bottom() - paddingY - descent), message);
    painter.restore();
}
