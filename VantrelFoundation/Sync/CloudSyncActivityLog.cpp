/*
 * Keeps a small diagnostic record of cloud sync, with last fetches and uploads, running counts,
 * recent failures and notes on puzzles, as one JSON value in the user defaults. No state is cached
 * here: each recording loads the stored State, changes it and writes it back under one lock, and
 * readers get a decoded copy. Encoding and decoding must agree on keys and on which of them may be
 * absent, because one unreadable field discards the whole log. The functions at the end turn
 * errors into short texts suited to serve as the summaries by which failures are grouped.
 */
#include "CloudSyncActivityLog.h"

#include <VantrelFoundation/Sync/VTCloudSyncErrors.h>

#include <Platform/Core/Cloud/CloudError.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/Json.h>

#include <QMap>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace
{

// The integers are always written and required when reading; dates are left out when absent.
constexpr std::array<std::pair<const char *, qint64 CloudSyncActivityLog::State::*>, 6> integerFields {{
    {"lastFetchReceivedPuzzleCount", &CloudSyncActivityLog::State::lastFetchReceivedPuzzleCount},
    {"lastFetchReceivedStepCount", &CloudSyncActivityLog::State::lastFetchReceivedStepCount},
    {"lastStepUploadCount", &CloudSyncActivityLog::State::lastStepUploadCount},
    {"lastPuzzleUploadCount", &CloudSyncActivityLog::State::lastPuzzleUploadCount},
    {"droppedRemoteStepCount", &CloudSyncActivityLog::State::droppedRemoteStepCount},
    {"skippedRemotePuzzleCount", &CloudSyncActivityLog::State::skippedRemotePuzzleCount},
}};

// The keys are repeated as literals in encode, so a change here has to be made there too. A key
// that is present but does not read as a date rejects the whole log, unlike an absent one.
constexpr std::array<std::pair<const char *, std::optional<platform::Date> CloudSyncActivityLog::State::*>, 4> dateFields {{
    {"lastFetchCompletedDate", &CloudSyncActivityLog::State::lastFetchCompletedDate},
    {"lastFetchWithRecordsDate", &CloudSyncActivityLog::State::lastFetchWithRecordsDate},
    {"lastStepUploadDate", &CloudSyncActivityLog::State::lastStepUploadDate},
    {"lastPuzzleUploadDate", &CloudSyncActivityLog::State::lastPuzzleUploadDate},
}};

// Entries are written in list order, which is newest first, and decodeNotes keeps that order.
platform::Json encodeNotes(const QList<CloudSyncActivityLog::PuzzleNote> &notes)
{
    platform::Json array = platform::Json::array();
    for (const CloudSyncActivityLog::PuzzleNote &note : notes) {
        platform::Json entry = platform::Json::object();
        platform::setJsonValue(entry, "contentHash", note.contentHash);
        platform::setJsonValue(entry, "name", note.name);
        platform::setJsonValue(entry, "reason", note.reason);
        platform::setJsonValue(entry, "date", note.date);
        array.push_back(std::move(entry));
    }
    return array;
}

/** The notes stored under `key`; none when the key is absent (a log written before there were notes). */
std::optional<QList<CloudSyncActivityLog::PuzzleNote>> decodeNotes(const platform::Json &object, const char *key)
{
    QList<CloudSyncActivityLog::PuzzleNote> notes;
    // An empty list and no value mean different things to decode: the first is accepted, the
    // second rejects the log.
    if (!object.contains(key))
        return notes;
    const std::optional<platform::Json> array = platform::jsonArray(object, key);
    if (!array)
        return std::nullopt;
    for (const platform::Json &entry : *array) {
        const std::optional<QString> hash = platform::jsonString(entry, "contentHash");
        const std::optional<QString> name = platform::jsonString(entry, "name");
        const std::optional<QString> reason = platform::jsonString(entry, "reason");
        const std::optional<platform::Date> date = platform::jsonDate(entry, "date");
        // One incomplete entry fails the whole list rather than being passed over.
        if (!hash || !name || !reason || !date)
            return std::nullopt;
        notes.append(CloudSyncActivityLog::PuzzleNote {*hash, *name, *reason, *date});
    }
    return notes;
}

// Keeps a list newest first with at most one note per content hash. The old note is removed before
// the new one goes in, so noting a puzzle again in a full list pushes no other puzzle out. For
// hashes A, B, C, noting C again gives C, A, B.
void noteNewest(QList<CloudSyncActivityLog::PuzzleNote> &notes, const CloudSyncActivityLog::PuzzleNote &note)
{
    notes.removeIf([&](const CloudSyncActivityLog::PuzzleNote &other) { return other.contentHash == note.contentHash; });
    notes.prepend(note);
    // Cutting at the end drops the oldest notes, because new ones enter at the front.
    if (notes.size() > CloudSyncActivityLog::maximumPuzzleNotes)
        notes.resize(CloudSyncActivityLog::maximumPuzzleNotes);
}

} // namespace

