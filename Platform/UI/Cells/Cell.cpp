/*
 * Supplies the shared default behaviour of cells and controls: both derive their string and
 * integer forms from the virtual objectValue(), so a subclass that overrides it changes these too.
 * A cell paints its optional background before its interior, and a control sends its action
 * through the responder code.
 */
#include "Cell.h"
#include "Control.h"

#include <Platform/UI/Responders/ResponderChain.h>

#include <QPainter>

namespace platform
{

Cell::~Cell() = default;

void Cell::drawWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView)
{
    if (m_drawsBackground)
        painter.fillRect(frame, m_backgroundColor.toQColor());
    drawInteriorWithFrame(painter, frame, controlView);
}

QString Cell::stringValue() const
{
    const QVariant value = objectValue();
    return value.isValid() ? value.toString() : QString();
}

qint64 Cell::integerValue() const
{
    return objectValue().toLongLong();
}

Control::~Control() = default;

QString Control::stringValue() const
{
    const QVariant value = objectValue();
    return value.isValid() ? value.toString() : QString();
}

qint64 Control::integerValue() const
{
    return objectValue().toLongLong();
}

bool Control::sendAction(QObject *sender)
{
    // A control without an action reports false, as nothing was sent.
    if (action().isEmpty())
        return false;
    return platform::sendAction(action(), target(), sender);
}

} // namespace platform
