/*
 * Drives a frame builder over many turns of the main queue, then has the frames encoded and
 * reports the result. start() queues the first slice, each unfinished slice queues the next, and
 * the last one goes on to encode(). Success, failure and cancellation all end in finish(), which
 * runs the completions once.
 */
#include "ReplayAnimationRenderJob.h"

#include <VantrelUI/Replay/ReplayGIFCompression.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

ReplayAnimationRenderJob::Encoder ReplayAnimationRenderJob::gifEncoder()
{
    return [](const ReplayAnimationBuilder::Frames &frames) { return KTImage::animatedGIFData(frames, 0); };
}

std::shared_ptr<ReplayAnimationRenderJob> ReplayAnimationRenderJob::start(std::unique_ptr<ReplayAnimationBuilder> builder, Encoder encoder, double sliceBudget)
{
    auto job = std::make_shared<ReplayAnimationRenderJob>(PrivateTag {}, std::move(builder), std::move(encoder), sliceBudget);
    // Not possible in the constructor: shared_from_this() works only once a shared_ptr owns the
    // job.
    job->scheduleSlice();
    return job;
}

ReplayAnimationRenderJob::ReplayAnimationRenderJob(PrivateTag, std::unique_ptr<ReplayAnimationBuilder> builder, Encoder encoder, double sliceBudget)
    : m_builder(std::move(builder))
    , m_encoder(std::move(encoder))
    , m_sliceBudget(sliceBudget)
{
    // The handler must be in place before the first slice, or the compression would miss the
    // opening frames.
    if (!m_encoder && m_builder) {
        m_compression = ReplayGIFCompression::make();
        m_builder->setFrameHandler(m_compression->frameHandler());
    }
}

ReplayAnimationRenderJob::~ReplayAnimationRenderJob() = default;

void ReplayAnimationRenderJob::addCompletion(Completion completion)
{
    if (!completion)
        return;
    // A job that is cancelled but not yet finished still queues the completion, which then
    // receives nothing with the others.
    if (m_finished)
        completion(m_result);
    else
        m_completions.push_back(std::move(completion));
}

void ReplayAnimationRenderJob::cancel()
{
    if (m_finished || m_cancelled)
        return;
    m_cancelled = true;
    // The frames (and the grid that draws them) go now; an encoding under way finds the job cancelled.
    m_builder.reset();
    if (m_compression)
        m_compression->cancel();
    // Finishing on a later turn keeps completions from running inside the caller's cancel().
    platform::MainQueue::async([self = shared_from_this()] { self->finish(std::nullopt); });
}

void ReplayAnimationRenderJob::scheduleSlice()
{
    platform::MainQueue::async([self = shared_from_this()] { self->runSlice(); });
}

void ReplayAnimationRenderJob::runSlice()
{
    // A slice queued before cancel() still arrives, and by then the builder is gone.
    if (m_cancelled || m_finished || !m_builder)
        return;
    ++m_slicesRun;
    if (!m_builder->runSlice(m_sliceBudget)) {
        scheduleSlice();
        return;
    }
    encode();
}

void ReplayAnimationRenderJob::encode()
{
    // Weak, so an encoding under way does not keep the job alive: if every owner lets go
    // meanwhile, the result is dropped. The pointer is locked on the main queue, so the pool never
    // holds the job.
    std::weak_ptr<ReplayAnimationRenderJob> weak = weak_from_this();
    const auto deliver = [weak](std::optional<QByteArray> data) {
        platform::MainQueue::async([weak, data = std::move(data)] {
            if (const auto job = weak.lock(); job && !job->m_cancelled)
                job->finish(data);
        });
    };
    if (m_compression) {
        // Only the durations are needed here, as the compression already received the images
        // through its handler.
        std::vector<double> durations = ReplayAnimationBuilder::durations(m_builder->takeFrames());
        m_builder.reset();
        if (durations.empty()) {
            m_compression->cancel();
            finish(std::nullopt);
            return;
        }
        m_compression->finish(std::move(durations), deliver);
        return;
    }
    ReplayAnimationBuilder::Frames frames = m_builder->takeFrames();
    // The builder holds a widget: it goes here, on the main thread, before anything leaves for the pool.
    m_builder.reset();
    if (frames.empty()) {
        finish(std::nullopt);
        return;
    }
    // Shared, so that copying the task does not copy the list of frames.
    auto shared = std::make_shared<ReplayAnimationBuilder::Frames>(std::move(frames));
    platform::WorkerPool::shared().run([shared, encoder = m_encoder, deliver](std::stop_token) { deliver(encoder(*shared)); });
}

void ReplayAnimationRenderJob::finish(std::optional<QByteArray> data)
{
    if (m_finished)
        return;
    // Set before the completions run, so one that calls addCompletion() is answered at once
    // instead of joining the list being walked.
    m_finished = true;
    m_result = std::move(data);
    // A completion may release the last outside reference to the job; this one keeps m_result
    // valid until the loop ends.
    const auto keepAlive = shared_from_this();
    std::vector<Completion> completions = std::move(m_completions);
    m_completions.clear();
    for (const Completion &completion : completions)
        completion(m_result);
}
