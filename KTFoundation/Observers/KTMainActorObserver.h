#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <memory>

/**
 * Registers `block` for notifications named `name` from `sender` (null: any sender) on `center`, delivered
 * on the main thread: inline when posted there, else queued to the main queue.
 *
 * The observer stays registered as long as the returned token does (destroy or reset it to remove it).
 */
[[nodiscard]] KTFOUNDATION_EXPORT platform::ObserverToken ktAddMainActorObserver(
    platform::NotificationCenter &center, const QString &name, const void *sender, std::function<void(const platform::Notification &)> block);

class KTMainActorObserverToken;

/**
 * The registration of an owner-held observer. Copies refer to the same registration, and dropping every
 * copy does not remove it: the observer lives until remove() is called or until the first matching
 * notification delivered after its owner has gone, which removes it without calling the block.
 */
class KTFOUNDATION_EXPORT KTMainActorObserverRegistration
{
public:
    KTMainActorObserverRegistration() = default;

    /** True while the observer is registered with its centre. */
    bool isRegistered() const;
    /** Removes the observer now; later deliveries, queued ones included, do not reach it. */
    void remove();

private:
    friend KTFOUNDATION_EXPORT KTMainActorObserverRegistration ktAddOwnerHeldObserver(
        platform::NotificationCenter &, const QString &, const void *, std::function<bool(const platform::Notification &)>);
    explicit KTMainActorObserverRegistration(std::shared_ptr<KTMainActorObserverToken> token);

    std::shared_ptr<KTMainActorObserverToken> m_token;
};

/**
 * The common part of the owner-held forms: `deliver` calls the owner's block and returns true while the
 * owner is alive, and returns false once it has gone, which removes the registration.
 */
KTFOUNDATION_EXPORT KTMainActorObserverRegistration ktAddOwnerHeldObserver(
    platform::NotificationCenter &center, const QString &name, const void *sender, std::function<bool(const platform::Notification &)> deliver);

/**
 * Registers `block` on the main thread for as long as `owner` lives, without keeping it alive: the block
 * receives the owner (held for the length of the call) and the notification, and is never called once the
 * owner has gone.
 */
template<typename Owner>
KTMainActorObserverRegistration ktAddMainActorObserver(platform::NotificationCenter &center, const QString &name, const void *sender,
    const std::shared_ptr<Owner> &owner, std::function<void(Owner &, const platform::Notification &)> block)
{
    return ktAddOwnerHeldObserver(center, name, sender, [weakOwner = std::weak_ptr<Owner>(owner), block = std::move(block)](const platform::Notification &n) {
        const std::shared_ptr<Owner> strongOwner = weakOwner.lock();
        if (!strongOwner)
            return false;
        block(*strongOwner, n);
        return true;
    });
}

/** The same for an owner that is a QObject (a window controller, a view): it is followed with a QPointer. */
template<typename Owner>
requires std::derived_from<Owner, QObject> KTMainActorObserverRegistration ktAddMainActorObserver(platform::NotificationCenter &center, const QString &name,
    const void *sender, Owner *owner, std::function<void(Owner &, const platform::Notification &)> block)
{
    return ktAddOwnerHeldObserver(center, name, sender, [guardedOwner = QPointer<Owner>(owner), block = std::move(block)](const platform::Notification &n) {
        if (!guardedOwner)
            return false;
        block(*guardedOwner, n);
        return true;
    });
}

/** Calls `method` of `observer` with each notification, for as long as `observer` lives. */
template<typename Observer>
requires std::derived_from<Observer, QObject> KTMainActorObserverRegistration ktAddMainActorObserver(
    platform::NotificationCenter &center, Observer *observer, void (Observer::*method)(const platform::Notification &), const QString &name, const void *sender)
{
    return ktAddMainActorObserver<Observer>(
        center, name, sender, observer, [method](Observer &target, const platform::Notification &n) { (target.*method)(n); });
}
