#pragma once

#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QFuture>

#include <memory>

class PuzzleArchive;

/**
 * What a cloud service offers the application: coordinators and the account's state. Installed once with
 * VTCloudCoordinator::installBackend(); tests install recording doubles.
 */
class VANTRELFOUNDATION_EXPORT VTCloudCoordinatorBackend
{
public:
    virtual ~VTCloudCoordinatorBackend();

    /** A new coordinator for the archive. */
    virtual std::shared_ptr<VTCloudCoordinator> makeCoordinator(const std::shared_ptr<PuzzleArchive> &localPuzzleArchive) = 0;
    virtual QFuture<VTCloudCoordinator::AccountAvailability> accountAvailability() = 0;
};
