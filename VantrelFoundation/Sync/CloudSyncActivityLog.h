#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace platform
{
class Error;
class UserDefaults;
} // namespace platform

/**
 * A small, lasting record of what cloud sync last did: the last fetch and what the last fetch with changes brought,
 * the last step and puzzle uploads, what fetched data could not be taken in, and the five most recent kinds of
 * failure with their counts. Kept as JSON in the user default "CloudSyncActivityLog"; it never affects sync.
 *
 * Every recording loads, changes and stores the state under one lock, so it may be called from any thread.
 */
class VANTRELFOUNDATION_EXPORT CloudSyncActivityLog
{
public:
    /** The user default holding the log. */
    static inline const QString defaultsKey = QStringLiteral("CloudSyncActivityLog");
    /** How many kinds of failure the log keeps. */
    static constexpr int maximumRecentFailures = 5;

    struct RecentFailure
    {
        QString summary;
        qint64 count = 1;
        platform::Date lastDate;

        bool operator==(const RecentFailure &) const = default;
    };

    /** A puzzle sync could not take in, as the log keeps it: the newest note per puzzle. */
    struct PuzzleNote
    {
        QString contentHash;
        /** Its title, or the name of its file. */
        QString name;
        QString reason;
        platform::Date date;

        bool operator==(const PuzzleNote &) const = default;
    };
    /** How many puzzles each list of notes keeps. */
    static constexpr int maximumPuzzleNotes = 10;

    struct State
    {
        std::optional<platform::Date> lastFetchCompletedDate;
        std::optional<platform::Date> lastFetchWithRecordsDate;
        qint64 lastFetchReceivedPuzzleCount = 0;
        qint64 lastFetchReceivedStepCount = 0;
        std::optional<platform::Date> lastStepUploadDate;
        qint64 lastStepUploadCount = 0;
        std::optional<platform::Date> lastPuzzleUploadDate;
        qint64 lastPuzzleUploadCount = 0;
        qint64 droppedRemoteStepCount = 0;
        qint64 skippedRemotePuzzleCount = 0;
        /** Most recently recorded first, distinct summaries. */
        QList<RecentFailure> recentFailures;
        /** Puzzles of this library the server refused for good (until the next start), newest first. */
        QList<PuzzleNote> refusedPuzzles;
        /** Puzzles from other computers that could not be written into this library, newest first. */
        QList<PuzzleNote> remotePuzzlesNotWritten;

        bool operator==(const State &) const = default;
    };

    /** The process's log, on the standard user defaults. */
    static CloudSyncActivityLog &shared();

    /** A log stored in `defaults`, which must outlive it. */
    explicit CloudSyncActivityLog(platform::UserDefaults &defaults);

    /** The stored state; the empty state when nothing readable is stored. Takes the lock. */
    State state() const;

    void recordFailure(const QString &summary, platform::Date date);
    /** The end of a fetch that reached its last page; the counts are kept only when it brought something. */
    void recordFetchCompleted(qint64 puzzleCount, qint64 stepCount, platform::Date date);
    void recordStepUpload(qint64 count, platform::Date date);
    void recordPuzzleUpload(qint64 count, platform::Date date);
    void recordDroppedRemoteSteps(qint64 count);
    void recordSkippedRemotePuzzle();
    /** Notes a puzzle the server refused for good; a note of the same puzzle is replaced. */
    void recordRefusedPuzzle(const PuzzleNote &note);
    /** Notes a puzzle from another computer that could not be written here; a note of the same puzzle is replaced. */
    void recordRemotePuzzleNotWritten(const PuzzleNote &note);
    /** Forgets the notes of a puzzle that reached the server, or that was written here after all. */
    void forgetPuzzleNotes(const QString &contentHash);

    /**
     * The summary a failure is recorded under: for a partial failure, its partial errors grouped by code name
     * ("partialFailure: zoneNotFound × 2, other × 1"); for another record-store error its code name and description;
     * for any other error its description.
     */
    static QString failureSummary(const platform::Error &error);
    /** The name of a record-store error code in logs; "code" and the number for one without a name here. */
    static QString errorCodeName(long code);

    /** The state's stored form. */
    static QByteArray encode(const State &state);
    /** The state of a stored form, or nothing when it lacks a field that is always written or is not JSON. */
    static std::optional<State> decode(const QByteArray &data);

private:
    State loadState() const;
    void update(const std::function<void(State &)> &change);

    platform::UserDefaults &m_defaults;
    mutable std::mutex m_lock;
};
