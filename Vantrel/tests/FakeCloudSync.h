/*
 * Answers every cloud request at once with "no data" or a finished future, and writes one word per
 * call into a list behind a mutex. The backend keeps a shared pointer to each coordinator it
 * makes, so a test can read calls() or end a hanging flush even after the application has released
 * its own pointer. A flush hangs from flushPendingStepUpload() until endFlush().
 */
#pragma once

// A stand-in cloud service for the application's sync tests: a backend that makes recording coordinators whose
// final upload either ends at once or hangs until the test ends it.

#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Cloud/VTCloudCoordinatorBackend.h>

#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <memory>
#include <mutex>

class FakeCoordinator : public VTCloudCoordinator
{
public:
    explicit FakeCoordinator(std::shared_ptr<PuzzleArchive> archive)
        : archive(std::move(archive))
    {
    }

    void startListeningForRemoteChanges() override { record(QStringLiteral("listen")); }
    QFuture<RemoteFetchResult> fetchRemoteChanges() override
    {
        record(QStringLiteral("fetch"));
        return QtFuture::makeReadyFuture(RemoteFetchResult::noData);
    }
    void handleRemoteNotification(const QVariantMap &, std::function<void(RemoteFetchResult)> completion) override
    {
        // The completion runs inside this call, before it returns, and may be empty.
        record(QStringLiteral("push"));
        if (completion)
            completion(RemoteFetchResult::noData);
    }
    QFuture<void> flushPendingStepUpload() override
    {
        record(QStringLiteral("flush"));
        if (!hangingFlush)
            return QtFuture::makeReadyFuture();
        // A second hanging flush replaces the promise of the first, and destroying an unfinished
        // QPromise cancels its future.
        flush = std::make_unique<QPromise<void>>();
        flush->start();
        return flush->future();
    }
    void scheduleStepUpload() override { record(QStringLiteral("schedule")); }
    void uploadPuzzleIfEnabled(const PuzzleRecord &, const QUrl &) override { record(QStringLiteral("upload")); }

    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    /** Ends the hanging upload, as an upload does when it has been asked to stop. */
    void endFlush()
    {
        // Without an earlier hanging flush there is no promise, and the call does nothing.
        if (flush)
            flush->finish();
    }

    std::shared_ptr<PuzzleArchive> archive;
    bool hangingFlush = false;
    std::unique_ptr<QPromise<void>> flush;

private:
    void record(const QString &call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
    }
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

class FakeBackend : public VTCloudCoordinatorBackend
{
public:
    std::shared_ptr<VTCloudCoordinator> makeCoordinator(const std::shared_ptr<PuzzleArchive> &archive) override
    {
        auto coordinator = std::make_shared<FakeCoordinator>(archive);
        // The flag is copied once, so the backend's has to be set before the coordinator is made;
        // later changes go to the coordinator's own field.
        coordinator->hangingFlush = hangingFlush;
        made.append(coordinator);
        return coordinator;
    }
    QFuture<VTCloudCoordinator::AccountAvailability> accountAvailability() override
    {
        return QtFuture::makeReadyFuture(VTCloudCoordinator::AccountAvailability::available);
    }

    bool hangingFlush = false;
    QList<std::shared_ptr<FakeCoordinator>> made;
};
