/*
 * Creates the sync coordinator for the application and translates the record store's account
 * status into the three answers the application knows. Both paths check the settings first and
 * only then ask the container's private database. The target in force when a coordinator was made
 * is kept in a string behind a mutex, for coordinatedSyncTarget to read back.
 */
#include "VTCloudSyncBackend.h"

#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <Platform/Core/Cloud/CloudContainer.h>

#include <mutex>

using Availability = VTCloudCoordinator::AccountAvailability;

namespace
{

std::mutex s_targetMutex;
QString s_coordinatedSyncTarget;

} // namespace

std::shared_ptr<VTCloudCoordinator> VTCloudSyncBackend::makeCoordinator(const std::shared_ptr<PuzzleArchive> &localPuzzleArchive)
{
    if (!localPuzzleArchive || !VTCloudSyncSettings::isConfigured())
        return nullptr;
    const auto database = platform::CloudContainer::containerWithIdentifier(containerIdentifier)->privateCloudDatabase();
    if (!database->isAvailable())
        return nullptr;
    auto coordinator = VTCloudSyncCoordinator::make(localPuzzleArchive, database);
    std::lock_guard lock(s_targetMutex);
    // Written only once a coordinator exists, so a call that returns null leaves the earlier
    // target standing.
    s_coordinatedSyncTarget = VTCloudSyncSettings::syncTarget();
    return coordinator;
}

QString VTCloudSyncBackend::coordinatedSyncTarget()
{
    std::lock_guard lock(s_targetMutex);
    return s_coordinatedSyncTarget;
}

QFuture<Availability> VTCloudSyncBackend::accountAvailability()
{
    if (!VTCloudSyncSettings::isConfigured())
        return QtFuture::makeReadyFuture(Availability::notSignedIn);
    const auto database = platform::CloudContainer::containerWithIdentifier(containerIdentifier)->privateCloudDatabase();
    // The database stays alive until its answer came.
    return database->accountStatus().then([database](platform::CloudAccountStatus status) {
        switch (status) {
        case platform::CloudAccountStatus::available:
            return Availability::available;
        case platform::CloudAccountStatus::noAccount:
            return Availability::notSignedIn;
        // restricted, temporarilyUnavailable and couldNotDetermine end here, so none of them reads
        // as signed out.
        default:
            return Availability::unavailable;
        }
    });
}
