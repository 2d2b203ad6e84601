#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dispatch/WorkItem.h>

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace platform
{

/**
 * A queue that runs its tasks one at a time, in order, on its own thread. Thread-safe.
 *
 * An exception thrown by an async task is caught and logged. Destroying the queue runs what is already
 * queued (delayed work that is not yet due is dropped) and then stops its thread; do not destroy a queue
 * from one of its own tasks.
 */
class PLATFORMCORE_EXPORT SerialQueue
{
public:
    explicit SerialQueue(const QString &label);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QString label() const { return m_label; }
    /** True inside a task of this queue. */
    bool isCurrent() const;

    void async(std::function<void()> block);
    /** Queues `block` once `seconds` have passed on the current platform::Clock; the item cancels it. */
    WorkItem asyncAfter(double seconds, std::function<void()> block);
    /**
     * Runs `block` on the queue and waits for it; an exception it throws is rethrown here.
     * \throws std::logic_error when called from a task of this same queue (that would wait for itself forever).
     */
    void sync(const std::function<void()> &block);

private:
    QString m_label;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on m_thread; tasks are queued to it
};

} // namespace platform
