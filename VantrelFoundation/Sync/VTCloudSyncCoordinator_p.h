#pragma once

// Helpers shared by the coordinator's source files; included only inside this library.

#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <Platform/Core/Cloud/CloudError.h>
#include <Platform/Core/Errors/Error.h>

#include <QFuture>

#include <exception>
#include <memory>

namespace VTCloudSyncInternal
{

/** The failure a caught exception stands for, as sync reports it. */
platform::Error errorFrom(const std::exception &exception);

/**
 * The coordinator for work on one of its own threads. Its last reference may be this one, and the coordinator must
 * not end on its own threads (it waits for them): letting go of it hands the release to the main thread.
 */
std::shared_ptr<VTCloudSyncCoordinator> lockReleasingOnMainThread(const std::weak_ptr<VTCloudSyncCoordinator> &weak);

} // namespace VTCloudSyncInternal

template<typename T>
T VTCloudSyncCoordinator::awaitResult(QFuture<T> future) const
{
    future.waitForFinished();
    if (future.resultCount() == 0) {
        // Rethrows the failure the future holds, if any.
        (void)future.results();
        throw platform::ErrorException(platform::cloudError(platform::CloudErrorCode::internalError, QStringLiteral("The sync server gave no answer.")));
    }
    return future.result();
}
