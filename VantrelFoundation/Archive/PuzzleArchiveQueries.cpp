// The read side of PuzzleArchive: where a source's puzzle of a day is, whether a day is solved, missing or
// unsolved, which day comes next, and the records of days without a puzzle.

#include "PuzzleArchive.h"

#include <VantrelFoundation/Archive/PuzzleArchiveError.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace
{

constexpr double timeout = PuzzleArchive::exclusiveAccessTimeout;

// The key of a day in MissingPuzzleInfos: its day number as decimal text, such as "738000".
// Inserts, lookups and removals all have to use this form or they miss each other's records.
QString dayKey(const KTCalendarDate &date)
{
    return QString::number(date.dayOfCommonEra());
}

} // namespace

// The answers of one source's days within one call: the database's read a span of days at a time, the
// source's index and missing-puzzle records read once. Each answer is the one the per-day query gives; a
// span that fails to load leaves its days to the per-day queries.
class PuzzleArchive::DayFacts
{
public:
    // The parameter is moved into m_source first, and m_sourceID then reads m_source. Members are
    // initialized in the order of their declaration, so m_source must stay declared before
    // m_sourceID. The source must not be null; the callers check that beforehand.
    DayFacts(PuzzleArchive &archive, std::shared_ptr<PuzzleSource> source)
        : m_archive(archive)
        , m_source(std::move(source))
        , m_sourceID(m_source->uniqueIdentifier())
        , m_database(archive.puzzleDatabase())
    {
    }

    bool hasDatabase() const { return m_database != nullptr; }
    // Both ends belong to the span. A covered day says only that a load was tried, so callers also
    // test m_progress or m_missing, which stay empty when their query failed.
    bool covers(qint64 day) const { return m_span && m_span->first <= day && day <= m_span->second; }

    /** Reads the database's rows of the days from `from` to `to` inclusive, in place of the span read before. */
    void load(qint64 from, qint64 to)
    {
        if (!m_database)
            return;
        // The span is replaced and both old results are dropped before the queries run. Otherwise
        // a failing query would leave rows of the previous span to be read as answers for the new
        // one.
        m_span = {from, to};
        m_progress.reset();
        m_missing.reset();
        try {
            m_progress = m_database->completionProgressByDay(m_sourceID, from, to);
        } catch (const PuzzleDatabaseError &) {
        }
        // A separate try block, so a failure of either query leaves the result of the other
        // usable.
        try {
            QHash<qint64, platform::Date> missing;
            for (const MissingPuzzleRecord &record : m_database->missingPuzzlesInDateRange(m_sourceID, from, to))
                missing.insert(record.dayOfCommonEra, record.recordedDate);
            // Assigned only after the query and the loop have finished, so m_missing is either
            // complete or absent.
            m_missing = std::move(missing);
        } catch (const PuzzleDatabaseError &) {
        }
    }

    bool isKnownMissingPuzzle(const KTCalendarDate &date)
    {
        const qint64 day = date.dayOfCommonEra();
        if (m_database) {
            // A day outside the span, or a span whose query failed, goes to the archive's own
            // per-day query.
            if (!covers(day) || !m_missing)
                return m_archive.isKnownMissingPuzzle(*m_source, date);
            const auto it = m_missing->constFind(day);
            return it != m_missing->cend() && isFreshMissingRecord(day, *it);
        }
        // The flag is needed beside the optional because an empty result is also an answer.
        // Without it, a source whose records cannot be read would be tried again for every day.
        if (!m_missingInfosRead) {
            m_missingInfos = m_archive.missingPuzzleInfos(*m_source);
            m_missingInfosRead = true;
        }
        if (!m_missingInfos)
            return false;
        const auto it = m_missingInfos->constFind(dayKey(date));
        return it != m_missingInfos->cend() && isFreshMissingRecord(it->dayOfCommonEra, it->recordedDate);
    }

    // The database answers first and the index second. A covered day without a row goes straight
    // to the index, since the span has already shown that the database holds no progress for it.
    std::optional<double> completionProgress(const KTCalendarDate &date)
    {
        const qint64 day = date.dayOfCommonEra();
        if (m_database) {
            if (covers(day) && m_progress) {
                if (const auto it = m_progress->constFind(day); it != m_progress->cend())
                    return *it;
            } else {
                try {
                    if (const auto progress = m_database->completionProgress(m_sourceID, day))
                        return progress;
                } catch (const PuzzleDatabaseError &) {
                }
            }
        }
        return indexedProgress(day);
    }

