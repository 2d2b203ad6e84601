#pragma once

#include <VantrelUI/Replay/ReplayAnimationBuilder.h>
#include <VantrelUI/vantrelui_export.h>

class ReplayGIFCompression;

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/**
 * One render of a replay's animated GIF: the frames are drawn in slices on the main queue (each slice works
 * for at most the slice budget of steady time, then lets other events through), encoded on the worker pool
 * (by default each frame as soon as it is drawn, see ReplayGIFCompression), and handed on the main queue to
 * everyone waiting. Several askers share one job. Cancelling stops the work
 * at the next slice, or drops the encoded result when it comes back; the waiting completions then receive
 * nothing. Main thread only; held by std::shared_ptr (the queued slices hold it too).
 */
class VANTRELUI_EXPORT ReplayAnimationRenderJob : public std::enable_shared_from_this<ReplayAnimationRenderJob>
{
    struct PrivateTag
    {
    };

public:
    using Completion = std::function<void(const std::optional<QByteArray> &data)>;
    /** Turns the frames into GIF data, off the main thread; nothing on failure. */
    using Encoder = std::function<std::optional<QByteArray>(const ReplayAnimationBuilder::Frames &frames)>;

    /** A 60th of a second: slices short enough that the interface stays responsive while frames are drawn. */
    static constexpr double DefaultSliceBudget = 1.0 / 60.0;

    /** The encoder of the application: a GIF that loops for ever. */
    static Encoder gifEncoder();

    /**
     * Starts drawing with `builder` on the next turn of the main queue. Without an encoder, the GIF's frames are
     * compressed while later ones are drawn; an encoder gets the whole list at the end instead.
     */
    [[nodiscard]] static std::shared_ptr<ReplayAnimationRenderJob> start(
        std::unique_ptr<ReplayAnimationBuilder> builder, Encoder encoder = {}, double sliceBudget = DefaultSliceBudget);
    ReplayAnimationRenderJob(PrivateTag, std::unique_ptr<ReplayAnimationBuilder> builder, Encoder encoder, double sliceBudget);
    ~ReplayAnimationRenderJob();

    /** Runs `completion` once with the result (at once when the job already ended). */
    void addCompletion(Completion completion);
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    bool isFinished() const { return m_finished; }
    /** How many slices have run so far (for tests that cancel between slices). */
    int slicesRun() const { return m_slicesRun; }

private:
    void scheduleSlice();
    void runSlice();
    void encode();
    void finish(std::optional<QByteArray> data);

    std::unique_ptr<ReplayAnimationBuilder> m_builder;
    Encoder m_encoder;
    std::shared_ptr<ReplayGIFCompression> m_compression;
    double m_sliceBudget = DefaultSliceBudget;
    bool m_cancelled = false;
    bool m_finished = false;
    int m_slicesRun = 0;
    std::optional<QByteArray> m_result;
    std::vector<Completion> m_completions;
};
