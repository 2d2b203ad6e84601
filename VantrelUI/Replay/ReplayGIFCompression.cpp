/*
 * Turns pictures that arrive one by one into compressed frames in numbered slots and finally joins
 * them into one GIF. addFrame() pairs each picture with the one before it, and submit() hands the
 * pair to the pool; the opening picture and the first appended one wait for finish(). m_pending
 * counts the tasks still out, and completeIfDone(), called by finish(), cancel() and each ending
 * task, runs the completion once none is left. The slots and the count are shared between threads
 * under m_mutex.
 */
#include "ReplayGIFCompression.h"

#include <Platform/Core/Dispatch/WorkerPool.h>

#include <future>
#include <new>
#include <utility>

using Placement = ReplayAnimationBuilder::FramePlacement;

std::shared_ptr<ReplayGIFCompression> ReplayGIFCompression::make()
{
    // The constructor is public because make_shared() needs it, but the private tag keeps creation
    // here, so shared_from_this() has an owner to find.
    return std::make_shared<ReplayGIFCompression>(PrivateTag {});
}

ReplayGIFCompression::ReplayGIFCompression(PrivateTag) { }

ReplayAnimationBuilder::FrameHandler ReplayGIFCompression::frameHandler()
{
    return [self = shared_from_this()](const QImage &image, Placement placement) { self->addFrame(image, placement); };
}

void ReplayGIFCompression::addFrame(const QImage &image, Placement placement)
{
    if (m_cancelled)
        return;
    std::unique_lock lock(m_mutex);
    // Set durations mean that finish() has been called; a picture arriving later is dropped.
    if (m_durations)
        return;
    if (m_canvas.isEmpty())
        m_canvas = image.size();
    // The opening picture leaves m_previous alone, so it may arrive at any point without
    // disturbing the chain of appended frames.
    if (placement == Placement::prepended) {
        m_front = image;
        m_hasFront = true;
        return;
    }
    const size_t slot = m_frames.size();
    m_frames.emplace_back();
    const QImage previous = m_previous;
    m_previous = image;
    if (slot == 1) {
        m_first = image;
        return;
    }
    // Counted before the task exists, so its decrement in compressed() cannot come first.
    ++m_pending;
    lock.unlock();
    submit(slot, image, previous);
}

void ReplayGIFCompression::submit(size_t slot, const QImage &image, const QImage &previous)
{
    // The task holds the two pictures it compares; they go when it ends.
    platform::WorkerPool::shared().run([self = shared_from_this(), slot, image, previous, canvas = m_canvas](std::stop_token) {
        // Stays empty after a cancel, but is still reported, because m_pending must fall for the
        // completion to run.
        std::optional<platform::GIFCompressedFrame> frame;
        if (!self->m_cancelled)
            frame = platform::GIFEncoder::compressFrame(image, previous, canvas);
        self->compressed(slot, std::move(frame));
    });
}

void ReplayGIFCompression::compressed(size_t slot, std::optional<platform::GIFCompressedFrame> frame)
{
    std::unique_lock lock(m_mutex);
    if (frame)
        m_frames[slot] = std::move(frame);
    else
        m_failed = true;
    --m_pending;
    completeIfDone(lock);
}

void ReplayGIFCompression::finish(std::vector<double> durations, Completion completion)
{
    std::unique_lock lock(m_mutex);
    if (m_durations)
        return;
    m_durations = std::move(durations);
    m_completion = std::move(completion);
    m_previous = QImage();
    const QImage front = std::exchange(m_front, QImage());
    const QImage first = std::exchange(m_first, QImage());
    const bool compressesFirst = !first.isNull() && !m_cancelled;
    const bool compressesFront = m_hasFront && !m_cancelled;
    // Both tasks are counted before either is submitted; otherwise the first could end with
    // nothing pending and complete the GIF without the second.
    m_pending += (compressesFirst ? 1 : 0) + (compressesFront ? 1 : 0);
    if (!compressesFirst && !compressesFront) {
        completeIfDone(lock);
        return;
    }
    lock.unlock();
    if (compressesFirst)
        submit(1, first, front);
    if (compressesFront)
        submit(0, front, QImage());
}

std::optional<QByteArray> ReplayGIFCompression::finishAndWait(std::vector<double> durations)
{
    // std::function needs a callable that can be copied and a promise can only be moved, so the
    // two share it through a pointer.
    auto promise = std::make_shared<std::promise<std::optional<QByteArray>>>();
    std::future<std::optional<QByteArray>> result = promise->get_future();
    finish(std::move(durations), [promise](std::optional<QByteArray> data) { promise->set_value(std::move(data)); });
    return result.get();
}

void ReplayGIFCompression::cancel()
{
    m_cancelled = true;
    std::unique_lock lock(m_mutex);
    m_front = QImage();
    m_first = QImage();
    m_previous = QImage();
    completeIfDone(lock);
}

void ReplayGIFCompression::completeIfDone(std::unique_lock<std::mutex> &lock)
{
    if (!m_durations || m_pending > 0 || !m_completion)
        return;
    // Taken out of the member, so a later call finds no completion and it cannot run twice.
    const Completion completion = std::exchange(m_completion, Completion());
    std::optional<QByteArray> data;
    // With an opening picture and three appended frames there are 4 slots and 4 durations are
    // expected; without the opening picture slot 0 is skipped and 3 are.
    const size_t first = m_hasFront ? 0 : 1;
    const size_t count = m_frames.size() - first;
    if (!m_cancelled && !m_failed && count > 0 && m_durations->size() == count) {
        std::vector<platform::GIFCompressedFrame> frames;
        frames.reserve(count);
        bool complete = true;
        for (size_t slot = first; slot < m_frames.size() && complete; ++slot) {
            complete = m_frames[slot].has_value();
            if (complete)
                frames.push_back(std::move(*m_frames[slot]));
        }
        try {
            if (complete)
                data = platform::GIFEncoder::assemble(m_canvas, frames, *m_durations, 0);
        } catch (const std::bad_alloc &) {
            data.reset();
        }
    }
    m_frames.assign(1, std::nullopt);
    // Unlocked first, so the completion can call cancel() without blocking on the mutex. The
    // callers touch no guarded state afterwards.
    lock.unlock();
    completion(std::move(data));
}