    // Checks in order of cost: the missing records, the database, then the files. A day found in
    // m_progress counts as held, whatever its progress is.
    bool isUnsolved(const KTCalendarDate &date)
    {
        if (isKnownMissingPuzzle(date))
            return false;
        const qint64 day = date.dayOfCommonEra();
        if (m_database) {
            if (covers(day) && m_progress) {
                if (m_progress->contains(day))
                    return false;
            } else {
                try {
                    if (m_database->puzzleExists(m_sourceID, day))
                        return false;
                } catch (const PuzzleDatabaseError &) {
                }
            }
        }
        try {
            return !m_archive.searchPuzzleFile(*m_source, date);
        } catch (...) {
            // A search that fails counts as unsolved, so an unreachable library still offers the
            // day instead of hiding it.
            return true;
        }
    }

private:
    // The completion of the first puzzle of the day in index order, as completionProgress() reads the index.
    std::optional<double> indexedProgress(qint64 day)
    {
        if (!m_indexRead) {
            // Set before the read, so an index that throws is not built again for each further
            // day.
            m_indexRead = true;
            try {
                const QList<PuzzleInfo> infos = m_archive.puzzleInfos(m_source);
                QHash<qint64, double> progress;
                for (const PuzzleInfo &info : infos) {
                    // The first entry of a day wins: with two puzzles on one day at 0.4 and 1.0,
                    // in that order, the answer is 0.4. Entries without a publication date match
                    // no day and are left out.
                    if (info.publicationDate && !progress.contains(info.publicationDate->dayOfCommonEra()))
                        progress.insert(info.publicationDate->dayOfCommonEra(), info.completionProgress);
                }
                m_indexedProgress = std::move(progress);
            } catch (...) {
            }
        }
        if (!m_indexedProgress)
            return std::nullopt;
        const auto it = m_indexedProgress->constFind(day);
        return it != m_indexedProgress->cend() ? std::optional<double>(*it) : std::nullopt;
    }

    // Held by reference, so a DayFacts must not outlive the archive; it is made as a local within
    // one archive call.
    PuzzleArchive &m_archive;
    const std::shared_ptr<PuzzleSource> m_source;
    const QString m_sourceID;
    const std::shared_ptr<PuzzleDatabase> m_database;
    // First and last day of the span last loaded, both inclusive. It stays empty without a
    // database.
    std::optional<std::pair<qint64, qint64>> m_span;
    std::optional<QHash<qint64, double>> m_progress; // absent when the span's query failed
    // Absent when the query failed, while an empty hash means the span has no missing records.
    std::optional<QHash<qint64, platform::Date>> m_missing;
    bool m_missingInfosRead = false;
    std::optional<MissingPuzzleInfos> m_missingInfos;
    bool m_indexRead = false;
    std::optional<QHash<qint64, double>> m_indexedProgress;
};

// Whether a record that a day has no puzzle may still be believed. If it was made less than 7 days
// after the day itself, it holds for 3600 seconds, one hour; otherwise for 2592000 seconds, 30
// days. For day 738000, a record made on day 738002 has a gap of 2 and lapses after an hour, while
// one made on day 738010 has a gap of 10 and holds for 30 days. A record made before its day has a
// negative gap and gets the hour.
bool PuzzleArchive::isFreshMissingRecord(qint64 day, platform::Date recordedDate)
{
    const qint64 gap = ktCompatibleDayOfCommonEra(recordedDate) - day;
    const double age = platform::Date::now().secondsSinceReferenceDate - recordedDate.secondsSinceReferenceDate;
    return age < (gap < 7 ? 3600.0 : 2592000.0);
}

// Gives a name only for a source found in m_puzzleSources, which is read on the state queue.
std::optional<QString> PuzzleArchive::sourceFolderName(const QString &sourceID) const
{
    return onStateQueue([&]() -> std::optional<QString> {
        if (const auto source = m_puzzleSources.value(sourceID))
            return source->sourceName();
        return std::nullopt;
    });
}

