/*
 * Paints one container of a shared layout manager. The index is checked at each paint rather than
 * when set, so an index out of range paints nothing. Layout changes do not repaint the view; its
 * owner calls update().
 */
#include "TextContainerView.h"

#include "TextLayoutManager.h"

#include <QtGui/QPainter>

namespace platform
{

TextContainerView::TextContainerView(std::shared_ptr<TextLayoutManager> layoutManager, int container, QWidget *parent)
    : QWidget(parent)
    , m_layoutManager(std::move(layoutManager))
    , m_container(container)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

TextContainerView::~TextContainerView() = default;

void TextContainerView::setContainerIndex(int container)
{
    m_container = container;
    update();
}

void TextContainerView::paintEvent(QPaintEvent *)
{
    if (!m_layoutManager || m_container < 0 || m_container >= m_layoutManager->textContainerCount())
        return;
    QPainter painter(this);
    m_layoutManager->draw(painter, m_container, QPointF(0, 0));
}

} // namespace platform
