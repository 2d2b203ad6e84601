#include "GIFEncoder.h"

#include "ColorQuantizer.h"
#include "Logging.h"

#include <gif_lib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

namespace platform
{

namespace
{

int appendToBuffer(GifFileType *gif, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

struct MapDeleter
{
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

class Writer
{
public:
    explicit Writer(QByteArray *buffer)
    {
        int error = 0;
        m_gif = EGifOpen(buffer, appendToBuffer, &error);
    }
    ~Writer()
    {
        if (m_gif)
            EGifCloseFile(m_gif, nullptr);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    GifFileType *gif() const { return m_gif; }
    bool close()
    {
        int error = 0;
        const bool closed = EGifCloseFile(m_gif, &error) == GIF_OK;
        m_gif = nullptr;
        return closed;
    }

private:
    GifFileType *m_gif = nullptr;
};

/** Whether every pixel of \a image (32 bits, alpha first) is at least half opaque, so that it is stored without a transparent entry. */
bool isOpaque(const QImage &image)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(row[x]) < 128)
                return false;
        }
    }
    return true;
}

/**
 * The smallest rectangle outside which \a image equals \a previous (both of one 32-bit format, same size); a single pixel when
 * they are the same, since a GIF frame cannot be empty.
 */
QRect changedArea(const QImage &image, const QImage &previous)
{
    const int width = image.width();
    const auto rowsDiffer = [&](int y) { return std::memcmp(image.constScanLine(y), previous.constScanLine(y), size_t(width) * sizeof(QRgb)) != 0; };
    int top = 0;
    while (top < image.height() && !rowsDiffer(top))
        ++top;
    if (top == image.height())
        return QRect(0, 0, 1, 1);
    int bottom = image.height() - 1;
    while (bottom > top && !rowsDiffer(bottom))
        --bottom;
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(previous.constScanLine(y));
        for (int x = 0; x < left; ++x) {
            if (a[x] != b[x]) {
                left = x;
                break;
            }
        }
        for (int x = width - 1; x > right; --x) {
            if (a[x] != b[x]) {
                right = x;
                break;
            }
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Each frame is written by a giflib writer of its own into a buffer of its own, from which the image block is
// taken: the logical screen (13 bytes, no global colour table) before it and the trailer after it are dropped.
constexpr qsizetype ScreenHeaderLength = 13;

/**
 * \a image compressed as a frame of a \a canvas sized GIF. When \a previous (the frame shown before it) has the
 * same size and both are opaque, only the part that differs from it is stored, over the picture left in place.
 */
std::optional<GIFCompressedFrame> encodeFrame(const QImage &frame, const QImage &previousFrame, QSize canvas)
{
    // Compared premultiplied, the form drawn pictures come in (pixels equal there look the same); only the part
    // stored is converted for the palette.
    const QImage image = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QRect area = image.rect();
    if (!previousFrame.isNull() && previousFrame.size() == image.size()) {
        const QImage previous = previousFrame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (isOpaque(image) && isOpaque(previous))
            area = changedArea(image, previous);
    }
    const QuantizedImage quantized = ColorQuantizer::quantize(area == image.rect() ? image : image.copy(area));
    // giflib takes palettes of 2, 4, …, 256 entries.
    int bits = 1;
    while ((1 << bits) < quantized.palette.size())
        ++bits;
    std::vector<GifColorType> colors(size_t(1) << bits, GifColorType {0, 0, 0});
    for (qsizetype i = 0; i < quantized.palette.size(); ++i) {
        const QRgb rgb = quantized.palette[i];
        colors[size_t(i)] = GifColorType {GifByteType(qRed(rgb)), GifByteType(qGreen(rgb)), GifByteType(qBlue(rgb))};
    }
    const std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(int(colors.size()), colors.data()));
    if (!map)
        return std::nullopt;

    QByteArray buffer;
    Writer writer(&buffer);
    GifFileType *gif = writer.gif();
    if (!gif || EGifPutScreenDesc(gif, canvas.width(), canvas.height(), 8, 0, nullptr) != GIF_OK)
        return std::nullopt;
    const int width = quantized.size.width();
    const int height = quantized.size.height();
    if (EGifPutImageDesc(gif, area.x(), area.y(), width, height, false, map.get()) != GIF_OK)
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        auto *row = const_cast<GifPixelType *>(quantized.indices.data() + size_t(y) * size_t(width));
        if (EGifPutLine(gif, row, width) != GIF_OK) {
            qCWarning(lcPlatformImage) << "giflib could not write a frame:" << GifErrorString(gif->Error);
            return std::nullopt;
        }
    }
    if (!writer.close() || buffer.size() < ScreenHeaderLength + 2 || buffer.at(ScreenHeaderLength) != ',' || !buffer.endsWith(';'))
        return std::nullopt;
    GIFCompressedFrame encoded;
    encoded.imageBlock = buffer.mid(ScreenHeaderLength, buffer.size() - ScreenHeaderLength - 1);
    encoded.hasTransparency = quantized.transparentIndex.has_value();
    encoded.transparentIndex = quantized.transparentIndex.value_or(0);
    return encoded;
}

/** Encodes every frame, on as many threads as the machine has cores (at most eight); nothing when one fails. */
std::optional<std::vector<GIFCompressedFrame>> encodeFrames(const std::vector<GIFEncoderFrame> &frames, QSize canvas)
{
    std::vector<std::optional<GIFCompressedFrame>> encoded(frames.size());
    std::atomic<size_t> next {0};
    const auto work = [&] {
        for (size_t i = next++; i < frames.size(); i = next++)
            encoded[i] = GIFEncoder::compressFrame(frames[i].image, i > 0 ? frames[i - 1].image : QImage(), canvas);
    };
    const size_t threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, (frames.size() + 1) / 2});
    {
        std::vector<std::jthread> helpers;
        for (size_t i = 1; i < threads; ++i)
            helpers.emplace_back(work);
        work();
    }
    std::vector<GIFCompressedFrame> result;
    result.reserve(frames.size());
    for (std::optional<GIFCompressedFrame> &frame : encoded) {
        if (!frame)
            return std::nullopt;
        result.push_back(std::move(*frame));
    }
    return result;
}

