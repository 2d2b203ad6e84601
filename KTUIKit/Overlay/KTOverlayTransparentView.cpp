#include "KTOverlayTransparentView.h"

#include <QPaintEvent>
#include <QPainter>

KTOverlayTransparentView::KTOverlayTransparentView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

KTOverlayTransparentView::~KTOverlayTransparentView() = default;

void KTOverlayTransparentView::paintEvent(QPaintEvent *event)
{
    // Clear over what is there leaves it as it is: the grid under the overlay stays visible around the field.
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(event->rect(), Qt::transparent);
}
