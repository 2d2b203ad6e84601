/*
 * Lays out and paints a titled frame around one content widget. The geometry is a chain:
 * titleRect() sets the height of the band, borderRect() takes what is left below it, and
 * contentFrame() takes the margins off that. These are virtual and are called afresh for placing
 * and painting, so an override of one carries through to those derived from it. Changes that
 * affect the content's position must call placeContentView(), while the others need just a
 * repaint.
 */
#include "Box.h"

#include <Platform/UI/Appearance/DrawingAppearanceScope.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cmath>

namespace platform
{

Box::Box(QWidget *parent)
    : View(parent)
    , m_titleFont(QApplication::font(this))
{
    // Scales the application's font to eleven twelfths, so 12 points become 11.
    m_titleFont.setPointSizeF(m_titleFont.pointSizeF() * 11.0 / 12.0);
}

Box::~Box() = default;

void Box::setTitle(const QString &title)
{
    m_title = title;
    // The content is not placed again, because the band's height comes from the font and not from
    // the text.
    update();
}

void Box::setTitleFont(const QFont &font)
{
    m_titleFont = font;
    placeContentView();
    update();
}

QRectF Box::titleRect() const
{
    // The box's own font, also when a subclass draws its title in another.
    const QFontMetricsF metrics(m_titleFont);
    // Rounds up so that the last glyph is not cut by the clip in drawTitle(). An advance of 40.3
    // gives 41 plus 4 of padding, 45 in all.
    const double width = std::ceil(metrics.horizontalAdvance(m_title)) + 2 * TitlePadding;
    return QRectF(TitleInset, 0, width, std::ceil(metrics.height()));
}

QRectF Box::borderRect() const
{
    const double top = titleRect().height();
    // With a 200x100 box and a title 14 high, the border is 200x86 starting at y 14, and margins
    // of 5 leave the content 190x76 at (5, 19). The lower bound of 0 covers a box shorter than its
    // title.
    return QRectF(0, top, width(), std::max(0.0, height() - top));
}

QRectF Box::contentFrame() const
{
    return borderRect().marginsRemoved(m_contentViewMargins);
}

void Box::setContentViewMargins(const QMarginsF &margins)
{
    m_contentViewMargins = margins;
    placeContentView();
}

QWidget *Box::setContentView(QWidget *view)
{
    QWidget *previous = m_contentView;
    // Null here means nothing was replaced, so a caller that deletes the returned widget does not
    // delete the one still in use.
    if (previous == view)
        return nullptr;
    if (previous)
        previous->hide();
    m_contentView = view;
    if (view) {
        view->setParent(this);
        placeContentView();
        // Reparenting hides a widget, so it has to be shown again explicitly.
        view->show();
    }
    update();
    return previous;
}

void Box::setTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
}

void Box::placeContentView()
{
    if (m_contentView)
        m_contentView->setGeometry(contentFrame().toAlignedRect());
}

void Box::resizeEvent(QResizeEvent *event)
{
    View::resizeEvent(event);
    placeContentView();
}

void Box::drawBorderAndFill(QPainter &painter)
{
    if (m_transparent)
        return;
    // A faint fill inside a one-pixel line with rounded corners. (The style's group-box frame would leave room
    // for a title of its own above the border.)
    const QRectF border = QRectF(borderRect().toAlignedRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The half-pixel inset puts the one-pixel line on pixel centres, where it stays sharp. It also
    // takes one pixel off both dimensions, so a very small box may have nothing left to draw.
    if (border.width() <= 0 || border.height() <= 0)
        return;
    const QPalette colors = palette();
    // The palette counts as dark when its window colour is less light than its text; fill and line
    // are then slightly more opaque.
    const bool dark = colors.color(QPalette::Window).lightness() < colors.color(QPalette::WindowText).lightness();
    QColor fill = colors.color(QPalette::WindowText);
    fill.setAlphaF(dark ? 0.06 : 0.04);
    QColor line = colors.color(QPalette::WindowText);
    line.setAlphaF(dark ? 0.22 : 0.18);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(border, 4, 4);
    painter.restore();
}

void Box::drawTitle(QPainter &painter, const QRectF &rect, const QColor &color, const QFont &font)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.setClipRect(rect);
    painter.drawText(rect.adjusted(TitlePadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    painter.restore();
}

void Box::paintEvent(QPaintEvent *)
{
    DrawingAppearanceScope scope(this);
    QPainter painter(this);
    drawBorderAndFill(painter);
    drawTitle(painter, titleRect(), palette().color(QPalette::WindowText), titleFont());
}

} // namespace platform