std::optional<QUrl> PuzzleArchive::localFileURL(const PuzzleRecord &record) const
{
    // A record without a file name names no file: the folder itself is no puzzle.
    if (!record.sourceID || record.localFileName.isEmpty())
        return std::nullopt;
    // A source that is not registered has no known folder name, so its ID serves as the folder
    // name.
    const QString folderName = sourceFolderName(*record.sourceID).value_or(*record.sourceID);
    const std::optional<QUrl> url
        = PuzzleLibraryLayout::urlInside(m_localSolvingFolder, {PuzzleLibraryLayout::safePathComponent(folderName), record.localFileName});
    // isFile() turns away folders as well as paths where nothing exists.
    if (!url || !QFileInfo(url->toLocalFile()).isFile())
        return std::nullopt;
    return url;
}

// Finds a file by the path the database keeps for the record's content hash. No database, a failed
// query, a path without a file and a file that does not load all end in an empty result.
std::optional<QUrl> PuzzleArchive::outsideFileURL(const PuzzleRecord &record) const
{
    const std::shared_ptr<PuzzleDatabase> database = puzzleDatabase();
    if (!database)
        return std::nullopt;
    std::optional<QString> path;
    try {
        path = database->outsideFilePath(record.contentHash);
    } catch (const PuzzleDatabaseError &) {
    }
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    const QUrl url = QUrl::fromLocalFile(*path);
    // The user may have put another puzzle there since: its bytes must never travel as this one.
    try {
        // The file is loaded and hashed on each call, which costs a full read. Existence of the
        // path alone would not show that it still holds the same puzzle.
        if (CrosswordPuzzle::fromLocalURL(url)->contentHash() != record.contentHash)
            return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return url;
}

// Runs findPuzzleFile() with exclusive access and carries its result out through the captured
// variable. Exceptions pass through to the caller, so an empty result means "no file" and a throw
// means "could not look". isUnsolved() and nextUnsolvedDate() depend on that difference.
std::optional<QUrl> PuzzleArchive::searchPuzzleFile(const PuzzleSource &source, const KTCalendarDate &date)
{
    std::optional<QUrl> found;
    performWithExclusiveAccess(timeout, [&](const QUrl &libraryFolder, const QUrl &) { found = findPuzzleFile(source, date.date(), libraryFolder); });
    return found;
}

std::optional<QUrl> PuzzleArchive::puzzleURL(const PuzzleSource &source, const KTCalendarDate &date)
{
    return searchPuzzleFile(source, date);
}

bool PuzzleArchive::puzzleExists(const PuzzleSource &source, const KTCalendarDate &date)
{
    return searchPuzzleFile(source, date).has_value();
}

// Answers from the cache if it can. Otherwise readMissingPuzzleFile() reads the file and also
// fills the cache. After a failure nothing is cached, so the next call tries the disk again.
std::optional<MissingPuzzleInfos> PuzzleArchive::missingPuzzleInfos(const PuzzleSource &source)
{
    if (auto cached = cachedMissingPuzzleInfos(source.uniqueIdentifier()))
        return cached;
    std::optional<MissingPuzzleInfos> infos;
    try {
        performWithExclusiveAccess(timeout, [&](const QUrl &libraryFolder, const QUrl &) { infos = readMissingPuzzleFile(source, libraryFolder); });
    } catch (...) {
        return std::nullopt;
    }
    return infos;
}

// When there is a database it alone decides: the records file is not consulted, and a failed query
// means "not known to be missing". The file serves only archives without a database.
bool PuzzleArchive::isKnownMissingPuzzle(const PuzzleSource &source, const KTCalendarDate &date)
{
    if (const auto database = puzzleDatabase()) {
        try {
            const auto record = database->missingPuzzle(source.uniqueIdentifier(), date.dayOfCommonEra());
            return record && isFreshMissingRecord(record->dayOfCommonEra, record->recordedDate);
        } catch (const PuzzleDatabaseError &) {
            return false;
        }
    }
    const auto infos = missingPuzzleInfos(source);
    if (!infos)
        return false;
    const auto it = infos->constFind(dayKey(date));
    return it != infos->cend() && isFreshMissingRecord(it->dayOfCommonEra, it->recordedDate);
}

// Adds the day to the source's existing records and stores them in three places: cache, records
// file and database. The cache comes first, and a failed write to either of the others is
// swallowed, so the day is remembered in memory even when it cannot be stored.
void PuzzleArchive::recordMissingPuzzle(const std::shared_ptr<PuzzleSource> &source, const KTCalendarDate &date, qint64 statusCode)
{
    if (!source)
        return;
    registerSource(source);
    MissingPuzzleInfos infos = missingPuzzleInfos(*source).value_or(MissingPuzzleInfos());
    // Taken once and used for both records, so the file and the database let the day lapse at the
    // same moment.
    const platform::Date now = platform::Date::now();
    // Replaces an earlier record of the same day, which starts its age anew.
    infos.insert(dayKey(date), MissingPuzzleInfo {date.dayOfCommonEra(), statusCode, now});
    onStateQueue([&] { m_cachedMissingPuzzleInfos.insert(source->uniqueIdentifier(), infos); });
    try {
        performWithExclusiveAccess(timeout, [&](const QUrl &libraryFolder, const QUrl &) { writeMissingPuzzleFile(*source, infos, libraryFolder); });
    } catch (...) {
    }
    if (const auto database = puzzleDatabase()) {
        try {
            database->insertMissingPuzzle(MissingPuzzleRecord {source->uniqueIdentifier(), date.dayOfCommonEra(), statusCode, now});
        } catch (const PuzzleDatabaseError &) {
        }
    }
}

// Removes the days from the cache and the records file but leaves the database rows alone;
// clearMissingPuzzle() deletes its row itself. If no records can be loaded there is nothing to
// remove, and no file is written.
void PuzzleArchive::forgetMissingDays(const PuzzleSource &source, const QList<KTCalendarDate> &days)
{
    auto infos = missingPuzzleInfos(source);
    if (!infos)
        return;
    for (const KTCalendarDate &day : days)
        infos->remove(dayKey(day));
    onStateQueue([&] { m_cachedMissingPuzzleInfos.insert(source.uniqueIdentifier(), *infos); });
    try {
        performWithExclusiveAccess(timeout, [&](const QUrl &libraryFolder, const QUrl &) { writeMissingPuzzleFile(source, *infos, libraryFolder); });
    } catch (...) {
    }
}

void PuzzleArchive::clearMissingPuzzle(const PuzzleSource &source, const KTCalendarDate &date)
{
    // The database row goes in every case: a day whose puzzle was just filed is no longer missing, whether
    // or not the folder ever had a records file.
    forgetMissingDays(source, {date});
    if (const auto database = puzzleDatabase()) {
        try {
            database->deleteMissingPuzzle(source.uniqueIdentifier(), date.dayOfCommonEra());
        } catch (const PuzzleDatabaseError &) {
        }
    }
}

// Takes the cached index if there is one. Otherwise it rebuilds the index, falls back on the
// stored metadata if the rebuild finds nothing, then registers the result and writes it out. A
// null source gives an empty list.
QList<PuzzleInfo> PuzzleArchive::puzzleInfos(const std::shared_ptr<PuzzleSource> &source)
{
    // Keeps the order of the index entries, because completionProgress() and DayFacts take the
    // first puzzle of a day.
    const auto values = [](const PuzzleIndex &index) {
        QList<PuzzleInfo> infos;
        infos.reserve(index.size());
        for (const PuzzleIndex::Entry &entry : index.entries())
            infos.append(entry.second);
        return infos;
    };
    if (!source)
        return {};
    registerSource(source);
    if (const auto index = cachedPuzzleIndex(*source))
        return values(*index);
    // This call stands outside any try block, so its exceptions reach the caller;
    // completionProgress() and DayFacts catch them.
    PuzzleIndex index = rebuildPuzzleIndex(source->sourceName(), source->publicationTimeZone(), std::nullopt);
    if (index.isEmpty()) {
        try {
            performWithExclusiveAccess(timeout, [&](const QUrl &libraryFolder, const QUrl &) {
                const PuzzleIndex stored = readMetadataFile(source->sourceName(), libraryFolder).puzzleIndex;
                // The stored index replaces the rebuilt one only if it has entries. When both are
                // empty, an empty index is registered and written.
                if (!stored.isEmpty())
                    index = stored;
            });
        } catch (...) {
        }
    }
    registerSource(source, index);
    try {
        performWithExclusiveAccess(timeout, [&](const QUrl &libraryFolder, const QUrl &) {
            // The folder has to be created here, since writeMetadataFile() asks for its URL
            // without creating it.
            sourceFolderURL(source->sourceName(), libraryFolder, true);
            writeMetadataFile(source->sourceName(), index, libraryFolder);
        });
    } catch (...) {
    }
    return values(index);
}

// Unsolved here means that no puzzle is held for the day: a database row or a file makes the
// answer false, however little of the puzzle is filled in. DayFacts::isUnsolved() gives the same
// answer from preloaded rows, so a change to one has to be made in the other.
bool PuzzleArchive::isUnsolved(const PuzzleSource &source, const KTCalendarDate &date)
{
    if (isKnownMissingPuzzle(source, date))
        return false;
    if (const auto database = puzzleDatabase()) {
        try {
            if (database->puzzleExists(source.uniqueIdentifier(), date.dayOfCommonEra()))
                return false;
        } catch (const PuzzleDatabaseError &) {
        }
    }
    try {
        return !searchPuzzleFile(source, date);
    } catch (...) {
        return true;
    }
}

// The database's value comes first; a missing value or a failed query leads to the index. An empty
// result means neither knows the day, which is different from a progress of 0.
std::optional<double> PuzzleArchive::completionProgress(const std::shared_ptr<PuzzleSource> &source, const KTCalendarDate &date)
{
    if (!source)
        return std::nullopt;
    if (const auto database = puzzleDatabase()) {
        try {
            if (const auto progress = database->completionProgress(source->uniqueIdentifier(), date.dayOfCommonEra()))
                return progress;
        } catch (const PuzzleDatabaseError &) {
        }
    }
    QList<PuzzleInfo> infos;
    try {
        infos = puzzleInfos(source);
    } catch (...) {
        return std::nullopt;
    }
    const qint64 day = date.dayOfCommonEra();
    for (const PuzzleInfo &info : std::as_const(infos)) {
        if (info.publicationDate && info.publicationDate->dayOfCommonEra() == day)
            return info.completionProgress;
    }
    return std::nullopt;
}

// Walks back in time, so `from` is the newer end and `to` the older. Without `from` it starts at
// the source's puzzle 0, and without `to` it ends only at an unsolved day or when the source has
// no earlier date.
std::optional<KTCalendarDate> PuzzleArchive::nextUnsolvedDate(
    const PuzzleSource &source, const std::optional<KTCalendarDate> &from, const std::optional<KTCalendarDate> &to)
{
    const std::optional<KTCalendarDate> start = from ? from : source.dateForPuzzle(0);
    if (!start)
        return std::nullopt;
    std::optional<KTCalendarDate> current = source.relativePuzzleDate(*start, 0);
    if (!current)
        return std::nullopt;
    const std::shared_ptr<PuzzleDatabase> database = puzzleDatabase();
    for (;;) {
        const qint64 day = current->dayOfCommonEra();
        if (to && day < to->dayOfCommonEra())
            return std::nullopt;
        if (!database) {
            if (isUnsolved(source, *current))
                return current;
        } else {
            // Each query has its own try block and its flag starts as false, so a failed query
            // leaves the day to the file search below.
            bool held = false;
            bool missing = false;
            try {
                held = database->puzzleExists(source.uniqueIdentifier(), day);
            } catch (const PuzzleDatabaseError &) {
            }
            try {
                const auto record = database->missingPuzzle(source.uniqueIdentifier(), day);
                missing = record && isFreshMissingRecord(record->dayOfCommonEra, record->recordedDate);
            } catch (const PuzzleDatabaseError &) {
            }
            if (!held && !missing) {
                std::optional<QUrl> file;
                try {
                    file = searchPuzzleFile(source, *current);
                } catch (...) {
                    // The files could not be searched, so the day is offered, as isUnsolved()
                    // would do.
                    return current;
                }
                if (!file)
                    return current;
                // The file is there but the database has no row for it. The file is handed over to
                // get its row, the day counts as held, and the walk goes on to the one before.
                healMissingDatabaseRow(*file, source, day, *database);
            }
        }
        const std::optional<KTCalendarDate> previous = source.relativePuzzleDate(*current, -1);
        if (!previous)
            return std::nullopt;
        // The walk ends once the previous date is not later than `to`. From day 10 with `to` at
        // day 7, at the same time of day, days 10, 9 and 8 are tried; day 7 itself would be tried
        // only as the starting day.
        if (to && !(to->timeIntervalSinceReferenceDate() < previous->timeIntervalSinceReferenceDate()))
            return std::nullopt;
        current = previous;
    }
}

// Walks back like nextUnsolvedDate(), but also stops at a day whose puzzle is held and not
// finished. Here the day of `to` is itself still examined.
std::optional<KTCalendarDate> PuzzleArchive::nextIncompleteDate(
    const std::shared_ptr<PuzzleSource> &source, const std::optional<KTCalendarDate> &from, const std::optional<KTCalendarDate> &to)
{
    if (!source)
        return std::nullopt;
    const std::optional<KTCalendarDate> start = from ? from : source->dateForPuzzle(0);
    if (!start)
        return std::nullopt;
    // The distant past gives the walk an end even without `to`. A `to` that lies earlier still is
    // ignored.
    qint64 lowerBound = ktCompatibleDayOfCommonEra(platform::Date::distantPast());
    if (to && to->dayOfCommonEra() >= lowerBound)
        lowerBound = to->dayOfCommonEra();
    DayFacts facts(*this, source);
    // The database is read a span of days at a time, growing: the answer is usually near the start.
    qint64 span = 32;
    std::optional<KTCalendarDate> current = source->relativePuzzleDate(*start, 0);
    while (current) {
        const qint64 day = current->dayOfCommonEra();
        if (day < lowerBound)
            return std::nullopt;
        if (facts.hasDatabase() && !facts.covers(day)) {
            // Each span ends at the current day and reaches back. Starting at day 1000 with a
            // distant bound, the first load covers days 969 to 1000; at day 968 the span is 128
            // and covers 841 to 968. It then grows to 512, 2048 and at most 8192 days.
            facts.load(std::max(lowerBound, day - span + 1), day);
            span = std::min<qint64>(span * 4, 8192);
        }
        if (!facts.isKnownMissingPuzzle(*current)) {
            const std::optional<double> progress = facts.completionProgress(*current);
            // A known progress below 1.0 is enough. Without one the puzzle may still be held, so
            // isUnsolved() decides whether the day really has none.
            if ((progress && *progress < 1.0) || (!progress && facts.isUnsolved(*current)))
                return current;
        }
        current = source->relativePuzzleDate(*current, -1);
    }
    return std::nullopt;
}

// Gives one answer per requested day, in the order of the request and with duplicates kept, so
// callers can pair the two lists by position. A null source gives an empty list.
QList<PuzzleArchive::CalendarDayFacts> PuzzleArchive::calendarFacts(const std::shared_ptr<PuzzleSource> &source, const QList<KTCalendarDate> &days)
{
    QList<CalendarDayFacts> answers;
    if (!source || days.isEmpty())
        return answers;
    DayFacts facts(*this, source);
    qint64 first = days.first().dayOfCommonEra();
    qint64 last = first;
    // The days may come in any order, so the span is found by comparison: days 12, 3 and 7 lead to
    // one load of days 3 to 12.
    for (const KTCalendarDate &date : days) {
        const qint64 day = date.dayOfCommonEra();
        first = std::min(first, day);
        last = std::max(last, day);
    }
    facts.load(first, last);
    answers.reserve(days.size());
    for (const KTCalendarDate &date : days)
        answers.append(CalendarDayFacts {facts.isUnsolved(date), facts.isKnownMissingPuzzle(date), facts.completionProgress(date)});
    return answers;
}

// Starts at the source's newest puzzle and sets no older limit, so a library without gaps is
// walked back until the source has no earlier date.
std::optional<KTCalendarDate> PuzzleArchive::latestUnsolvedDate(const PuzzleSource &source)
{
    const std::optional<KTCalendarDate> newest = source.dateForPuzzle(0);
    if (!newest)
        return std::nullopt;
    return nextUnsolvedDate(source, newest, std::nullopt);
}
