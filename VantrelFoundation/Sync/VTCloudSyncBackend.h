#pragma once

#include <VantrelFoundation/Sync/VTCloudCoordinatorBackend.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

/**
 * The sync service of the record store the application installed (platform::CloudContainer's backend), as the
 * application sees it. Sync stays off until a server is configured (VTCloudSyncSettings): until then the account is
 * not signed in, and a missing password reads the same. This version makes no coordinator yet: uploading arrives
 * with it.
 */
class VANTRELFOUNDATION_EXPORT VTCloudSyncBackend : public VTCloudCoordinatorBackend
{
public:
    /** The container the application's records live in. */
    static inline const QString containerIdentifier = QStringLiteral("iCloud.com.fenwary.vantrel");

    std::shared_ptr<VTCloudCoordinator> makeCoordinator(const std::shared_ptr<PuzzleArchive> &localPuzzleArchive) override;
    /** notSignedIn while no server, user name or password is stored; available when the server accepts them. Main thread. */
    QFuture<VTCloudCoordinator::AccountAvailability> accountAvailability() override;
};