void appendLittleEndian16(QByteArray &data, int value)
{
    data.append(char(value & 0xFF));
    data.append(char((value >> 8) & 0xFF));
}

} // namespace

std::optional<QByteArray> GIFEncoder::encode(const std::vector<GIFEncoderFrame> &frames, std::optional<int> loopCount)
{
    if (frames.empty())
        return std::nullopt;
    int width = 0;
    int height = 0;
    for (const GIFEncoderFrame &frame : frames) {
        if (frame.image.isNull() || frame.image.width() > 65535 || frame.image.height() > 65535)
            return std::nullopt;
        width = std::max(width, frame.image.width());
        height = std::max(height, frame.image.height());
    }

    const std::optional<std::vector<GIFCompressedFrame>> encoded = encodeFrames(frames, QSize(width, height));
    if (!encoded)
        return std::nullopt;
    std::vector<double> delays;
    delays.reserve(frames.size());
    for (const GIFEncoderFrame &frame : frames)
        delays.push_back(frame.delay);
    return assemble(QSize(width, height), *encoded, delays, loopCount);
}

std::optional<GIFCompressedFrame> GIFEncoder::compressFrame(const QImage &image, const QImage &previous, QSize canvas)
{
    if (image.isNull() || image.width() > canvas.width() || image.height() > canvas.height() || canvas.width() > 65535 || canvas.height() > 65535)
        return std::nullopt;
    try {
        return encodeFrame(image, previous, canvas);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

QByteArray GIFEncoder::assemble(QSize canvas, const std::vector<GIFCompressedFrame> &frames, const std::vector<double> &delays, std::optional<int> loopCount)
{
    const int width = canvas.width();
    const int height = canvas.height();
    // The file around the frames: header, logical screen without a global colour table (as giflib writes it), the
    // looping extension, each frame after its graphic control extension, and the trailer.
    QByteArray data("GIF89a");
    appendLittleEndian16(data, width);
    appendLittleEndian16(data, height);
    data.append(char(0x70)); // eight bits of colour resolution, no global colour table
    data.append(char(0)); // background colour index
    data.append(char(0)); // no pixel aspect ratio
    if (loopCount) {
        data.append("\x21\xFF\x0B"
                    "NETSCAPE2.0"
                    "\x03\x01",
            16);
        appendLittleEndian16(data, std::clamp(*loopCount, 0, 65535));
        data.append(char(0));
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const GIFCompressedFrame &frame = frames[i];
        // A frame with transparent pixels is cleared before the next one is drawn; the others stay in place, for
        // the next to draw only what changed.
        const int disposal = frame.hasTransparency ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        data.append("\x21\xF9\x04", 3);
        data.append(char((disposal << 2) | (frame.hasTransparency ? 1 : 0)));
        appendLittleEndian16(data, int(std::clamp(std::lround((i < delays.size() ? delays[i] : 0.0) * 100.0), 0L, 65535L)));
        data.append(char(frame.hasTransparency ? frame.transparentIndex : 0));
        data.append(char(0));
        data.append(frame.imageBlock);
    }
    data.append(';');
    return data;
}

} // namespace platform
