#include <KTFoundation/Observers/KTMainActorObserver.h>

/** Holds the registration of an owner-held observer; its delivery closure and the caller's handles share it. */
class KTMainActorObserverToken
{
public:
    platform::ObserverToken token;
};

platform::ObserverToken ktAddMainActorObserver(
    platform::NotificationCenter &center, const QString &name, const void *sender, std::function<void(const platform::Notification &)> block)
{
    return center.addMainThreadObserver(name, sender, std::move(block));
}

KTMainActorObserverRegistration::KTMainActorObserverRegistration(std::shared_ptr<KTMainActorObserverToken> token)
    : m_token(std::move(token))
{
}

bool KTMainActorObserverRegistration::isRegistered() const
{
    return m_token && m_token->token.isRegistered();
}

void KTMainActorObserverRegistration::remove()
{
    if (!m_token)
        return;
    // Move the registration out first: removing it may release the last other reference to the holder.
    platform::ObserverToken registration = std::move(m_token->token);
    registration.reset();
}

KTMainActorObserverRegistration ktAddOwnerHeldObserver(
    platform::NotificationCenter &center, const QString &name, const void *sender, std::function<bool(const platform::Notification &)> deliver)
{
    auto holder = std::make_shared<KTMainActorObserverToken>();
    // The closure holds the token strongly and the centre holds the closure: this cycle is what keeps an
    // observer registered after its caller drops the handle. It is broken by remove() or by the first
    // delivery after the owner has gone.
    holder->token = ktAddMainActorObserver(center, name, sender, [holder, deliver = std::move(deliver)](const platform::Notification &notification) {
        if (deliver(notification))
            return;
        platform::ObserverToken registration = std::move(holder->token);
        registration.reset();
    });
    return KTMainActorObserverRegistration(holder);
}
