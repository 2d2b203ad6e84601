#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Images/KTNativeImage.h>
#include <KTUIKit/Text/KTVerticallyCenteredTextFieldCell.h>

#include <optional>

/**
 * A vertically centred text cell that draws an image left of its text, scaled down to the frame's height less
 * two points. The image is the cell's own value: once scaled for a frame, it keeps that size. Frames are in the
 * control view's flipped coordinates. Main thread only.
 */
class KTUIKIT_EXPORT KTImageTextCell : public KTVerticallyCenteredTextFieldCell
{
public:
    static constexpr double ImageInset = 3.0;

    KTImageTextCell();
    explicit KTImageTextCell(const QString &text);
    ~KTImageTextCell() override;

    std::optional<KTNativeImage> image() const { return m_image; }
    void setImage(const std::optional<KTNativeImage> &image) { m_image = image; }
    double imageTextPadding() const { return m_imageTextPadding; }
    void setImageTextPadding(double padding) { m_imageTextPadding = padding; }

    /** Shrinks the image (keeping its proportions) so that it fits \a frame's height less 2 points. */
    void scaleImageForFrame(const QRectF &frame);
    /** Where the image is drawn in \a frame: 3 points in, centred in height (rounded down the page). */
    QRectF imageRectForFrame(const QRectF &frame) const;
    /** The part of \a frame the text is drawn in: right of the image and its padding. */
    QRectF textFrameForFrame(const QRectF &frame) const;
    /** The frame an editor of the text gets: \a frame less the image width and 3 points on the left. */
    QRectF editingFrameForFrame(const QRectF &frame) const;
    /** The text's cell size widened by the image and 3 points. */
    QSizeF cellSizeForBounds(const QRectF &bounds) const override;

    void drawWithFrame(QPainter &painter, const QRectF &frame, QWidget *controlView) override;

private:
    void commonInit();
    double imageWidth() const { return m_image ? m_image->size.width() : 0.0; }

    std::optional<KTNativeImage> m_image;
    double m_imageTextPadding = 4.0;
};