CloudSyncActivityLog &CloudSyncActivityLog::shared()
{
    // Built on the first call, and only once even if several threads arrive together.
    static CloudSyncActivityLog log(platform::UserDefaults::standard());
    return log;
}

CloudSyncActivityLog::CloudSyncActivityLog(platform::UserDefaults &defaults)
    : m_defaults(defaults)
{
}

QByteArray CloudSyncActivityLog::encode(const State &state)
{
    // The fields in the order the state declares them.
    platform::Json object = platform::Json::object();
    // An absent date leaves its key out, which decode reads back as absent.
    const auto setDate = [&](const char *key, const std::optional<platform::Date> &date) {
        if (date)
            platform::setJsonValue(object, key, *date);
    };
    setDate("lastFetchCompletedDate", state.lastFetchCompletedDate);
    setDate("lastFetchWithRecordsDate", state.lastFetchWithRecordsDate);
    object["lastFetchReceivedPuzzleCount"] = state.lastFetchReceivedPuzzleCount;
    object["lastFetchReceivedStepCount"] = state.lastFetchReceivedStepCount;
    setDate("lastStepUploadDate", state.lastStepUploadDate);
    object["lastStepUploadCount"] = state.lastStepUploadCount;
    setDate("lastPuzzleUploadDate", state.lastPuzzleUploadDate);
    object["lastPuzzleUploadCount"] = state.lastPuzzleUploadCount;
    object["droppedRemoteStepCount"] = state.droppedRemoteStepCount;
    object["skippedRemotePuzzleCount"] = state.skippedRemotePuzzleCount;
    // Written even when empty, because decode requires this array, unlike the two note lists
    // below.
    platform::Json failures = platform::Json::array();
    for (const RecentFailure &failure : state.recentFailures) {
        platform::Json entry = platform::Json::object();
        platform::setJsonValue(entry, "summary", failure.summary);
        entry["count"] = failure.count;
        platform::setJsonValue(entry, "lastDate", failure.lastDate);
        failures.push_back(std::move(entry));
    }
    object["recentFailures"] = std::move(failures);
    // Written only when there are some, so that a log without them reads as before.
    if (!state.refusedPuzzles.isEmpty())
        object["refusedPuzzles"] = encodeNotes(state.refusedPuzzles);
    if (!state.remotePuzzlesNotWritten.isEmpty())
        object["remotePuzzlesNotWritten"] = encodeNotes(state.remotePuzzlesNotWritten);
    return platform::serializeJson(object);
}

// All or nothing: the result is either a complete State or no value, never a partly filled one.
std::optional<CloudSyncActivityLog::State> CloudSyncActivityLog::decode(const QByteArray &data)
{
    const std::optional<platform::Json> object = platform::parseJson(data);
    if (!object || !object->is_object())
        return std::nullopt;
    State state;
    // Each key in this table is required. Adding an integer to it would make logs stored before
    // the change fail here, and loadState would then start over from an empty State.
    for (const auto &[key, field] : integerFields) {
        const std::optional<qint64> value = platform::jsonInt(*object, key);
        if (!value)
            return std::nullopt;
        state.*field = *value;
    }
    // Absence leaves the optional empty, so a log that has never seen an upload, for example,
    // still decodes.
    for (const auto &[key, field] : dateFields) {
        if (object->contains(key)) {
            const std::optional<platform::Date> date = platform::jsonDate(*object, key);
            if (!date)
                return std::nullopt;
            state.*field = date;
        }
    }
    const std::optional<platform::Json> failures = platform::jsonArray(*object, "recentFailures");
    if (!failures)
        return std::nullopt;
    for (const platform::Json &entry : *failures) {
        const std::optional<QString> summary = platform::jsonString(entry, "summary");
        const std::optional<qint64> count = platform::jsonInt(entry, "count");
        const std::optional<platform::Date> lastDate = platform::jsonDate(entry, "lastDate");
        if (!summary || !count || !lastDate)
            return std::nullopt;
        // Appending keeps the stored order, which recordFailure relies on to have the oldest entry
        // last.
        state.recentFailures.append(RecentFailure {*summary, *count, *lastDate});
    }
    // Absent note lists come back empty here, so logs without them pass the check that follows.
    std::optional<QList<PuzzleNote>> refused = decodeNotes(*object, "refusedPuzzles");
    std::optional<QList<PuzzleNote>> notWritten = decodeNotes(*object, "remotePuzzlesNotWritten");
    if (!refused || !notWritten)
        return std::nullopt;
    state.refusedPuzzles = std::move(*refused);
    state.remotePuzzlesNotWritten = std::move(*notWritten);
    return state;
}

