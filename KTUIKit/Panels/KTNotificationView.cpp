/*
 * Paints a note beside an icon on a rounded, see-through black background and reports a click or
 * key as closeRequested(), leaving the closing itself to whoever listens. Measuring and painting
 * are separate: sizeForText() gives the size the text needs, while paintEvent() fits the text into
 * whatever size the widget has. The view sizes itself once, in the constructor, so after
 * setNoteText() the caller has to apply sizeForText().
 */
#include "KTNotificationView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

KTNotificationView::KTNotificationView(QWidget *parent)
    : QWidget(parent)
{
    m_noteIcon = QApplication::windowIcon();
    if (m_noteIcon.isNull())
        m_noteIcon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::ClickFocus);
    // There is no note yet, so this gives 92 by 72: the icon and its margins.
    resize(sizeForText());
}

KTNotificationView::~KTNotificationView() = default;

void KTNotificationView::setNoteText(const QString &text)
{
    m_noteText = text;
    update();
}

QFont KTNotificationView::noteFont() const
{
    QFont font = QApplication::font();
    font.setPointSizeF(20);
    font.setBold(true);
    return font;
}

QSize KTNotificationView::idealTextSize() const
{
    if (m_noteText.isEmpty())
        return {0, 0};
    const QFontMetrics metrics(noteFont());
    // The very tall rectangle leaves the width as the sole limit. A single word wider than 300 is
    // not broken, so the result can be wider than that.
    return metrics.boundingRect(QRect(0, 0, textWrapWidth, 100000), Qt::TextWordWrap, m_noteText).size();
}

QSize KTNotificationView::sizeForText() const
{
    const QSize text = idealTextSize();
    // A text of 200 by 60 gives a view of 292 by 100; a text up to 32 high leaves the height at
    // 72.
    const int width = standardIconSize.width() + iconLeftMargin + iconRightMargin + text.width() + textRightMargin;
    const int height = std::max(standardIconSize.height() + iconTopMargin + viewBottomMargin, text.height() + textTopMargin + viewBottomMargin);
    return {width, height};
}

void KTNotificationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode overwrites the old pixels, alpha included; filling with transparent in the
    // normal mode would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(rounded, QColor(0, 0, 0, int(0.7 * 255)));

    const QRect iconRect(iconLeftMargin, iconTopMargin, standardIconSize.width(), standardIconSize.height());
    m_noteIcon.paint(&painter, iconRect);

    const int textLeft = iconLeftMargin + standardIconSize.width() + textLeftMargin;
    const QRect textRect(textLeft, textTopMargin, width() - textRightMargin - textLeft, height() - textTopMargin - viewBottomMargin);
    painter.setFont(noteFont());
    // The shadow: black, offset two points right and down.
    painter.setPen(Qt::black);
    painter.drawText(textRect.translated(2, 2), Qt::TextWordWrap, m_noteText);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::TextWordWrap, m_noteText);
}

void KTNotificationView::mousePressEvent(QMouseEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl-drag moves the panel by its background instead of dismissing it.
        m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
        event->accept();
        return;
    }
    Q_EMIT closeRequested();
}

void KTNotificationView::mouseMoveEvent(QMouseEvent *event)
{
    // With Ctrl pressed at (500, 300) and the frame at (450, 280) the offset is (50, 20), so a
    // move to (520, 310) puts the frame at (470, 290). Letting go of Ctrl stops the move.
    if ((event->buttons() & Qt::LeftButton) && (event->modifiers() & Qt::ControlModifier))
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
}

void KTNotificationView::keyPressEvent(QKeyEvent *)
{
    Q_EMIT closeRequested();
}
