#pragma once

// Fetch tests of the sync coordinator: a coordinator that files remote puzzles as bare rows and notes the steps it
// would replay, so that what the fetch does can be seen without the library's filing, and the documents of the
// sync database as a CouchDB server sends them.

#include "CloudSyncLibraryTestSupport.h"

#include <VantrelFoundation/Database/PuzzleRecord.h>

#include <Platform/Core/PropertyList/Json.h>

#include <mutex>

namespace CloudSyncTesting
{

/**
 * A coordinator that files a Puzzle record as a row keyed by its name when it brings its file (answering skipped
 * without one, as for a file that cannot be read), answers what the test scripts for chosen names, and notes every
 * Puzzle record it was given and every list of steps it would replay.
 */
class RecordingCoordinator : public VTCloudSyncCoordinator
{
public:
    static std::shared_ptr<RecordingCoordinator> make(const std::shared_ptr<PuzzleArchive> &archive, std::shared_ptr<platform::CloudDatabase> store)
    {
        std::shared_ptr<RecordingCoordinator> coordinator(new RecordingCoordinator(archive, std::move(store)));
        coordinator->setUpObservers();
        return coordinator;
    }

    QList<RemotePuzzleOutcome> applyRemotePuzzleRecords(const QList<platform::CloudRecord> &records, PuzzleDatabase &database) override
    {
        QList<RemotePuzzleOutcome> outcomes;
        for (const platform::CloudRecord &record : records)
            outcomes.append(applyOne(record, database));
        return outcomes;
    }

    RemotePuzzleOutcome applyOne(const platform::CloudRecord &record, PuzzleDatabase &database)
    {
        const QString name = record.recordID().recordName;
        {
            std::lock_guard lock(m_mutex);
            m_appliedRecords.append(name);
            if (const auto scripted = m_outcomes.constFind(name); scripted != m_outcomes.cend())
                return *scripted;
        }
        const std::optional<platform::CloudAsset> file = record.assetValue(QStringLiteral("puzzleData"));
        if (!file || !file->data)
            return RemotePuzzleOutcome::skipped;
        PuzzleRecord row = PuzzleDatabaseTesting::puzzle('a');
        row.contentHash = name;
        row.localFileName = record.stringValue(QStringLiteral("localFileName")).value_or(name);
        return database.insertPuzzleIfAbsent(row) ? RemotePuzzleOutcome::applied : RemotePuzzleOutcome::skipped;
    }

    void replayNewRemoteSteps(const QList<StepRecord> &steps, PuzzleDatabase &) override
    {
        std::lock_guard lock(m_mutex);
        m_replays.append(steps);
    }

    /** Answers `outcome` for the Puzzle record `name` from now on. */
    void answer(const QString &name, RemotePuzzleOutcome outcome)
    {
        std::lock_guard lock(m_mutex);
        m_outcomes.insert(name, outcome);
    }
    QStringList appliedRecords() const
    {
        std::lock_guard lock(m_mutex);
        return m_appliedRecords;
    }
    /** The "session:index" of each step replayed, in order, one list per replay. */
    QList<QStringList> replays() const
    {
        std::lock_guard lock(m_mutex);
        QList<QStringList> lists;
        for (const QList<StepRecord> &steps : m_replays) {
            QStringList list;
            for (const StepRecord &step : steps)
                list.append(step.sessionID + u':' + QString::number(step.stepIndex));
            lists.append(list);
        }
        return lists;
    }

private:
    using VTCloudSyncCoordinator::VTCloudSyncCoordinator;

    mutable std::mutex m_mutex;
    QHash<QString, RemotePuzzleOutcome> m_outcomes;
    QStringList m_appliedRecords;
    QList<QList<StepRecord>> m_replays;
};

/** A library test whose coordinator is a RecordingCoordinator. */
class FetchLibraryTest : public SyncLibraryTest
{
protected:
    std::shared_ptr<VTCloudSyncCoordinator> makeCoordinator() override { return RecordingCoordinator::make(m_archive, makeStore()); }
    RecordingCoordinator &recorder() { return static_cast<RecordingCoordinator &>(*m_coordinator); }

