#pragma once

#include <PlatformImage/platformimage_export.h>

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

namespace platform
{

/** One frame for GIFEncoder: an image and how long it is shown. */
struct PLATFORMIMAGE_EXPORT GIFEncoderFrame
{
    QImage image;
    /** Seconds; written rounded to GIF's hundredths (0 to 655.35 s). */
    double delay = 0;
};

/** One frame compressed on its own by GIFEncoder::compressFrame(), waiting for GIFEncoder::assemble(). */
struct PLATFORMIMAGE_EXPORT GIFCompressedFrame
{
    /** The image descriptor, local colour table and LZW data. */
    QByteArray imageBlock;
    bool hasTransparency = false;
    int transparentIndex = 0;
};

/**
 * Writes GIF files, each frame compressed by giflib. Every frame gets its own palette from ColorQuantizer (exact
 * when it has at most 256 colours) and a graphic control extension with its delay; a frame with transparent
 * pixels has a transparent index and is cleared before the next frame is drawn. An opaque frame after an
 * opaque one of its size stores only the rectangle in which they differ (an animation that changes little stays
 * small and quick to write). The canvas is as large as the largest frame; frames sit at its top-left corner.
 * Frames are compressed on several threads at once.
 *
 * Pure functions; any thread.
 */
class PLATFORMIMAGE_EXPORT GIFEncoder
{
public:
    /**
     * The GIF of \a frames, looping \a loopCount times when given (0: for ever; without one the file has no
     * looping extension and plays once). Nothing for no frames, a null frame, a frame wider or taller than a
     * GIF can say (65535 pixels), or when giflib fails.
     */
    static std::optional<QByteArray> encode(const std::vector<GIFEncoderFrame> &frames, std::optional<int> loopCount);

    /**
     * \a image compressed as a frame of a GIF whose canvas is \a canvas, shown after \a previous (null for the
     * first frame), exactly as encode() compresses it. The frames of one GIF can be compressed in any order, on
     * any threads, for example each as soon as it is drawn. Nothing for a null image, one larger than the
     * canvas, or when giflib fails.
     */
    static std::optional<GIFCompressedFrame> compressFrame(const QImage &image, const QImage &previous, QSize canvas);
    /**
     * The GIF of \a frames, compressed by compressFrame() for \a canvas, in display order, each shown for its
     * delay in \a delays (seconds, as many as frames), looping as encode() says.
     */
    static QByteArray assemble(QSize canvas, const std::vector<GIFCompressedFrame> &frames, const std::vector<double> &delays, std::optional<int> loopCount);
};

} // namespace platform
