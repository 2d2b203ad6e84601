/*
 * Runs jobs on a QThreadPool and hands back a handle to follow or cancel each one. run() creates a
 * state shared by the job and the returned Task, so either may outlive the other. Cancelling
 * travels to the job through the stop source; completion travels back through a flag guarded by a
 * mutex and a condition variable.
 */
#include "WorkerPool.h"

#include <Platform/Core/Dispatch/Dispatch_p.h>

#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace platform
{

namespace
{
// Stands for every pool's queue in ThreadSanitizer's eyes (see detail::HandOffMark).
const char s_poolHandOff = 0;
} // namespace

struct Task::State
{
    std::stop_source stop;
    mutable std::mutex mutex;
    mutable std::condition_variable finishedChanged;
    bool finished = false;

    void finish()
    {
        {
            // Set under the mutex, so a waiter cannot miss the notification between testing the
            // flag and going to sleep.
            std::lock_guard lock(mutex);
            finished = true;
        }
        finishedChanged.notify_all();
    }
};

Task::Task(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

void Task::cancel()
{
    m_state->stop.request_stop();
}

bool Task::isCancelled() const
{
    return m_state->stop.stop_requested();
}

bool Task::isFinished() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->finished;
}

void Task::wait() const
{
    std::unique_lock lock(m_state->mutex);
    m_state->finishedChanged.wait(lock, [this] { return m_state->finished; });
}

WorkerPool::WorkerPool(int maxThreads)
    : m_pool(std::make_unique<QThreadPool>())
{
    if (maxThreads > 0)
        m_pool->setMaxThreadCount(maxThreads);
}

WorkerPool::~WorkerPool()
{
    m_pool->waitForDone();
}

WorkerPool &WorkerPool::shared()
{
    static WorkerPool pool;
    return pool;
}

Task WorkerPool::run(std::function<void(std::stop_token)> work)
{
    auto state = std::make_shared<Task::State>();
    // Any of the pool's threads may take the job: the pool itself is the token.
    m_pool->start([state, work = std::move(work), mark = detail::HandOffMark(&s_poolHandOff)] {
        detail::handOffAcquire(&s_poolHandOff);
        // The pool looks at the stop request only here; work already running must poll its token.
        // Skipped work still reaches finish(), otherwise wait() would never return.
        if (!state->stop.stop_requested() && work)
            detail::runGuarded([&] { work(state->stop.get_token()); });
        mark.ran();
        state->finish();
    });
    return Task(state);
}

void WorkerPool::waitForAll()
{
    m_pool->waitForDone();
}

} // namespace platform
