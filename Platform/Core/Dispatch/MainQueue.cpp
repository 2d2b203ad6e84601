#include "MainQueue.h"

#include <Platform/Core/Dispatch/Dispatch_p.h>
#include <Platform/Core/Logging.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <exception>

namespace platform
{

namespace
{
// Tasks queued through async() that have not run yet, so drain() knows when the queue is empty.
std::atomic<long> s_pending {0};
// The thread of the last application object seen: the main thread still, while that object is taken down.
std::atomic<QThread *> s_applicationThread {nullptr};
} // namespace

void MainQueue::async(std::function<void()> block)
{
    QObject *context = detail::mainContext();
    if (!context) {
        qCWarning(lcPlatformCore) << "MainQueue::async without an application object: the task is dropped";
        return;
    }
    s_applicationThread.store(context->thread(), std::memory_order_relaxed);
    ++s_pending;
    QMetaObject::invokeMethod(
        context,
        [block = std::move(block), mark = detail::HandOffMark(detail::handOffTokenFor(context))] {
            detail::acceptHandOffOnThisThread();
            --s_pending;
            detail::runGuarded(block);
            mark.ran();
        },
        Qt::QueuedConnection);
}

WorkItem MainQueue::asyncAfter(double seconds, std::function<void()> block)
{
    WorkItem item(std::move(block));
    asyncAfter(seconds, item);
    return item;
}

void MainQueue::asyncAfter(double seconds, const WorkItem &item)
{
    // NaN and negative delays mean "as soon as possible".
    detail::scheduleAfter(detail::mainContext(), seconds, item);
}

void MainQueue::sync(const std::function<void()> &block)
{
    if (!block)
        return;
    if (isMainThread()) {
        block();
        return;
    }
    QObject *context = detail::mainContext();
    if (!context)
        throw std::logic_error("MainQueue::sync without an application object");
    detail::runBlocking(context, block);
}

bool MainQueue::isMainThread()
{
    if (const QObject *context = detail::mainContext()) {
        s_applicationThread.store(context->thread(), std::memory_order_relaxed);
        return context->thread() == QThread::currentThread();
    }
    // The application object is gone, or going: the work still queued for it is destroyed with it, on its thread,
    // and the last reference to an object bound to the main thread may go with that work.
    QThread *main = s_applicationThread.load(std::memory_order_relaxed);
    return main && main == QThread::currentThread();
}

void MainQueue::drain()
{
    if (!isMainThread()) {
        qCWarning(lcPlatformCore) << "MainQueue::drain called off the main thread";
        return;
    }
    // Each pass delivers what was posted before it began; work queued by that work needs another pass.
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (s_pending.load() > 0);
}

} // namespace platform
