#include <Platform/Core/Dispatch/Dispatch_p.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Logging.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#define VANTREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTREL_THREAD_SANITIZER 1
#endif
#endif

#ifdef VANTREL_THREAD_SANITIZER
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace platform::detail
{

void handOffRelease([[maybe_unused]] const void *token) noexcept
{
#ifdef VANTREL_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(token));
#endif
}

void handOffAcquire([[maybe_unused]] const void *token) noexcept
{
#ifdef VANTREL_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(token));
#endif
}

void acceptHandOffOnThisThread() noexcept
{
    handOffAcquire(QThread::currentThread());
}

const void *handOffTokenFor(const QObject *context) noexcept
{
    return context ? context->thread() : nullptr;
}

void runGuarded(const std::function<void()> &block) noexcept
{
    if (!block)
        return;
    try {
        block();
    } catch (const std::exception &error) {
        qCWarning(lcPlatformCore) << "a queued task threw:" << error.what();
    } catch (...) {
        qCWarning(lcPlatformCore) << "a queued task threw an unknown exception";
    }
}

void postTo(QObject *context, std::function<void()> block)
{
    if (!context) {
        qCWarning(lcPlatformCore) << "no event loop to queue a task on (is there an application object?)";
        return;
    }
    QMetaObject::invokeMethod(
        context,
        [block = std::move(block), mark = HandOffMark(handOffTokenFor(context))] {
            acceptHandOffOnThisThread();
            runGuarded(block);
            mark.ran();
        },
        Qt::QueuedConnection);
}

void runBlocking(QObject *context, const std::function<void()> &block)
{
    // Waits on a condition of its own rather than Qt's blocking connection: ThreadSanitizer sees this one,
    // and nothing on the other thread touches the caller's stack once the caller may go on.
    struct Completion
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool ran = false;
        std::exception_ptr failure;

        void finish(bool hasRun)
        {
            {
                std::lock_guard lock(mutex);
                done = true;
                ran = ran || hasRun;
            }
            finished.notify_all();
        }
    };
    auto completion = std::make_shared<Completion>();
    // Wakes the caller also when the task is dropped without running (its receiver destroyed first).
    std::shared_ptr<void> wakeWhenDropped(nullptr, [completion](void *) { completion->finish(false); });
    postTo(context, [&block, completion, wakeWhenDropped] {
        try {
            block();
        } catch (...) {
            completion->failure = std::current_exception();
        }
        completion->finish(true);
    });
    wakeWhenDropped.reset();
    std::unique_lock lock(completion->mutex);
    completion->finished.wait(lock, [&] { return completion->done; });
    if (!completion->ran)
        qCWarning(lcPlatformCore) << "a task the caller waited for was dropped without running (its queue went away)";
    if (completion->failure)
        std::rethrow_exception(completion->failure);
}

QObject *mainContext()
{
    return QCoreApplication::instance();
}

namespace
{

// Set while this thread runs due work of a manual clock, so that work already due that it schedules joins the
// same pass instead of waiting for the next event-loop turn.
thread_local int t_firingDepth = 0;

// Work waiting for a manual clock. The clock's listener owns this, so it lives exactly as long as the clock.
// Deadlines set from a wall-clock date (Timer::setFireDate) pass through seconds since 2001, whose doubles
// keep only about a tenth of a microsecond; virtual time counts a deadline within a microsecond as reached,
// so a timer moved to "now + 0.7" fires when the clock has advanced by 0.7.
constexpr double VirtualTimeTolerance = 1e-6;

struct VirtualQueue
{
    struct Entry
    {
        double deadline = 0; // on the clock's monotonic reading
        quint64 sequence = 0;
        QPointer<QObject> context;
        WorkItem item;
    };

    std::mutex mutex;
    std::vector<Entry> entries;
    quint64 nextSequence = 0;

    void add(QObject *context, double deadline, const WorkItem &item)
    {
        std::lock_guard lock(mutex);
        entries.push_back(Entry {deadline, nextSequence++, context, item});
    }

