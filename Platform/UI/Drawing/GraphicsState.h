#pragma once

#include <PlatformUI/platformui_export.h>

#include <QPainter>

#include <functional>

namespace platform
{

/** Saves the painter's state (clip, transform, pen, brush, composition) for its lifetime. */
class PLATFORMUI_EXPORT GraphicsStateSaver
{
public:
    explicit GraphicsStateSaver(QPainter &painter);
    ~GraphicsStateSaver();
    GraphicsStateSaver(const GraphicsStateSaver &) = delete;
    GraphicsStateSaver &operator=(const GraphicsStateSaver &) = delete;

private:
    QPainter &m_painter;
};

/** Runs `drawing` with the painter's state saved before and restored after, even if it throws. */
PLATFORMUI_EXPORT void performWithStatePreservation(QPainter &painter, const std::function<void()> &drawing);

} // namespace platform
