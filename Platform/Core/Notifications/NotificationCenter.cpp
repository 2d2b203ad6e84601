#include "NotificationCenter.h"

#include <Platform/Core/Dispatch/Dispatch_p.h>
#include <Platform/Core/Dispatch/MainQueue.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform
{

namespace
{

struct Observer;

// Deliveries running on this thread, innermost last, so that removing an observer from inside its own
// block (or from something it calls) does not wait for itself.
thread_local std::vector<const Observer *> t_delivering;

struct Observer
{
    quint64 id = 0;
    QString name;
    const void *sender = nullptr;
    NotificationCenter::Delivery delivery = NotificationCenter::Delivery::PostingThread;
    NotificationCenter::Block block;

    bool matches(const Notification &notification) const { return (name.isEmpty() || name == notification.name) && (!sender || sender == notification.sender); }

    bool isRegistered() const
    {
        std::lock_guard lock(m_mutex);
        return m_registered;
    }

    /** Runs the block unless the observer was removed; removal waits for this to return. */
    void deliver(const Notification &notification)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_registered)
                return;
            ++m_running;
        }
        t_delivering.push_back(this);
        detail::runGuarded([&] { block(notification); });
        t_delivering.pop_back();
        {
            std::lock_guard lock(m_mutex);
            --m_running;
        }
        m_finished.notify_all();
    }

    /**
     * Stops later deliveries and waits for those running on other threads, so that once the observer is
     * removed nothing it captured is touched again. Deliveries running on this very thread (the block removing
     * itself) are not waited for: they finish after the caller returns to them.
     */
    void unregister()
    {
        const auto own = std::count(t_delivering.begin(), t_delivering.end(), this);
        std::unique_lock lock(m_mutex);
        m_registered = false;
        m_finished.wait(lock, [&] { return m_running <= own; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_registered = true;
    std::ptrdiff_t m_running = 0;
};

} // namespace

struct ObserverToken::Registry
{
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
    quint64 nextId = 1;

    void remove(quint64 id)
    {
        std::shared_ptr<Observer> removed;
        {
            std::lock_guard lock(mutex);
            auto it = std::find_if(observers.begin(), observers.end(), [id](const auto &observer) { return observer->id == id; });
            if (it == observers.end())
                return;
            removed = std::move(*it);
            observers.erase(it);
        }
        removed->unregister();
        // The block is released with the last copy of `removed` (a post in progress may still hold one).
    }

    bool contains(quint64 id)
    {
        std::lock_guard lock(mutex);
        return std::any_of(observers.begin(), observers.end(), [id](const auto &observer) { return observer->id == id; });
    }
};

ObserverToken::ObserverToken(std::weak_ptr<Registry> registry, quint64 id)
    : m_registry(std::move(registry))
    , m_id(id)
{
}

ObserverToken::ObserverToken(ObserverToken &&other) noexcept
    : m_registry(std::move(other.m_registry))
    , m_id(std::exchange(other.m_id, 0))
{
}

ObserverToken &ObserverToken::operator=(ObserverToken &&other) noexcept
{
    if (this != &other) {
        reset();
        m_registry = std::move(other.m_registry);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

ObserverToken::~ObserverToken()
{
    reset();
}

bool ObserverToken::isRegistered() const
{
    auto registry = m_registry.lock();
    return registry && m_id != 0 && registry->contains(m_id);
}

void ObserverToken::reset()
{
    if (auto registry = m_registry.lock())
        registry->remove(m_id);
    m_registry.reset();
    m_id = 0;
}

NotificationCenter::NotificationCenter()
    : m_registry(std::make_shared<ObserverToken::Registry>())
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString &name, const void *sender, const QVariantMap &userInfo)
{
    post(Notification {name, sender, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    // Keep the registry alive for the whole post: an observer may destroy this centre.
    const std::shared_ptr<ObserverToken::Registry> registry = m_registry;
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(registry->mutex);
        observers = registry->observers;
    }
    for (const auto &observer : observers) {
        if (!observer->isRegistered() || !observer->matches(notification))
            continue;
        const bool inline_ = observer->delivery == Delivery::PostingThread || (observer->delivery == Delivery::MainThread && MainQueue::isMainThread());
        if (inline_)
            observer->deliver(notification);
        else
            MainQueue::async([observer, notification] { observer->deliver(notification); });
    }
}

ObserverToken NotificationCenter::addObserver(const QString &name, const void *sender, Block block)
{
    return addObserver(name, sender, Delivery::PostingThread, std::move(block));
}

ObserverToken NotificationCenter::addObserver(const QString &name, const void *sender, Delivery delivery, Block block)
{
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->sender = sender;
    observer->delivery = delivery;
    observer->block = std::move(block);
    std::lock_guard lock(m_registry->mutex);
    observer->id = m_registry->nextId++;
    m_registry->observers.push_back(observer);
    return ObserverToken(m_registry, observer->id);
}

ObserverToken NotificationCenter::addMainThreadObserver(const QString &name, const void *sender, Block block)
{
    return addObserver(name, sender, Delivery::MainThread, std::move(block));
}

void NotificationCenter::removeObserver(ObserverToken &token)
{
    token.reset();
}

} // namespace platform
