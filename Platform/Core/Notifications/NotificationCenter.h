#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform
{

/** A named event with the object that sent it (compared by address only) and optional details. */
struct PLATFORMCORE_EXPORT Notification
{
    QString name;
    const void *sender = nullptr;
    QVariantMap userInfo;
};

class NotificationCenter;

/**
 * The registration of one observer. Move-only; destroying it (or passing it to removeObserver) removes the
 * observer. It may outlive its centre, in which case destroying it does nothing.
 */
class PLATFORMCORE_EXPORT ObserverToken
{
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken &&other) noexcept;
    ObserverToken &operator=(ObserverToken &&other) noexcept;
    ObserverToken(const ObserverToken &) = delete;
    ObserverToken &operator=(const ObserverToken &) = delete;
    ~ObserverToken();

    /** True while it refers to a registration that has not been removed. */
    bool isRegistered() const;
    /**
     * Removes the observer now; later deliveries, queued ones included, do not reach it. A delivery running
     * on another thread at this moment is waited for, so what the block uses may be destroyed as soon as this
     * returns; do not call it while holding a lock that the block takes. Called from inside the block itself,
     * it returns at once and the block runs to its end.
     */
    void reset();

private:
    friend class NotificationCenter;
    struct Registry;
    ObserverToken(std::weak_ptr<Registry> registry, quint64 id);

    std::weak_ptr<Registry> m_registry;
    quint64 m_id = 0;
};

/**
 * Delivers notifications to observers that registered for a name and/or a sender.
 *
 * post() delivers synchronously on the posting thread, to observers in the order they were added. An empty
 * name observes every name; a null sender observes every sender. Registration and removal are thread-safe and
 * may happen during a delivery: an observer removed during a post is not called afterwards in that post
 * (also when it removes itself); one added during a post is first called by the next post.
 */
class PLATFORMCORE_EXPORT NotificationCenter
{
public:
    using Block = std::function<void(const Notification &)>;

    /** Where an observer's block runs. */
    enum class Delivery {
        PostingThread, ///< synchronously inside post(), on the posting thread
        MainQueue, ///< always later, queued on the main queue
        MainThread, ///< inline when posted on the main thread, else queued on the main queue
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    /** The process-wide centre. */
    static NotificationCenter &defaultCenter();

    void post(const Notification &notification);
    void post(const QString &name, const void *sender = nullptr, const QVariantMap &userInfo = {});

    /** Observes on the posting thread. */
    [[nodiscard]] ObserverToken addObserver(const QString &name, const void *sender, Block block);
    /** Observes with the given delivery. */
    [[nodiscard]] ObserverToken addObserver(const QString &name, const void *sender, Delivery delivery, Block block);
    /** Observes on the main thread: inline when posted there, else through the main queue. */
    [[nodiscard]] ObserverToken addMainThreadObserver(const QString &name, const void *sender, Block block);

    /** Removes the observer of `token` (same as destroying it). */
    void removeObserver(ObserverToken &token);

private:
    std::shared_ptr<ObserverToken::Registry> m_registry;
};

} // namespace platform
