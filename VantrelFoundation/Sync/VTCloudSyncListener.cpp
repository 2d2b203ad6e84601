// How the coordinator starts working and learns that the server's records changed: no push reaches this desktop, so
// while the program runs the record store's change listener watches the database, and each change it reports is
// handled as a push of the zone's subscription.

#include "VTCloudSyncCoordinator.h"

#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>
#include <VantrelFoundation/Sync/VTCloudSyncErrors.h>

#include <Platform/Core/Cloud/CloudError.h>
#include <Platform/Core/Dispatch/MainQueue.h>

using namespace Qt::StringLiterals;
using Status = platform::CloudAccountStatus;

void VTCloudSyncCoordinator::startListeningForRemoteChanges()
{
    if (!isSyncEnabled())
        return;
    // In this order, each after the previous one has ended; a failure of one (recorded by itself) stops nothing.
    startTask([](VTCloudSyncCoordinator &coordinator) {
        coordinator.ensureSubscriptionExists();
        coordinator.resumeFetch();
        coordinator.uploadPendingPuzzles();
        coordinator.uploadPendingSteps();
    });
}

void VTCloudSyncCoordinator::handleRemoteNotification(const QVariantMap &userInfo, std::function<void(RemoteFetchResult)> completion)
{
    const QVariant identifier = userInfo.value(subscriptionIDKey);
    const bool ours = identifier.typeId() == QMetaType::QString && identifier.toString() == subscriptionID;
    if (!isSyncEnabled() || !ours || isStopped()) {
        if (completion)
            completion(RemoteFetchResult::noData);
        return;
    }
    startTask([completion = std::move(completion)](VTCloudSyncCoordinator &coordinator) {
        RemoteFetchResult result = RemoteFetchResult::failed;
        try {
            QFuture<RemoteFetchResult> fetch = coordinator.fetchRemoteChanges();
            fetch.waitForFinished();
            if (fetch.resultCount() > 0)
                result = fetch.result();
        } catch (const std::exception &) {
        }
        if (completion)
            completion(result);
    });
}

void VTCloudSyncCoordinator::ensureSubscriptionExists()
{
    const Status status = refreshAccountStatus(false);
    if (status != Status::available) {
        CloudSyncActivityLog::shared().recordFailure(u"accountUnavailable: "_s + describe(status), platform::Date::now());
        return;
    }
    qint64 zonesMade = 0;
    {
        std::lock_guard lock(m_requestStateLock);
        zonesMade = m_zonesMade;
    }
    {
        std::lock_guard lock(m_listenerStateLock);
        if (m_isListening || isStopped())
            return;
        m_isListening = true;
        m_listenerFailures = 0;
        m_zonesMadeWhenListening = zonesMade;
    }
    // The record store's listener lives on the main thread; this thread does not wait for it.
    platform::MainQueue::async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!self->isStopped())
            self->m_changeListener = self->m_database->listenForChanges(self->zoneID(), self->changeListenerHandlers());
        if (!self->m_changeListener || self->isStopped()) {
            // A store that cannot listen leaves the fetches at activation and start-up.
            std::lock_guard lock(self->m_listenerStateLock);
            self->m_isListening = false;
            return;
        }
        qCInfo(lcVantrelFoundation).noquote() << u"Started listening for changes on the sync server"_s;
    });
}

bool VTCloudSyncCoordinator::isListeningForChanges() const
{
    std::lock_guard lock(m_listenerStateLock);
    return m_isListening;
}

platform::CloudChangeListenerHandlers VTCloudSyncCoordinator::changeListenerHandlers()
{
    const std::weak_ptr<VTCloudSyncCoordinator> weak = weak_from_this();
    platform::CloudChangeListenerHandlers handlers;
    handlers.answered = [weak](bool changed) {
        const auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard lock(self->m_listenerStateLock);
            self->m_listenerFailures = 0;
        }
        if (changed)
            self->handleRemoteNotification({{subscriptionIDKey, subscriptionID}}, {});
    };
    handlers.failed = [weak](const platform::Error &error) -> std::optional<double> {
        const auto self = weak.lock();
        return self ? self->changeListenerFailed(error) : std::nullopt;
    };
    handlers.deferral = [weak] {
        const auto self = weak.lock();
        const std::optional<platform::Date> until = self ? self->requestsDeferredUntil() : std::nullopt;
        return until ? std::max(0.0, until->secondsSince(platform::Date::now())) : 0.0;
    };
    return handlers;
}

std::optional<double> VTCloudSyncCoordinator::changeListenerFailed(const platform::Error &error)
{
    if (isStopped()) {
        std::lock_guard lock(m_listenerStateLock);
        m_isListening = false;
        return std::nullopt;
    }
    const long code = VTCloudSyncErrors::isCloudError(error) ? error.code() : 0;
    if (code == static_cast<long>(platform::CloudErrorCode::zoneNotFound)) {
        // The database was made after this listener last asked (the first Connect makes it while the listener
        // starts): it asks again at once, once.
        qint64 zonesMade = 0;
        bool zoneKnown = false;
        {
            std::lock_guard lock(m_requestStateLock);
            zonesMade = m_zonesMade;
            zoneKnown = m_zoneIsKnownToExist;
        }
        std::lock_guard lock(m_listenerStateLock);
        if (std::exchange(m_zonesMadeWhenListening, zonesMade) != zonesMade)
            return 0.0;
        m_listenerWaitsForZone = !zoneKnown;
    }
    handleSyncError(error);
    static const QSet<long> refusals {static_cast<long>(platform::CloudErrorCode::notAuthenticated),
        static_cast<long>(platform::CloudErrorCode::permissionFailure), static_cast<long>(platform::CloudErrorCode::zoneNotFound),
        static_cast<long>(platform::CloudErrorCode::userDeletedZone)};
    if (refusals.contains(code)) {
        // Asking again would be refused again: the listener waits for the next resume of sync.
        {
            std::lock_guard lock(m_listenerStateLock);
            m_isListening = false;
        }
        qCInfo(lcVantrelFoundation).noquote() << u"Stopped listening for changes on the sync server: "_s + VTCloudSyncErrors::errorDescription(error);
        // A refused password shows in the account's status, so that the account's next change resumes sync.
        if (code != static_cast<long>(platform::CloudErrorCode::zoneNotFound) && code != static_cast<long>(platform::CloudErrorCode::userDeletedZone))
            startTask([](VTCloudSyncCoordinator &coordinator) { coordinator.refreshAccountStatus(false); });
        return std::nullopt;
    }
    qint64 failures = 0;
    {
        std::lock_guard lock(m_listenerStateLock);
        failures = ++m_listenerFailures;
    }
    return retryDelayAfter(failures);
}
