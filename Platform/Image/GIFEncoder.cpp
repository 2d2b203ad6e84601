#include "GIFEncoder.h"

#include "ColorQuantizer.h"
#include "Logging.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <memory>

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

bool putFrame(GifFileType *gif, const GIFEncoderFrame &frame)
{
    const QuantizedImage quantized = ColorQuantizer::quantize(frame.image);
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
        return false;

    GraphicsControlBlock control;
    control.DisposalMode = quantized.transparentIndex ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = int(std::clamp(std::lround(frame.delay * 100.0), 0L, 65535L));
    control.TransparentColor = quantized.transparentIndex.value_or(NO_TRANSPARENT_COLOR);
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK)
        return false;

    const int width = quantized.size.width();
    const int height = quantized.size.height();
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, map.get()) != GIF_OK)
        return false;
    for (int y = 0; y < height; ++y) {
        auto *row = const_cast<GifPixelType *>(quantized.indices.data() + size_t(y) * size_t(width));
        if (EGifPutLine(gif, row, width) != GIF_OK)
            return false;
    }
    return true;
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

    QByteArray buffer;
    Writer writer(&buffer);
    GifFileType *gif = writer.gif();
    if (!gif)
        return std::nullopt;
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) != GIF_OK)
        return std::nullopt;
    if (loopCount) {
        const int count = std::clamp(*loopCount, 0, 65535);
        const GifByteType repeat[3] = {1, GifByteType(count & 0xFF), GifByteType(count >> 8)};
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK
            || EGifPutExtensionBlock(gif, 11, reinterpret_cast<const GifByteType *>("NETSCAPE2.0")) != GIF_OK || EGifPutExtensionBlock(gif, 3, repeat) != GIF_OK
            || EGifPutExtensionTrailer(gif) != GIF_OK)
            return std::nullopt;
    }
    for (const GIFEncoderFrame &frame : frames) {
        if (!putFrame(gif, frame)) {
            qCWarning(lcPlatformImage) << "giflib could not write a frame:" << GifErrorString(gif->Error);
            return std::nullopt;
        }
    }
    if (!writer.close())
        return std::nullopt;
    return buffer;
}

} // namespace platform
