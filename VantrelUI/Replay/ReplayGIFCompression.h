#pragma once

#include <VantrelUI/Replay/ReplayAnimationBuilder.h>
#include <VantrelUI/vantrelui_export.h>

#include <Platform/Image/GIFEncoder.h>

#include <QByteArray>
#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/**
 * Compresses the frames of a replay's animated GIF on the worker pool while later frames are still being drawn:
 * it takes each frame from a ReplayAnimationBuilder's frame handler, and holds an image only until the frame
 * and the one after it are compressed. The GIF is the same, byte for byte, as KTImage::animatedGIFData() makes
 * of the whole list (looping for ever). Frames are of one size.
 *
 * Frames are given on one thread (the builder's, the main thread); the compression runs on pool threads.
 * Held by std::shared_ptr (the pool's tasks hold it too).
 */
class VANTRELUI_EXPORT ReplayGIFCompression : public std::enable_shared_from_this<ReplayGIFCompression>
{
    struct PrivateTag
    {
    };

public:
    using Completion = std::function<void(std::optional<QByteArray> data)>;

    [[nodiscard]] static std::shared_ptr<ReplayGIFCompression> make();
    explicit ReplayGIFCompression(PrivateTag);

    /** A frame handler for the builder, feeding this compression (which it keeps alive). */
    ReplayAnimationBuilder::FrameHandler frameHandler();
    void addFrame(const QImage &image, ReplayAnimationBuilder::FramePlacement placement);

    /**
     * Every frame is in: once the last is compressed, \a completion runs once, on a pool thread (or at once when
     * nothing is left to do), with the GIF of the frames shown for \a durations (one per frame, in display
     * order), or nothing when a frame could not be compressed, the durations do not match or it was cancelled.
     */
    void finish(std::vector<double> durations, Completion completion);
    /** finish(), waiting for the GIF: for callers that must have it now (never while holding up long). */
    std::optional<QByteArray> finishAndWait(std::vector<double> durations);
    /** Compresses nothing more and lets the frames go; a pending completion receives nothing. */
    void cancel();
    bool isCancelled() const { return m_cancelled; }

private:
    void submit(size_t slot, const QImage &image, const QImage &previous);
    void compressed(size_t slot, std::optional<platform::GIFCompressedFrame> frame);
    void completeIfDone(std::unique_lock<std::mutex> &lock);

    std::atomic<bool> m_cancelled {false};
    std::mutex m_mutex;
    QSize m_canvas;
    // Slot 0 is the opening picture, put in front at the end; appended frames fill slots 1, 2, ….
    std::vector<std::optional<platform::GIFCompressedFrame>> m_frames {std::nullopt};
    bool m_hasFront = false;
    bool m_failed = false;
    size_t m_pending = 0;
    QImage m_front;
    // The first appended frame is compressed against the opening picture, which comes last.
    QImage m_first;
    QImage m_previous;
    std::optional<std::vector<double>> m_durations;
    Completion m_completion;
};