    // Runs everything that became due, earliest first; work scheduled by that work runs too when it is due
    // already, so a repeating timer fires once per interval the clock jumped over.
    void fireDue(const ManualClock &clock)
    {
        for (;;) {
            Entry entry;
            {
                std::lock_guard lock(mutex);
                std::erase_if(entries, [](const Entry &e) { return e.item.isCancelled() || !e.context; });
                const double now = clock.monotonicSeconds() + VirtualTimeTolerance;
                auto due = entries.end();
                for (auto it = entries.begin(); it != entries.end(); ++it) {
                    if (it->deadline > now)
                        continue;
                    if (due == entries.end() || std::tie(it->deadline, it->sequence) < std::tie(due->deadline, due->sequence))
                        due = it;
                }
                if (due == entries.end())
                    return;
                entry = std::move(*due);
                entries.erase(due);
            }
            QObject *context = entry.context.data();
            if (!context)
                continue;
            if (context->thread() == QThread::currentThread()) {
                ++t_firingDepth;
                entry.item.perform();
                --t_firingDepth;
            } else
                postTo(context, [item = entry.item] { item.perform(); });
        }
    }
};

std::mutex s_registryMutex;
std::vector<std::pair<const ManualClock *, std::weak_ptr<VirtualQueue>>> s_registry;

std::shared_ptr<VirtualQueue> virtualQueueFor(ManualClock &clock)
{
    std::lock_guard lock(s_registryMutex);
    // A clock that was destroyed took its listener and queue with it; its address may be reused by a new one.
    std::erase_if(s_registry, [](const auto &entry) { return entry.second.expired(); });
    for (const auto &[known, weak] : s_registry) {
        if (known == &clock) {
            if (auto queue = weak.lock())
                return queue;
        }
    }
    auto queue = std::make_shared<VirtualQueue>();
    const ManualClock *clockPointer = &clock;
    clock.addListener([queue, clockPointer] { queue->fireDue(*clockPointer); });
    s_registry.emplace_back(&clock, queue);
    return queue;
}

std::atomic<int> s_scheduledItemTimers {0};

// The event-loop timer of one scheduled item, counted so tests can see that cancelled work leaves none behind.
class ScheduledItemTimer final : public QTimer
{
public:
    explicit ScheduledItemTimer(QObject *parent)
        : QTimer(parent)
    {
        ++s_scheduledItemTimers;
    }
    ~ScheduledItemTimer() override { --s_scheduledItemTimers; }
};

// Arms a timer on `context`'s thread (the calling thread) that runs `item` after `interval` milliseconds. Cancelling
// the item stops and frees the timer: a cancelled retry or time-out would otherwise keep its timer in the event loop
// until the old deadline, and many of them slow every turn of the loop.
void armScheduledItemTimer(QObject *context, int interval, const WorkItem &item)
{
    if (item.isCancelled())
        return;
    auto *timer = new ScheduledItemTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Read and written on the context's thread only; empty once the timer fired or was freed.
    auto armed = std::make_shared<QPointer<QTimer>>(timer);
    const quint64 hook = WorkItemAccess::addCancelHook(item, [context = QPointer<QObject>(context), armed] {
        auto free = [armed] {
            if (QTimer *pending = armed->data()) {
                *armed = nullptr;
                delete pending;
            }
        };
        if (context && context->thread() == QThread::currentThread())
            free();
        else if (context)
            postTo(context.data(), std::move(free));
    });
    if (hook == 0) {
        delete timer; // cancelled meanwhile on another thread
        return;
    }
    QObject::connect(timer, &QTimer::timeout, context, [context, timer, armed, item, hook] {
        *armed = nullptr;
        WorkItemAccess::removeCancelHook(item, hook);
        // Freed on a later turn: the timer is still delivering this signal.
        postTo(context, [done = QPointer<QTimer>(timer)] { delete done.data(); });
        item.perform();
    });
    timer->start(interval);
}

} // namespace

void scheduleAt(QObject *context, const std::shared_ptr<Clock> &clock, double deadline, const WorkItem &item)
{
    if (!context) {
        qCWarning(lcPlatformCore) << "no event loop to schedule a task on (is there an application object?)";
        return;
    }
    if (auto *manual = dynamic_cast<ManualClock *>(clock.get())) {
        // Work due already runs through the event loop, never inline inside the scheduling call, except while
        // a pass over due work is running on this thread: that pass picks it up.
        if (deadline <= manual->monotonicSeconds() + VirtualTimeTolerance && t_firingDepth == 0)
            postTo(context, [item] { item.perform(); });
        else
            virtualQueueFor(*manual)->add(context, deadline, item);
        return;
    }
    // Qt's timers run on the monotonic clock too, so the delay measured now stays right.
    const double delay = std::max(0.0, deadline - clock->monotonicSeconds());
    const double milliseconds = std::ceil(delay * 1000.0);
    const int interval = !(milliseconds < double(INT_MAX)) ? INT_MAX : int(milliseconds);
    auto arm = [context = QPointer<QObject>(context), interval, item] {
        if (context)
            armScheduledItemTimer(context.data(), interval, item);
    };
    if (context->thread() == QThread::currentThread())
        arm();
    else
        postTo(context, std::move(arm));
}

void scheduleAfter(QObject *context, double delay, const WorkItem &item)
{
    const std::shared_ptr<Clock> clock = Clock::current();
    scheduleAt(context, clock, clock->monotonicSeconds() + (delay > 0 ? std::min(delay, 1e12) : 0.0), item);
}

} // namespace platform::detail

namespace platform
{

int WorkItem::scheduledTimerCount()
{
    return detail::s_scheduledItemTimers.load();
}

} // namespace platform
