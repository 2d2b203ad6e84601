#include "VTCloudSyncBackend.h"

#include <VantrelFoundation/Sync/VTCloudSyncSettings.h>

#include <Platform/Core/Cloud/CloudContainer.h>

using Availability = VTCloudCoordinator::AccountAvailability;

std::shared_ptr<VTCloudCoordinator> VTCloudSyncBackend::makeCoordinator(const std::shared_ptr<PuzzleArchive> &)
{
    return nullptr;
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
        default:
            return Availability::unavailable;
        }
    });
}
