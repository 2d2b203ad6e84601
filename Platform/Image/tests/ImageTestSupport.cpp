/*
 * Makes the images and files the tests read: a picture without symmetry, encoded files, a JPEG
 * with chosen EXIF values, and GIFs and icons of plain colours. Some come from Qt's writers,
 * others from this library's own encoder, destination and metadata classes. A file that cannot be
 * made throws std::runtime_error, so that a test does not go on with unusable data.
 */
#include "ImageTestSupport.h"

#include <Platform/Image/GIFBlockReader.h>
#include <Platform/Image/GIFEncoder.h>
#include <Platform/Image/ImageDestination.h>
#include <Platform/Image/ImageMetadata.h>
#include <Platform/Image/ImageProperties.h>

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <stdexcept>

namespace vantrel::test
{

QImage asymmetricImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red grows to the right, green downwards; blue marks the top-left quadrant.
            const int red = width > 1 ? 255 * x / (width - 1) : 0;
            // A side of one pixel would divide by zero, so its gradient is 0. With a height of 4
            // the rows get 0, 85, 170 and 255.
            const int green = height > 1 ? 255 * y / (height - 1) : 0;
            // The halves are rounded down: a 5 × 3 picture has blue at two pixels only, and one
            // that is a single pixel wide or high has none.
            const int blue = (x < width / 2 && y < height / 2) ? 255 : 0;
            image.setPixel(x, y, qRgb(red, green, blue));
        }
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is a name known to Qt, such as "png"; quality and compression stay at the
    // writer's defaults.
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        throw std::runtime_error("could not encode a test image");
    return bytes;
}

QByteArray jpegWithExif(int width, int height, int orientation, std::optional<QSize> exifPixelDimensions, const QList<int> &subjectArea)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    // Painting has to end before the image is encoded below.
    painter.end();
    platform::ImageMetadata metadata;
    metadata.setValueMatchingImageProperty(platform::ImageProperty::TIFFDictionary, platform::ImageProperty::TIFFOrientation, orientation);
    // Independent of the real size, so a test can let a 40 × 30 file claim 4000 × 3000. Without a
    // value neither tag is set.
    if (exifPixelDimensions) {
        metadata.setValueMatchingImageProperty(
            platform::ImageProperty::ExifDictionary, platform::ImageProperty::ExifPixelXDimension, exifPixelDimensions->width());
        metadata.setValueMatchingImageProperty(
            platform::ImageProperty::ExifDictionary, platform::ImageProperty::ExifPixelYDimension, exifPixelDimensions->height());
    }
    if (!subjectArea.isEmpty()) {
        QVariantList values;
        for (int value : subjectArea)
            values.append(value);
        metadata.setValueMatchingImageProperty(platform::ImageProperty::ExifDictionary, platform::ImageProperty::ExifSubjectArea, values);
    }
    // The metadata goes into the finished JPEG, so the picture has to be encoded first.
    const auto jpeg = metadata.replacingMetadata(encoded(image, "jpeg"));
    if (!jpeg)
        throw std::runtime_error("could not write EXIF into a test JPEG");
    return *jpeg;
}

// Makes one frame per delay, each filled with a single colour; without a loop count the encoder is
// given none.
QByteArray solidGIF(QSize size, const QList<int> &delayCentiseconds, std::optional<int> loopCount)
{
    static const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    std::vector<platform::GIFEncoderFrame> frames;
    for (qsizetype i = 0; i < delayCentiseconds.size(); ++i) {
        QImage image(size, QImage::Format_RGB32);
        // The colours repeat after five frames, so the sixth is red again.
        image.fill(colors[i % 5]);
        // The encoder takes seconds: 20 becomes 0.2. Dividing by an integer 100 would turn it into
        // 0.
        frames.push_back({image, delayCentiseconds[i] / 100.0});
    }
    const auto gif = platform::GIFEncoder::encode(frames, loopCount);
    if (!gif)
        throw std::runtime_error("could not encode a test GIF");
    return *gif;
}

QByteArray squareICO(const QList<int> &sides)
{
    // The number of images is fixed here, so the list needs at least one side.
    auto destination = platform::ImageDestination::create(platform::ImageType::ICO, int(sides.size()));
    for (int side : sides) {
        QImage image(side, side, QImage::Format_ARGB32);
        // The colour tells which entry was read; sides up to 255 keep both channels in range.
        image.fill(QColor(side, 0, 255 - side));
        destination->addImage(image, std::nullopt);
    }
    if (!destination->finalize())
        throw std::runtime_error("could not encode a test ICO");
    return destination->data();
}

// Returns a copy of the GIF in which image number frame, counted from 0, no longer decodes.
QByteArray corruptGIFFrame(const QByteArray &gif, int frame)
{
    const auto layout = platform::GIFBlockReader::read(gif);
    if (!layout)
        throw std::runtime_error("not a GIF");
    int seen = 0;
    for (const platform::GIFBlock &block : layout->blocks) {
        // The counter advances only for image blocks, because the first condition skips extensions
        // before it is reached. For frame 1 the first image is passed over and the second one
        // taken.
        if (block.kind != platform::GIFBlock::Kind::Image || seen++ != frame)
            continue;
        QByteArray corrupt = gif;
        const quint8 packed = quint8(gif.at(block.offset + 9));
        // The code size follows the 10-byte image descriptor and the local colour table, if there
        // is one. A packed byte of 0x81 means 4 colours, so the table takes 12 bytes and the code
        // size is at offset 22 of the block.
        const qsizetype codeSize = block.offset + 10 + ((packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0);
        // An LZW minimum code size above 11 cannot start a valid code stream.
        corrupt[codeSize] = char(0x0F);
        // Just one byte differs and no length changes, so the block walk still finds every frame.
        return corrupt;
    }
    throw std::runtime_error("no such frame");
}

} // namespace vantrel::test
