#include "KTRadialProgressCell.h"

#include <Platform/UI/Layout/ViewLayout.h>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

KTRadialProgressCell::KTRadialProgressCell()
{
    setBackgroundColor(platform::Color::white());
}

KTRadialProgressCell::~KTRadialProgressCell() = default;

double KTRadialProgressCell::doubleValue() const
{
    bool ok = false;
    const double value = objectValue().toDouble(&ok);
    return ok ? value : std::nan("");
}

QRectF KTRadialProgressCell::discRectForFrame(const QRectF &frame) const
{
    const double side = std::min(frame.width(), frame.height()) * m_sizeFraction;
    const double dx = (frame.width() - side) * 0.5;
    const double dy = (frame.height() - side) * 0.5;
    // Centred on both axes whatever the view's orientation, so a tall frame never pushes the disc out of it.
    return QRectF(frame.x() + dx, frame.y() + dy + m_nudge, side, side);
}

double KTRadialProgressCell::wedgeAngle() const
{
    const double value = doubleValue();
    double angle;
    if (!(m_maxValue > m_minValue) || std::isnan(value))
        angle = value >= m_maxValue ? 360.0 : 0.0;
    else
        angle = (value - m_minValue) / (m_maxValue - m_minValue) * 360.0;
    return std::clamp(angle, 0.0, 360.0);
}

std::unique_ptr<KTRadialProgressCell> KTRadialProgressCell::copy() const
{
    auto cell = std::make_unique<KTRadialProgressCell>();
    cell->setMinValue(m_minValue);
    cell->setMaxValue(m_maxValue);
    cell->setDoubleValue(doubleValue());
    cell->setProgressCompletedOverlayImage(m_overlayImage);
    cell->setVerticalPlacementNudgeFactor(m_nudge);
    cell->setPieChartCircleSizePercentage(m_sizeFraction);
    return cell;
}

QSizeF KTRadialProgressCell::cellSizeForBounds(const QRectF &bounds) const
{
    // Whatever room it gets: the disc scales with the frame.
    const double width = std::isfinite(bounds.width()) ? bounds.width() : 0.0;
    const double height = std::isfinite(bounds.height()) ? bounds.height() : 0.0;
    return {width, height};
}

void KTRadialProgressCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView)
{
    const QRectF disc = discRectForFrame(frame);
    const double value = doubleValue();
    if (m_drawsWhenEmpty || value > m_minValue) {
        painter.save();
        drawPie(painter, disc, !controlView || platform::isFlipped(controlView));
        painter.restore();
    }
    if (value >= m_maxValue && !m_overlayImage.isNull())
        painter.drawImage(disc, m_overlayImage);
}

void KTRadialProgressCell::drawPie(QPainter &painter, const QRectF &disc, bool flipped) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(disc);
    // Narrows whatever the view clipped already (a header, a neighbouring row), never widens it.
    painter.setClipPath(clip, Qt::IntersectClip);

    const double inset = m_frameWidth / 2.0;
    const QRectF oval = disc.adjusted(inset, inset, -inset, -inset);
    QPainterPath outline;
    outline.addEllipse(oval);
    painter.fillPath(outline, backgroundColor().toQColor());

    const double angle = wedgeAngle();
    if (angle != 0.0) {
        // Qt's angles turn counter-clockwise on screen: in a flipped view the wedge starts at the top (90°) and
        // runs clockwise, in an unflipped one it starts at the bottom (270°) and runs counter-clockwise.
        QPainterPath wedge;
        wedge.moveTo(oval.center());
        wedge.arcTo(oval, flipped ? 90.0 : 270.0, flipped ? -angle : angle);
        wedge.closeSubpath();
        painter.fillPath(wedge, m_wedgeColor.toQColor());
        if (angle != 360.0)
            painter.strokePath(wedge, QPen(m_frameColor.toQColor(), m_frameWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.strokePath(outline, QPen(m_frameColor.toQColor(), m_frameWidth));
}
