/*
 * Draws twelve spokes whose opacity pattern a repeating timer turns one spoke at a time.
 * setAnimating() creates and drops the timer, whose callback advances m_step and asks for a
 * repaint; paintEvent() derives each spoke's opacity from m_step. Stopping leaves m_step as it is,
 * so a later start goes on from there.
 */
#include "SpinningIndicator.h"

#include <Platform/Core/Dispatch/Timer.h>

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace platform
{

SpinningIndicator::SpinningIndicator(QWidget *parent, ControlSize size)
    : QWidget(parent)
    , m_controlSize(size)
{
    setControlSize(size);
    setAccessibleName(tr("Progress"));
}

SpinningIndicator::~SpinningIndicator()
{
    // A scheduled repeating timer lives until it is invalidated.
    if (m_timer)
        m_timer->invalidate();
}

void SpinningIndicator::setControlSize(ControlSize size)
{
    m_controlSize = size;
    const int side = size == ControlSize::small ? 16 : 32;
    setFixedSize(side, side);
}

void SpinningIndicator::setAnimating(bool animating)
{
    if (animating == isAnimating())
        return;
    // isAnimating() was true to get here, so m_timer is not null.
    if (!animating) {
        m_timer->invalidate();
        m_timer.reset();
        return;
    }
    QPointer<SpinningIndicator> self(this);
    m_timer = Timer::scheduledTimer(StepInterval, true, [self](Timer &timer) {
        if (!self) {
            timer.invalidate();
            return;
        }
        self->m_step = (self->m_step + 1) % 12;
        self->update();
    });
}

bool SpinningIndicator::isAnimating() const
{
    return m_timer && m_timer->isValid();
}

void SpinningIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0;
    QColor colour = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        // The spoke at m_step is faintest and the one before it opaque. With m_step 3, spoke 3
        // gets 0 / 11 and alpha 0.15, spoke 2 gets (2 - 3 + 12) % 12 = 11 and alpha 1.0; the + 12
        // keeps the remainder from going negative.
        colour.setAlphaF(float(0.15 + 0.85 * (((i - m_step + 12) % 12) / 11.0)));
        painter.setPen(QPen(colour, radius / 6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.rotate(30);
    }
}

} // namespace platform
