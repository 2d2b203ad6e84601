/*
 * Draws an image and then text to its right within one cell frame. Drawing first shrinks the
 * stored image to the frame, then places it and leaves the remaining width to the superclass. The
 * measuring methods read that same stored size, so what they return can change after a draw.
 */
#include "KTImageTextCell.h"

#include <QtGui/QPainter>

#include <cmath>

KTImageTextCell::KTImageTextCell()
{
    commonInit();
}

KTImageTextCell::KTImageTextCell(const QString &text)
    : KTVerticallyCenteredTextFieldCell(text)
{
    commonInit();
}

KTImageTextCell::~KTImageTextCell() = default;

void KTImageTextCell::commonInit()
{
    setWraps(false);
    m_imageTextPadding = 4.0;
}

void KTImageTextCell::scaleImageForFrame(const QRectF &frame)
{
    if (!m_image)
        return;
    const QSizeF size = m_image->size;
    const double room = frame.height() - 2;
    // A 40 × 20 image in a frame 18 high has room for 16 and becomes 32 × 16.
    if (size.height() > room && size.height() > 0)
        m_image->size = QSizeF(size.width() * room / size.height(), room);
}

QRectF KTImageTextCell::imageRectForFrame(const QRectF &frame) const
{
    if (!m_image)
        return {};
    const QSizeF size = m_image->size;
    // Rounding up keeps the offset whole: 16 in a frame 21 high starts ceil(2.5) = 3 down.
    return QRectF(frame.x() + ImageInset, frame.y() + std::ceil((frame.height() - size.height()) / 2), size.width(), size.height());
}

QRectF KTImageTextCell::textFrameForFrame(const QRectF &frame) const
{
    if (!m_image)
        return frame;
    // With the default padding and an image 16 wide, text starts at 20, one point past the image's
    // right edge at 19.
    const double imagePart = m_imageTextPadding + imageWidth();
    return frame.adjusted(imagePart, 0, 0, 0);
}

QRectF KTImageTextCell::editingFrameForFrame(const QRectF &frame) const
{
    return frame.adjusted(imageWidth() + ImageInset, 0, 0, 0);
}

QSizeF KTImageTextCell::cellSizeForBounds(const QRectF &bounds) const
{
    const QSizeF text = KTVerticallyCenteredTextFieldCell::cellSizeForBounds(bounds);
    return QSizeF(text.width() + imageWidth() + ImageInset, text.height());
}

void KTImageTextCell::drawWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView)
{
    if (!m_image || m_image->isNull()) {
        KTVerticallyCenteredTextFieldCell::drawWithFrame(painter, frame, controlView);
        return;
    }
    // Must come before the strip and both rectangles, which depend on the size it may change.
    scaleImageForFrame(frame);
    // The text part gets the background from the superclass; the image strip would otherwise show what lies
    // below, a different colour beside the text in a row that draws its background.
    if (drawsBackground()) {
        const QRectF strip(frame.x(), frame.y(), m_imageTextPadding + imageWidth(), frame.height());
        painter.fillRect(strip, backgroundColor().toQColor());
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawImage(imageRectForFrame(frame), m_image->image);
    painter.restore();
    KTVerticallyCenteredTextFieldCell::drawWithFrame(painter, textFrameForFrame(frame), controlView);
}
