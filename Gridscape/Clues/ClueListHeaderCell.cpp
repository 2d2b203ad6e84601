#include "ClueListHeaderCell.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

ClueListHeaderCell::ClueListHeaderCell(QHeaderView *header)
    : QObject(header)
    , m_header(header)
{
    header->viewport()->installEventFilter(this);
}

bool ClueListHeaderCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_header->viewport() || event->type() != QEvent::Paint)
        return false;
    // Let the header draw its sections first, then add the line on top within the same paint event.
    m_header->viewport()->removeEventFilter(this);
    QCoreApplication::sendEvent(m_header->viewport(), event);
    m_header->viewport()->installEventFilter(this);
    QWidget *surface = m_header->viewport();
    QPainter painter(surface);
    const double pixel = 1.0 / surface->devicePixelRatioF();
    const QRectF bounds = surface->rect();
    painter.fillRect(QRectF(bounds.left(), bounds.height() - pixel, bounds.width(), pixel), surface->palette().color(QPalette::Mid));
    return true;
}
