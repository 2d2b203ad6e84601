#pragma once

// Helpers shared by the coordinator's source files; included only inside this library.

#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <Platform/Core/Cloud/CloudError.h>
#include <Platform/Core/Errors/Error.h>

#include <QFuture>

#include <exception>
#include <memory>
#include <utility>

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

namespace VTCloudSyncInternal
{

/** The store's answer to `future`, waited for on this thread; its failure is thrown (no answer as internalError). */
template<typename T>
T awaitAnswer(QFuture<T> future)
{
    future.waitForFinished();
    if (future.resultCount() == 0) {
        // Rethrows the failure the future holds, if any.
        (void)future.results();
        throw platform::ErrorException(platform::cloudError(platform::CloudErrorCode::internalError, QStringLiteral("The sync server gave no answer.")));
    }
    return future.result();
}

} // namespace VTCloudSyncInternal

template<typename T>
T VTCloudSyncCoordinator::awaitResult(QFuture<T> future) const
{
    return VTCloudSyncInternal::awaitAnswer(std::move(future));
}
