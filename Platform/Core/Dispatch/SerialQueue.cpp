#include "SerialQueue.h"

#include <Platform/Core/Dispatch/Dispatch_p.h>

#include <QObject>
#include <QThread>

#include <exception>
#include <stdexcept>

namespace platform
{

SerialQueue::SerialQueue(const QString &label)
    : m_label(label)
    , m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(label);
    m_context->moveToThread(m_thread);
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    if (detail::mainContext()) {
        // Queued after every task already posted, so those run before the thread stops.
        detail::postTo(m_context, [thread = m_thread, context = m_context] {
            detail::handOffRelease(context); // all the tasks did is seen by the destructor
            thread->quit();
        });
    } else {
        // Once the application object is gone (or while it is taken down) no event reaches the thread any more, so
        // a stop queued there would never come: the tasks still queued are dropped and the loop ended from here.
        m_thread->quit();
    }
    m_thread->wait();
    detail::handOffAcquire(m_context);
    delete m_context;
    delete m_thread;
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == m_thread;
}

void SerialQueue::async(std::function<void()> block)
{
    detail::postTo(m_context, std::move(block));
}

WorkItem SerialQueue::asyncAfter(double seconds, std::function<void()> block)
{
    WorkItem item(std::move(block));
    detail::scheduleAfter(m_context, seconds, item);
    return item;
}

void SerialQueue::sync(const std::function<void()> &block)
{
    if (!block)
        return;
    if (isCurrent())
        throw std::logic_error("SerialQueue::sync called from a task of the same queue \"" + m_label.toStdString() + "\": it would wait for itself");
    detail::runBlocking(m_context, block);
}

} // namespace platform