// Takes no lock itself; the callers in this file hold it. Missing and undecodable data both read
// as a fresh State, so the next write replaces an undecodable log.
CloudSyncActivityLog::State CloudSyncActivityLog::loadState() const
{
    const std::optional<QByteArray> data = m_defaults.dataForKey(defaultsKey);
    if (!data)
        return {};
    return decode(*data).value_or(State {});
}

// Returns a copy, so the caller can read it at leisure while further recordings go on.
CloudSyncActivityLog::State CloudSyncActivityLog::state() const
{
    std::lock_guard lock(m_lock);
    return loadState();
}

// The lock spans load, change and store, so two recordings through the same log cannot lose each
// other's result. `change` runs with the lock held and should touch only the State it is given: a
// recording made from inside it would at best be overwritten by the store below. The log is
// written even if nothing changed.
void CloudSyncActivityLog::update(const std::function<void(State &)> &change)
{
    std::lock_guard lock(m_lock);
    State state = loadState();
    change(state);
    m_defaults.setValue(defaultsKey, encode(state));
}

// Failures are grouped by exact summary text. If the same text is already listed with a count of
// 3, it moves to the front with a count of 4 and the new date; a text not listed enters with 1.
void CloudSyncActivityLog::recordFailure(const QString &summary, platform::Date date)
{
    update([&](State &state) {
        RecentFailure entry {summary, 1, date};
        const auto existing
            = std::find_if(state.recentFailures.begin(), state.recentFailures.end(), [&](const RecentFailure &failure) { return failure.summary == summary; });
        if (existing != state.recentFailures.end()) {
            // The count has to be read before the erase, which invalidates the iterator.
            entry.count = existing->count + 1;
            state.recentFailures.erase(existing);
        }
        state.recentFailures.prepend(entry);
        // A repeated failure was taken out first, so only a new summary can push the oldest one
        // off the end.
        if (state.recentFailures.size() > maximumRecentFailures)
            state.recentFailures.resize(maximumRecentFailures);
    });
}

// The counts belong to the last fetch that brought something. After a fetch of 3 puzzles and 40
// steps, an empty one moves only the completion date, and the counts stay 3 and 40. One positive
// count is enough: 0 puzzles and 5 steps replace both.
void CloudSyncActivityLog::recordFetchCompleted(qint64 puzzleCount, qint64 stepCount, platform::Date date)
{
    update([&](State &state) {
        state.lastFetchCompletedDate = date;
        if (puzzleCount > 0 || stepCount > 0) {
            state.lastFetchWithRecordsDate = date;
            state.lastFetchReceivedPuzzleCount = puzzleCount;
            state.lastFetchReceivedStepCount = stepCount;
        }
    });
}

// The count replaces the previous one: it describes the last upload, not a total.
void CloudSyncActivityLog::recordStepUpload(qint64 count, platform::Date date)
{
    update([&](State &state) {
        state.lastStepUploadDate = date;
        state.lastStepUploadCount = count;
    });
}

void CloudSyncActivityLog::recordPuzzleUpload(qint64 count, platform::Date date)
{
    update([&](State &state) {
        state.lastPuzzleUploadDate = date;
        state.lastPuzzleUploadCount = count;
    });
}

// Unlike the upload counts, this is a running total over the life of the stored log.
void CloudSyncActivityLog::recordDroppedRemoteSteps(qint64 count)
{
    update([&](State &state) { state.droppedRemoteStepCount += count; });
}