    /** Runs the event loop (where the record store's answers arrive) until the future ends, and answers its value. */
    template<typename T>
    T awaitFetch(QFuture<T> future)
    {
        EXPECT_TRUE(vantrel::test::waitUntil([&] { return future.isFinished(); }, 60000)) << "the fetch did not end";
        if constexpr (!std::is_void_v<T>)
            return future.result();
    }
    VTCloudCoordinator::RemoteFetchResult fetch() { return awaitFetch(m_coordinator->fetchRemoteChanges()); }

    /** The stored change token as text; empty when none is stored. */
    QString storedToken() { return QString::fromUtf8(db().loadServerChangeToken(VTCloudCoordinator::puzzleZoneChangeTokenKey).value_or(QByteArray())); }
    /** The session's stored steps as "index" texts in index order. */
    QStringList storedSteps(const QString &sessionID)
    {
        QStringList indexes;
        for (const StepRecord &step : db().getSteps(sessionID))
            indexes.append(QString::number(step.stepIndex));
        return indexes;
    }
    CloudSyncActivityLog::State activity() const { return CloudSyncActivityLog::shared().state(); }
    static void clearActivity() { platform::UserDefaults::standard().removeObject(CloudSyncActivityLog::defaultsKey); }
    /** Runs `work` on a thread of its own while the event loop runs here, where the record store's answers arrive. */
    void runOffMainThread(const std::function<void()> &work)
    {
        auto running = std::async(std::launch::async, work);
        EXPECT_TRUE(vantrel::test::waitUntil([&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        running.get();
    }
};

/** The documents of the sync database as a server sends them (their JSON text). */
namespace Documents
{

/** A Puzzle document whose file is an attachment stub of `length` bytes. */
inline QByteArray puzzle(const QString &hash, qint64 length = 5)
{
    platform::Json document {{"_id", hash.toStdString()}, {"_rev", "1-p"}, {"recordType", "Puzzle"}, {"title", "Remote"}, {"localFileName", "remote.vantrel"}};
    document["_attachments"]["puzzleData"] = {{"content_type", "application/octet-stream"}, {"stub", true}, {"length", length}};
    return platform::serializeJson(document);
}

/** A Puzzle document with its file inline, as an upload sends it. */
inline QByteArray puzzleWithFile(const QString &hash, const QByteArray &file = "remote bytes")
{
    platform::Json document = platform::parseJson(puzzle(hash)).value_or(platform::Json::object());
    document["_attachments"]["puzzleData"] = {{"content_type", "application/octet-stream"}, {"data", file.toBase64().toStdString()}};
    return platform::serializeJson(document);
}

inline QByteArray session(const QString &sessionID, const QString &hash, double timestamp = 500)
{
    return platform::serializeJson(platform::Json {
        {"_id", sessionID.toStdString()}, {"_rev", "1-s"}, {"recordType", "Session"}, {"puzzleContentHash", hash.toStdString()}, {"timestamp", timestamp}});
}

/** A Step document; `stepIndex` is the member's JSON text, so that tests can send any value. */
inline QByteArray step(const QString &sessionID, const QByteArray &stepIndex, const QString &hash, double timestamp = 600)
{
    platform::Json document {{"_id", QString(sessionID + u'_' + QString::fromUtf8(stepIndex)).toStdString()}, {"_rev", "1-t"}, {"recordType", "Step"},
        {"sessionID", sessionID.toStdString()}, {"stepData", "c0,0:A"}, {"timestamp", timestamp}};
    if (!hash.isEmpty())
        document["puzzleContentHash"] = hash.toStdString();
    document["stepIndex"] = platform::parseJson(stepIndex).value_or(platform::Json(stepIndex.toStdString()));
    return platform::serializeJson(document);
}

/** A "_changes" answer with these documents, `lastSequence` (JSON text) and `pending`. */
inline QByteArray changes(const QList<QByteArray> &documents, const QByteArray &lastSequence, int pending = 0)
{
    QByteArray results;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const auto document = platform::parseJson(documents[i]).value_or(platform::Json::object());
        if (i > 0)
            results += ',';
        results += R"({"seq":)" + QByteArray::number(i + 1) + R"(,"id":)" + platform::serializeJson(document.value("_id", platform::Json("")))
            + R"(,"changes":[],"doc":)" + documents[i] + '}';
    }
    return R"({"results":[)" + results + R"(],"last_seq":)" + lastSequence + R"(,"pending":)" + QByteArray::number(pending) + '}';
}

} // namespace Documents

} // namespace CloudSyncTesting
