#pragma once

// A sync coordinator on a given record store and no archive, whose fetch and uploads only record that they ran.

#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <QFuture>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

namespace CloudSyncTesting
{

/** Records "fetch" (a resumed fetch or a fetch asked for, answering `fetchResult`), "puzzles" and "steps". */
class RecordingSyncCoordinator : public VTCloudSyncCoordinator
{
public:
    static std::shared_ptr<RecordingSyncCoordinator> make(const std::shared_ptr<platform::CloudDatabase> &database)
    {
        std::shared_ptr<RecordingSyncCoordinator> coordinator(new RecordingSyncCoordinator(database));
        coordinator->setUpObservers();
        return coordinator;
    }
    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int fetches() const { return static_cast<int>(calls().count(QStringLiteral("fetch"))); }

    QFuture<RemoteFetchResult> fetchRemoteChanges() override
    {
        record(QStringLiteral("fetch"));
        return QtFuture::makeReadyFuture(fetchResult.load());
    }
    std::atomic<RemoteFetchResult> fetchResult = RemoteFetchResult::newData;

protected:
    explicit RecordingSyncCoordinator(const std::shared_ptr<platform::CloudDatabase> &database)
        : VTCloudSyncCoordinator(nullptr, database)
    {
    }
    void resumeFetch() override { record(QStringLiteral("fetch")); }
    void uploadPendingPuzzles() override { record(QStringLiteral("puzzles")); }
    void uploadPendingSteps() override { record(QStringLiteral("steps")); }

private:
    void record(const QString &call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
    }
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

} // namespace CloudSyncTesting