void CloudSyncActivityLog::recordSkippedRemotePuzzle()
{
    update([](State &state) { ++state.skippedRemotePuzzleCount; });
}

// Refused puzzles and remote puzzles not written are separate lists, each with its own limit, so
// the same content hash may stand in both.
void CloudSyncActivityLog::recordRefusedPuzzle(const PuzzleNote &note)
{
    update([&](State &state) { noteNewest(state.refusedPuzzles, note); });
}

void CloudSyncActivityLog::recordRemotePuzzleNotWritten(const PuzzleNote &note)
{
    update([&](State &state) { noteNewest(state.remotePuzzlesNotWritten, note); });
}

void CloudSyncActivityLog::forgetPuzzleNotes(const QString &contentHash)
{
    // Does its own load and store instead of calling update, which would write every time.
    std::lock_guard lock(m_lock);
    State state = loadState();
    // Despite its name, this is the test for a note of the puzzle. The sum below evaluates both
    // removals, so both lists are cleared; a short-circuiting "or" would leave the second list
    // alone once the first had a match.
    const auto notes = [&](const PuzzleNote &note) { return note.contentHash == contentHash; };
    // Called for every puzzle that goes up: the log is written only when it held a note of this one.
    if (state.refusedPuzzles.removeIf(notes) + state.remotePuzzlesNotWritten.removeIf(notes) > 0)
        m_defaults.setValue(defaultsKey, encode(state));
}

// A code outside the table still gets a distinct name: 14 becomes "code14". The names go into
// failure summaries, so changing one separates new failures from those already stored under the
// old text.
QString CloudSyncActivityLog::errorCodeName(long code)
{
    static const QMap<long, QString> names {{1, u"internalError"_s}, {2, u"partialFailure"_s}, {3, u"networkUnavailable"_s}, {4, u"networkFailure"_s},
        {5, u"badContainer"_s}, {6, u"serviceUnavailable"_s}, {7, u"requestRateLimited"_s}, {8, u"missingEntitlement"_s}, {9, u"notAuthenticated"_s},
        {10, u"permissionFailure"_s}, {11, u"unknownItem"_s}, {12, u"invalidArguments"_s}, {15, u"serverRejectedRequest"_s}, {18, u"incompatibleVersion"_s},
        {23, u"zoneBusy"_s}, {25, u"quotaExceeded"_s}, {26, u"zoneNotFound"_s}, {28, u"userDeletedZone"_s}, {32, u"managedAccountRestricted"_s},
        {36, u"accountTemporarilyUnavailable"_s}};
    return names.value(code, u"code"_s + QString::number(code));
}

// Gives one of three forms: the plain description for an error from elsewhere, a tally for a
// partial failure with details, and "name: description" for other cloud errors.
QString CloudSyncActivityLog::failureSummary(const platform::Error &error)
{
    if (!VTCloudSyncErrors::isCloudError(error))
        return error.localizedDescription();
    const QList<platform::Error> partials = VTCloudSyncErrors::partialErrors(error);
    // A partial failure that carries no single errors falls through to the last form, since a
    // tally of nothing would say nothing.
    if (error.code() == static_cast<long>(platform::CloudErrorCode::partialFailure) && !partials.isEmpty()) {
        // Being sorted by name, the map makes the text independent of the order in which the
        // single errors arrive, so equal tallies give equal summaries.
        QMap<QString, qint64> counts;
        // Codes 26, 4 and 26 plus one error from elsewhere give "partialFailure: zoneNotFound × 2,
        // networkFailure × 1, other × 1". Only this level is counted: a nested partial failure
        // appears under its own name, not opened up.
        for (const platform::Error &partial : partials)
            ++counts[VTCloudSyncErrors::isCloudError(partial) ? errorCodeName(partial.code()) : u"other"_s];
        QList<std::pair<QString, qint64>> groups;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            groups.append({it.key(), it.value()});
        // Largest first; the map's name order stays among equal counts.
        std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        QStringList parts;
        for (const auto &[name, count] : std::as_const(groups))
            parts.append(name + u" × "_s + QString::number(count));
        return u"partialFailure: "_s + parts.join(u", "_s);
    }
    return errorCodeName(error.code()) + u": "_s + VTCloudSyncErrors::errorDescription(error);
}
