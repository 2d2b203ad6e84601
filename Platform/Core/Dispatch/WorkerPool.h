#pragma once

#include <PlatformCore/platformcore_export.h>

#include <functional>
#include <memory>
#include <stop_token>

class QThreadPool;

namespace platform
{

/**
 * A handle on work submitted to a WorkerPool. Copies share one state. Cancelling asks the work to stop
 * through its std::stop_token and keeps work that has not started from starting.
 */
class PLATFORMCORE_EXPORT Task
{
public:
    void cancel();
    bool isCancelled() const;
    /** True once the work returned (or was skipped because it was cancelled before starting). */
    bool isFinished() const;
    /** Blocks until isFinished(). Never call it on the main thread for long work. */
    void wait() const;

private:
    friend class WorkerPool;
    struct State;
    explicit Task(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

/** Runs independent tasks on a pool of threads (a QThreadPool). Thread-safe. */
class PLATFORMCORE_EXPORT WorkerPool
{
public:
    /** `maxThreads` <= 0 uses one thread per core. */
    explicit WorkerPool(int maxThreads = 0);
    /** Cancels nothing, but waits for every submitted task to finish. */
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    /** The process-wide pool. */
    static WorkerPool &shared();

    /** Runs `work` on a pool thread; an exception it throws is caught and logged. */
    Task run(std::function<void(std::stop_token)> work);
    /** Blocks until every submitted task has finished (for tests and shutdown). */
    void waitForAll();

private:
    std::unique_ptr<QThreadPool> m_pool;
};

} // namespace platform
