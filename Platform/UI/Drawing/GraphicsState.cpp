/*
 * Pairs each QPainter save with a restore through an object's lifetime, so nested drawing unwinds
 * in reverse order.
 */
#include "GraphicsState.h"

namespace platform
{

GraphicsStateSaver::GraphicsStateSaver(QPainter &painter)
    : m_painter(painter)
{
    m_painter.save();
}

GraphicsStateSaver::~GraphicsStateSaver()
{
    m_painter.restore();
}

void performWithStatePreservation(QPainter &painter, const std::function<void()> &drawing)
{
    GraphicsStateSaver saver(painter);
    drawing();
}

} // namespace platform
