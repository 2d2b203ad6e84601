/*
 * Paints table cells from a QVariant and measures them to match. Plain text and the text beside an
 * image both end in drawLine(), which insets, elides and centres one line; HTML goes through a
 * temporary QTextDocument instead. Each draw() restores the painter's state and caches nothing
 * between calls, so one renderer can serve many columns. TextInset enters both the drawing and the
 * size calculations, which have to change together.
 */
#include "CellRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>

namespace platform
{

namespace
{

constexpr double TextInset = 2.0;

QString textOf(const QVariant &value)
{
    // The exact type is tested, so a text column given an ImageText shows its text without the
    // image.
    if (value.canConvert<ImageText>() && value.userType() == qMetaTypeId<ImageText>())
        return value.value<ImageText>().text;
    return value.toString();
}

void drawLine(QPainter &painter, const QRectF &rect, const QString &text, const CellRenderState &state, Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(state.font);
    painter.setPen(state.textColor);
    const QRectF inner = rect.adjusted(TextInset, 0, -TextInset, 0);
    // Elided to the inset width: a 100-wide cell leaves 96 for the text.
    const QString elided = QFontMetricsF(state.font).elidedText(text, Qt::ElideRight, inner.width());
    painter.drawText(inner, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, elided);
    painter.restore();
}

} // namespace

CellRenderer::~CellRenderer() = default;

QSizeF CellRenderer::cellSize(const QVariant &value, const QFont &font, double width) const
{
    Q_UNUSED(value);
    Q_UNUSED(width);
    // Width 0 reports no natural width; only the line height is meaningful here.
    return {0, QFontMetricsF(font).height()};
}

QString CellRenderer::accessibleText(const QVariant &value) const
{
    return value.toString();
}

QString TextCellRenderer::accessibleText(const QVariant &value) const
{
    return textOf(value);
}

QString HTMLCellRenderer::accessibleText(const QVariant &value) const
{
    QTextDocument document;
    document.setHtml(value.toString());
    return document.toPlainText();
}

QString ImageTextCellRenderer::accessibleText(const QVariant &value) const
{
    return value.value<ImageText>().text;
}

TextCellRenderer::TextCellRenderer(Qt::Alignment alignment)
    : m_alignment(alignment)
{
}

void TextCellRenderer::setFont(const QFont &font)
{
    m_font = font;
    // From here on draw() and cellSize() both prefer this font over the one the table passes.
    m_hasFont = true;
}

void TextCellRenderer::draw(QPainter &painter, const QRectF &rect, const QVariant &value, const CellRenderState &state) const
{
    CellRenderState own = state;
    if (m_hasFont)
        own.font = m_font;
    drawLine(painter, rect, textOf(value), own, m_alignment);
}

QSizeF TextCellRenderer::cellSize(const QVariant &value, const QFont &font, double width) const
{
    Q_UNUSED(width);
    const QFontMetricsF metrics(m_hasFont ? m_font : font);
    return {metrics.horizontalAdvance(textOf(value)) + 2 * TextInset, metrics.height()};
}

void HTMLCellRenderer::draw(QPainter &painter, const QRectF &rect, const QVariant &value, const CellRenderState &state) const
{
    QTextDocument document;
    document.setDefaultFont(state.font);
    document.setDocumentMargin(TextInset);
    document.setHtml(value.toString());
    // The width has to be set before size() is read, since wrapping decides the height.
    document.setTextWidth(rect.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, state.textColor);
    painter.save();
    const double height = document.size().height();
    // A 20-high document in a 40-high cell starts 10 down; one taller than the cell starts at the
    // top and is cut off below.
    const double top = rect.top() + qMax(0.0, (rect.height() - height) / 2);
    painter.translate(rect.left(), top);
    // The painter's origin is now the document's top, so the clip is shifted back to the cell: in
    // that example it runs from -10 to 30.
    painter.setClipRect(QRectF(0, rect.top() - top, rect.width(), rect.height()));
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

QSizeF HTMLCellRenderer::cellSize(const QVariant &value, const QFont &font, double width) const
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(TextInset);
    document.setHtml(value.toString());
    if (width > 0)
        document.setTextWidth(width);
    return document.size();
}

void ImageTextCellRenderer::draw(QPainter &painter, const QRectF &rect, const QVariant &value, const CellRenderState &state) const
{
    const ImageText content = value.value<ImageText>();
    QRectF textRect = rect;
    if (!content.image.isNull()) {
        const double side = qMax(0.0, rect.height() - 2);
        // In a 20-high cell side is 18, so a 36 x 18 image becomes 18 x 9 and sits 5.5 below the
        // top.
        const QSizeF size = QSizeF(content.image.size()).scaled(side, side, Qt::KeepAspectRatio);
        const QRectF imageRect(rect.left() + TextInset, rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(imageRect, content.image);
        painter.restore();
        textRect.setLeft(imageRect.right() + TextInset);
    }
    drawLine(painter, textRect, content.text, state, Qt::AlignLeft);
}

QSizeF ImageTextCellRenderer::cellSize(const QVariant &value, const QFont &font, double width) const
{
    Q_UNUSED(width);
    const ImageText content = value.value<ImageText>();
    const QFontMetricsF metrics(font);
    // The line height is reserved for the image's width, even when there is no image.
    return {metrics.height() + metrics.horizontalAdvance(content.text) + 3 * TextInset, metrics.height()};
}

} // namespace platform
