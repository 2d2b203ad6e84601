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
};

} // namespace platform
