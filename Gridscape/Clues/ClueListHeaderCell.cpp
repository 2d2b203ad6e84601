#include "ClueListHeaderCell.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

ClueListHeaderCell::ClueListHeaderCell(QHeaderView *header)
    : QObject(header)
    , m_surface(header->viewport())
{
    m_surface->installEventFilter(this);
}

bool ClueListHeaderCell::eventFilter(QObject *watched, QEvent *event)
{
    // Only the surface's own pointer is compared: while the header is being destroyed it is no longer a header.
    if (event->type() != QEvent::Paint || watched != m_surface || !m_surface)
        return false;
    QWidget *surface = m_surface;
    // Let the header draw its sections first, then add the line on top within the same paint event.
    surface->removeEventFilter(this);
    QCoreApplication::sendEvent(surface, event);
    surface->installEventFilter(this);
    QPainter painter(surface);
    const double pixel = 1.0 / surface->devicePixelRatioF();
    const QRectF bounds = surface->rect();
    painter.fillRect(QRectF(bounds.left(), bounds.height() - pixel, bounds.width(), pixel), surface->palette().color(QPalette::Mid));
    return true;
}
