#pragma once

#include <VantrelFoundation/Cloud/VTCloudCoordinatorBackend.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

/**
 * The sync service of the record store the application installed (platform::CloudContainer's backend), as the
 * application sees it. Sync stays off until a server is configured (VTCloudSyncSettings): until then the account is
 * not signed in, a missing password reads the same, and no coordinator is made.
 */
class VANTRELFOUNDATION_EXPORT VTCloudSyncBackend : public VTCloudCoordinatorBackend
{
public:
    /** The container the application's records live in. */
    static inline const QString containerIdentifier = QStringLiteral("iCloud.com.fenwary.vantrel");

    /** A VTCloudSyncCoordinator on the configured server; none while no server is configured. Main thread. */
    std::shared_ptr<VTCloudCoordinator> makeCoordinator(const std::shared_ptr<PuzzleArchive> &localPuzzleArchive) override;
    /** The sync target (VTCloudSyncSettings::syncTarget()) of the last coordinator made; empty before the first. */
    static QString coordinatedSyncTarget();
    /** notSignedIn while no server, user name or password is stored; available when the server accepts them. Main thread. */
    QFuture<VTCloudCoordinator::AccountAvailability> accountAvailability() override;
};
