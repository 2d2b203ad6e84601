// The source folder indexes of PuzzleArchive: loading, rebuilding and updating them, the background
// indexing pass and the one-time maintenance pass over the source folders.

#include "PuzzleArchive.h"

#include <VantrelFoundation/Archive/LibraryFiles.h>
#include <VantrelFoundation/Archive/PuzzleArchiveError.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Document/PuzzleDate.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Errors/KTDecodingError.h>
#include <KTFoundation/Files/KTFileOperations.h>

#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

// How long each exclusive access in this file waits. The accesses nest on one thread, for example
// maintainSourceFolder() around rebuildPuzzleIndex() around makePuzzleInfo(), so the lock behind
// them has to let its holder in again.
constexpr double timeout = PuzzleArchive::exclusiveAccessTimeout;

// Looks at the text after the last dot and ignores case: "Monday.PUZ" passes, while
// "x.vantrel.tmp" has the suffix "tmp" and does not. Only the name is judged; whether the file can
// be read shows in makePuzzleInfo().
bool isPuzzleFileName(const QString &name)
{
    const QString extension = QFileInfo(name).suffix().toLower();
    return extension == u"vantrel"_s || extension == u"puz"_s;
}

// Runs `body` inside the archive's exclusive access; a failure of the access or of the body is dropped.
template<typename Body>
void quietly(PuzzleArchive &archive, Body &&body)
{
    // Nothing tells the caller whether the body ran, so a caller sets its result beforehand to the
    // value that stands for a failure, such as an empty optional.
    try {
        archive.performWithExclusiveAccess(timeout, [&](const QUrl &, const QUrl &) { body(); });
    } catch (...) {
    }
}

// Resolved against the archive's local solving folder, not against the library URL that an
// exclusive access hands to its body.
QString folderPath(const PuzzleArchive &archive, const QString &folderName)
{
    return archive.sourceFolderURL(folderName, archive.localSolvingFolder(), false).toLocalFile();
}

} // namespace

// Newest download first, equal dates by file name. As a file name occurs once in an index, no two
// entries compare equal and the order is fully determined. placeInIndex() searches by the same
// rule, so a change to one comparison has to be made in both.
void PuzzleArchive::sortPuzzleIndex(PuzzleIndex &index)
{
    index.sort([](const PuzzleIndex::Entry &a, const PuzzleIndex::Entry &b) {
        if (a.second.downloadDate != b.second.downloadDate)
            return a.second.downloadDate > b.second.downloadDate;
        return a.first < b.first;
    });
}

// Three-way merge. The updated entries win; an entry only in `current` is kept when `base` did not
// have it either, since it was then added meanwhile. With base {A, B}, updated {A} and current {A,
// B, C} the result is {A, C}: B was known and has been removed, C is new. Without a base, whatever
// `current` has beyond `updated` is kept.
PuzzleIndex PuzzleArchive::mergePuzzleIndex(const PuzzleIndex &updated, const std::optional<PuzzleIndex> &base, const PuzzleIndex &current)
{
    PuzzleIndex result = updated;
    for (const PuzzleIndex::Entry &entry : current.entries()) {
        if (!updated.contains(entry.first) && !(base && base->contains(entry.first)))
            result.insert(entry.first, entry.second);
    }
    sortPuzzleIndex(result);
    return result;
}

void PuzzleArchive::placeInIndex(PuzzleIndex &index, const QString &fileName, const PuzzleInfo &info)
{
    // The old entry goes first: its download date may differ from the new one, which would leave
    // it at the wrong place, and the search below must not meet the same name twice.
    index.remove(fileName);
    const auto lessThan = [](const PuzzleIndex::Entry &a, const PuzzleIndex::Entry &b) {
        if (a.second.downloadDate != b.second.downloadDate)
            return a.second.downloadDate > b.second.downloadDate;
        return a.first < b.first;
    };
    const QList<PuzzleIndex::Entry> &entries = index.entries();
    // An index read from an earlier version may not be in order yet: sorted once, it stays so.
    if (!std::is_sorted(entries.cbegin(), entries.cend(), lessThan))
        sortPuzzleIndex(index);
    const PuzzleIndex::Entry entry {fileName, info};
    // The binary search needs the sorted order ensured above. With entries dated 5, 3 and 1 and a
    // new one dated 4, it stops at the entry dated 3, so the new entry goes in at position 1.
    const auto position = std::upper_bound(index.entries().cbegin(), index.entries().cend(), entry, lessThan);
    index.insertAt(position - index.entries().cbegin(), fileName, info);
}

// Keeps at most one waiting write per source. No index is passed in, because
// writePendingMetadata() takes it from the cache when the timer fires; the caller must therefore
// have changed the cache before calling this. The source name and library folder of the first
// request are the ones used.
void PuzzleArchive::queueMetadataWrite(const QString &sourceID, const QString &sourceName, const QUrl &libraryFolder)
{
    std::lock_guard lock(m_pendingWritesMutex);
    if (m_pendingMetadataWrites.contains(sourceID))
        return; // the write already waiting takes this entry along
    // Written a moment later rather than at once: writing the whole index costs as much as its size, and
    // written after every file, filing a large folder would rewrite it once per puzzle. The destructor and
    // flushPendingFileWrites() write what still waits. A process ended before the write leaves the file
    // without the newest entries, which loading the index finds missing and adds.
    PendingMetadataWrite &pending = m_pendingMetadataWrites[sourceID];
    pending.sourceName = sourceName;
    pending.libraryFolder = libraryFolder;
    // The timer is stored while the mutex is still held. A callback that fires at once waits for
    // the mutex in writePendingMetadata() and so finds the entry complete.
    pending.timer = m_fileWriterQueue.asyncAfter(metadataWriteDelay, [this, sourceID] { writePendingMetadata(sourceID); });
}

// Reached from the timer and from writeAllPendingMetadata(). Whichever takes the entry out of the
// map does the write; the other finds nothing and returns.
void PuzzleArchive::writePendingMetadata(const QString &sourceID)
{
    // Moved out of the map so that the mutex is free during the write, which may have to wait for
    // exclusive access; other threads can go on queueing.
    PendingMetadataWrite pending;
    {
        std::lock_guard lock(m_pendingWritesMutex);
        const auto it = m_pendingMetadataWrites.find(sourceID);
        if (it == m_pendingMetadataWrites.end())
            return; // written already by a flush
        pending = std::move(it.value());
        m_pendingMetadataWrites.erase(it);
    }
    pending.timer.cancel();
    // Read after the entry has left the map. A change cached before that is in this copy, and one
    // that comes later finds no waiting write and queues its own, so neither misses the file.
    const std::optional<PuzzleIndex> index = cachedIndex(sourceID);
    if (index)
        quietly(*this, [&] { writeMetadataFile(pending.sourceName, *index, pending.libraryFolder); });
}

void PuzzleArchive::writeAllPendingMetadata()
{
    // The IDs are copied first because writePendingMetadata() locks the same mutex and erases from
    // the map. An ID whose timer fires in between is simply skipped there.
    QStringList sourceIDs;
    {
        std::lock_guard lock(m_pendingWritesMutex);
        sourceIDs = m_pendingMetadataWrites.keys();
    }
    for (const QString &sourceID : std::as_const(sourceIDs))
        writePendingMetadata(sourceID);
}

// Looks in one direction only: for puzzle files without an entry. An entry whose file has gone
// does not count here; rebuildPuzzleIndex() notices that. A folder that cannot be listed gives
// false, so it causes no rebuild.
bool PuzzleArchive::namesUnindexedFiles(const QString &folderName, const PuzzleIndex &index) const
{
    const std::optional<QStringList> names = LibraryFiles::listFolder(folderPath(*this, folderName));
    if (!names)
        return false;
    const QSet<QString> listed(names->cbegin(), names->cend());
    return std::any_of(names->cbegin(), names->cend(), [&](const QString &name) {
        if (!isPuzzleFileName(name) || index.contains(name) || name.startsWith(u'.'))
            return false;
        // An Across Lite file beside its native twin is not indexed.
        const QFileInfo info(name);
        // "Monday.puz" beside "Monday.vantrel" is no gap in the index; "Monday.puz" alone is one.
        // The rule has to match the one in rebuildPuzzleIndex(), or a skipped twin would be
        // reported as missing after each rebuild.
        return !(info.suffix() == u"puz"_s && listed.contains(info.completeBaseName() + u".vantrel"_s));
    });
}

// The hook runs in updateFolderIndex() after the folder's source has been determined and before
// the index is changed, the moment at which another thread's update could come in between.
void PuzzleArchive::setIndexMergeHookForTesting(std::function<void()> hook)
{
    onStateQueue([&] { m_indexMergeHook = std::move(hook); });
}

// Kept by folder name, unlike the indexes, which are kept by source ID. A folder whose version has
// not been read yet gives 0, the same as one that was never maintained.
qint64 PuzzleArchive::cachedMaintenanceVersion(const QString &folderName) const
{
    return onStateQueue([&] { return m_cachedMaintenanceVersions.value(folderName, 0); });
}

void PuzzleArchive::registerSource(const std::shared_ptr<PuzzleSource> &source)
{
    if (!source)
        return;
    onStateQueue([&] {
        // The first registration stays: a second source with the same identifier is ignored. The
        // overload that takes an index replaces it instead.
        if (!m_puzzleSources.contains(source->uniqueIdentifier()))
            m_puzzleSources.insert(source->uniqueIdentifier(), source);
    });
}

void PuzzleArchive::registerSource(const std::shared_ptr<PuzzleSource> &source, const PuzzleIndex &index)
{
    if (!source)
        return;
    // Source and index are set in one block on the state queue, so that a reader there cannot see
    // the new source together with the old index.
    onStateQueue([&] {
        m_puzzleSources.insert(source->uniqueIdentifier(), source);
        m_cachedPuzzleInfos.insert(source->uniqueIdentifier(), index);
    });
}

// Gives the caller a copy, so it can be used off the state queue while the cache changes. No value
// means that nothing is cached for the source; an index that is cached but empty is returned as
// such.
std::optional<PuzzleIndex> PuzzleArchive::cachedIndex(const QString &sourceID) const
{
    return onStateQueue([&]() -> std::optional<PuzzleIndex> {
        const auto it = m_cachedPuzzleInfos.constFind(sourceID);
        if (it == m_cachedPuzzleInfos.cend())
            return std::nullopt;
        return *it;
    });
}

// No value stands for a file that is absent or unreadable as well as for an access that was not
// granted in time; callers cannot tell these apart and fall back to an empty index or version 0.
std::optional<SourceFolderMetadata> PuzzleArchive::readMetadataQuietly(const QString &folderName)
{
    std::optional<SourceFolderMetadata> metadata;
    quietly(*this, [&] {
        try {
            metadata = readMetadataFile(folderName, m_localSolvingFolder);
        } catch (const KTDecodingError &) {
        }
    });
    return metadata;
}

// Tries the cache, then the folder's metadata file, then the earlier bare index, and caches what
// it found. When none of them can be had it returns no value and caches nothing, so the next call
// tries again.
std::optional<PuzzleIndex> PuzzleArchive::cachedPuzzleIndex(const PuzzleSource &source)
{
    if (auto cached = cachedIndex(source.uniqueIdentifier()))
        return cached;
    std::optional<PuzzleIndex> index;
    try {
        // Loading, the check for unindexed files and the writes share one exclusive access, so no
        // other holder can change the folder between them.
        performWithExclusiveAccess(timeout, [&](const QUrl &libraryFolder, const QUrl &) {
            const QString folderName = source.sourceName();
            try {
                const SourceFolderMetadata metadata = readMetadataFile(folderName, libraryFolder);
                setCachedMaintenanceVersion(folderName, metadata.lastMaintenanceUpdate);
                index = metadata.puzzleIndex;
                // The index is written a moment after its files: a process that ended in between left files
                // it does not name, which are indexed now.
                if (namesUnindexedFiles(folderName, *index)) {
                    // The index just read goes in as the previous one: files whose modification
                    // date still matches keep their entry without being parsed, and mainly the
                    // files that were missing are read.
                    index = rebuildPuzzleIndex(folderName, source.publicationTimeZone(), index);
                    // A failed write is dropped on purpose: the rebuilt index is still returned
                    // and cached, and the next load from disk finds the same files missing again.
                    try {
                        writeMetadataFile(folderName, *index, libraryFolder);
                    } catch (const platform::ErrorException &) {
                    } catch (const PuzzleArchiveError &) {
                    }
                }
                return;
            } catch (const KTDecodingError &) {
            } catch (const platform::ErrorException &) {
            }
            // The earlier bare index becomes the folder's metadata at once.
            const PuzzleIndex legacy = readLegacyIndexFile(folderName, libraryFolder);
            // The bare index comes without a maintenance version, so 0 is noted and both
            // maintenance steps remain due. It is noted before the write because
            // writeMetadataFile() is not given a version.
            setCachedMaintenanceVersion(folderName, 0);
            try {
                writeMetadataFile(folderName, legacy, libraryFolder);
            } catch (const platform::ErrorException &) {
            } catch (const PuzzleArchiveError &) {
            }
            index = legacy;
        });
    } catch (const KTDecodingError &) {
    } catch (const platform::ErrorException &) {
    } catch (const PuzzleArchiveError &) {
    }
    if (!index)
        return std::nullopt;
    onStateQueue([&] { m_cachedPuzzleInfos.insert(source.uniqueIdentifier(), *index); });
    startBackgroundIndexingIfNeeded();
    return index;
}

// An entry needs the creation date, since it becomes the download date by which the index is
// ordered; without it there is no entry. The modification date may be absent, and then
// makePuzzleInfo() cannot reuse the entry later and parses the file again.
std::optional<PuzzleInfo> PuzzleArchive::puzzleInfoOf(const CrosswordPuzzle &puzzle, const QString &fileName, const QVariantMap &attributes)
{
    if (!attributes.contains(KTFileCreationDateAttribute))
        return std::nullopt;
    PuzzleInfo made;
    made.localFileName = fileName;
    made.title = puzzle.title();
    made.publicationDate = puzzle.publicationDate();
    // A file is "downloaded" when it was made.
    made.downloadDate = attributes.value(KTFileCreationDateAttribute).value<platform::Date>();
    made.completionProgress = puzzle.completionProgress();
    if (attributes.contains(KTFileModificationDateAttribute))
        made.contentModificationDate = attributes.value(KTFileModificationDateAttribute).value<platform::Date>();
    return made;
}

// No value means that the file has no puzzle suffix, that its attributes or creation date cannot
// be had, or that it does not load as a puzzle. An exclusive access that is not granted is a
// different matter: it is thrown to the caller.
std::optional<PuzzleInfo> PuzzleArchive::makePuzzleInfo(const QUrl &fileURL, const PuzzleInfo *previous, const std::optional<platform::TimeZone> &timeZone)
{
    std::optional<PuzzleInfo> info;
    performWithExclusiveAccess(timeout, [&](const QUrl &, const QUrl &) {
        if (!isPuzzleFileName(fileURL.fileName()))
            return;
        const auto attributes = ktSimpleAttributesDictionaryAtPath(fileURL.toLocalFile());
        if (!attributes || !attributes->contains(KTFileCreationDateAttribute))
            return;
        std::optional<platform::Date> modificationDate;
        if (attributes->contains(KTFileModificationDateAttribute))
            modificationDate = attributes->value(KTFileModificationDateAttribute).value<platform::Date>();
        // The shortcut that keeps a rebuild cheap: with equal modification dates the previous
        // entry is taken over as it is and the puzzle is not parsed. If either date is unknown the
        // file is read.
        if (previous && previous->contentModificationDate && modificationDate && *previous->contentModificationDate == *modificationDate) {
            info = *previous;
            return;
        }
        try {
            const std::shared_ptr<CrosswordPuzzle> puzzle = CrosswordPuzzle::fromLocalURL(fileURL, timeZone);
            if (!puzzle->localPuzzleURL())
                return;
            info = puzzleInfoOf(*puzzle, puzzle->localPuzzleURL()->fileName(), *attributes);
        } catch (const std::exception &) {
            // Not a puzzle this version reads: no entry.
        }
    });
    return info;
}

// Builds the index from the files in the folder and uses `previous` in two ways: to spare parsing
// unchanged files and to tell whether anything differs. If nothing does, `previous` itself is
// returned, so a caller can compare the two to decide about writing. A folder that cannot be
// listed counts as empty.
PuzzleIndex PuzzleArchive::rebuildPuzzleIndex(
    const QString &sourceName, const std::optional<platform::TimeZone> &timeZone, const std::optional<PuzzleIndex> &previous)
{
    PuzzleIndex rebuilt;
    bool changed = false;
    performWithExclusiveAccess(timeout, [&](const QUrl &libraryFolder, const QUrl &) {
        const QUrl folder = sourceFolderURL(sourceName, libraryFolder, false);
        const QStringList names = LibraryFiles::listFolder(folder.toLocalFile()).value_or(QStringList());
        const QSet<QString> listed(names.cbegin(), names.cend());
        for (const QString &name : names) {
            if (QFileInfo(name).suffix() == u"puz"_s && listed.contains(QFileInfo(name).completeBaseName() + u".vantrel"_s))
                continue;
            const PuzzleInfo *old = previous ? previous->find(name) : nullptr;
            const std::optional<QUrl> url = PuzzleLibraryLayout::urlInside(folder, {name});
            if (!url)
                continue;
            const std::optional<PuzzleInfo> info = makePuzzleInfo(*url, old, timeZone);
            // The first part is true when just one of old entry and new info exists: a new file
            // gives true != false, a file that has become unreadable false != true. A file that
            // never had an entry and still yields none gives true != true and is no change. The
            // second part catches entries that exist on both sides but differ.
            if ((old == nullptr) != !info || (old && info && !(*old == *info)))
                changed = true;
            if (info)
                rebuilt.insert(name, *info);
        }
    });
    const QStringList previousNames = previous ? previous->fileNames() : QStringList();
    // The loop above sees only files that exist. With previous {A, B} and only A left in the
    // folder it finds no change; the loss of B shows here.
    const bool lost = std::any_of(previousNames.cbegin(), previousNames.cend(), [&](const QString &name) { return !rebuilt.contains(name); });
    if (previous && !changed && !lost)
        return *previous;
    sortPuzzleIndex(rebuilt);
    return rebuilt;
}

void PuzzleArchive::startBackgroundIndexingIfNeeded()
{
    if (m_backgroundWorkStop.stop_requested())
        return;
    // The running flag is tested and set in one block on the state queue, so two callers cannot
    // both start a pass. With a puzzle database present no pass is started at all. The flag is
    // cleared at the end of runBackgroundIndexingPass().
    const bool start = onStateQueue([&] {
        if (puzzleDatabase() || m_backgroundIndexTaskIsRunning)
            return false;
        m_backgroundIndexTaskIsRunning = true;
        return true;
    });
    if (!start)
        return;
    // The weak pointer keeps a queued pass from prolonging the archive's life; if the archive has
    // gone by the time a worker is free, nothing runs.
    platform::WorkerPool::shared().run([weak = weak_from_this()](std::stop_token) {
        if (const auto archive = weak.lock())
            archive->runBackgroundIndexingPass();
    });
}

void PuzzleArchive::backgroundIndexingTimerFired()
{
    startBackgroundIndexingIfNeeded();
}

void PuzzleArchive::runBackgroundIndexingPass()
{
    // A copy of the list, so that sources can be registered during the pass; one added now waits
    // for a later pass.
    const QList<std::shared_ptr<PuzzleSource>> sources = onStateQueue([&] { return m_puzzleSources.values(); });
    // Each step that reads or writes a folder may wait for the library up to the exclusive-access time-out: a
    // stop is looked at before each, so a stop waits for one such step at most.
    const auto stopped = [this] { return m_backgroundWorkStop.stop_requested(); };
    for (const std::shared_ptr<PuzzleSource> &source : sources) {
        if (stopped())
            break;
        const QString sourceID = source->uniqueIdentifier();
        const QString folderName = source->sourceName();
        PuzzleIndex cached = cachedIndex(sourceID).value_or(PuzzleIndex());
        // With nothing cached, the entries stored in the folder serve as the previous index.
        // Without them each puzzle would be parsed again on the first pass of a new archive.
        if (cached.isEmpty()) {
            if (const auto metadata = readMetadataQuietly(folderName)) {
                setCachedMaintenanceVersion(folderName, metadata->lastMaintenanceUpdate);
                if (!metadata->puzzleIndex.isEmpty())
                    cached = metadata->puzzleIndex;
            }
        }
        if (stopped())
            break;
        PuzzleIndex rebuilt;
        try {
            rebuilt = rebuildPuzzleIndex(folderName, source->publicationTimeZone(), cached);
        } catch (...) {
        }
        if (stopped())
            break;
        // An empty result can mean an emptied folder, but also a rebuild that threw, as `rebuilt`
        // then keeps its initial value. If puzzle files are found in the folder, the entries known
        // so far are left as they are.
        if (rebuilt.isEmpty() && !cached.isEmpty()) {
            bool holdsFiles = false;
            quietly(*this, [&] { holdsFiles = folderHoldsPuzzleFiles(folderName); });
            if (holdsFiles)
                continue;
        }
        const bool replaced = onStateQueue([&] {
            // Compared with what the folder's index held: the cache's, or, while the cache has none (a new
            // archive), the one just read from "Metadata.json". Comparing with the empty cache made every
            // launch write every folder's index again.
            const PuzzleIndex current = m_cachedPuzzleInfos.value(sourceID);
            if (current == rebuilt || (current.isEmpty() && !cached.isEmpty() && cached == rebuilt))
                return false;
            m_cachedPuzzleInfos.insert(sourceID, rebuilt);
            return true;
        });
        if (replaced)
            quietly(*this, [&] { writeMetadataFile(folderName, rebuilt, m_localSolvingFolder); });
    }
    // The flag is reset before the notification is posted, so an observer that asks for an index
    // in response can start the next pass. The notification comes even when no index was replaced
    // or the pass was stopped early.
    platform::MainQueue::async([weak = weak_from_this()] {
        if (const auto archive = weak.lock())
            archive->onStateQueue([&] { archive->m_backgroundIndexTaskIsRunning = false; });
        platform::NotificationCenter::defaultCenter().post(archiveDidChangeNotification, nullptr);
    });
}

// Serves added, changed and deleted files alike: the file is examined as it is now, and when it
// yields no info updateFolderIndex() removes its entry. The notification is posted in either case.
void PuzzleArchive::updatePuzzleIndex(const QUrl &fileURL, const QUrl &libraryFolder)
{
    std::optional<PuzzleInfo> info;
    performWithExclusiveAccess(timeout, [&](const QUrl &, const QUrl &) { info = makePuzzleInfo(fileURL, nullptr, std::nullopt); });
    updateFolderIndex(QFileInfo(QFileInfo(fileURL.toLocalFile()).absoluteFilePath()).path(), {{fileURL.fileName(), info}}, libraryFolder);

    if (info) {
        if (const auto database = puzzleDatabase()) {
            // The database is brought along as far as possible: a failure here is dropped, and the
            // index change made above stands. The puzzle is loaded for its content hash, and a
            // progress of 1.0 counts as completed, 0.99 does not.
            try {
                const auto puzzle = CrosswordPuzzle::fromLocalURL(fileURL);
                database->updatePuzzleCompletion(puzzle->contentHash(), info->completionProgress, info->completionProgress >= 1.0);
            } catch (...) {
            }
        }
    }
    platform::NotificationCenter::defaultCenter().post(archiveDidChangeNotification, static_cast<const void *>(this), {{u"URL"_s, fileURL}});
}

// Each pair is a file name with its new info, or with none to remove the entry. The folder is
// matched to a source in two stages: by path among the sources with a cached index, then by name
// among all registered ones. With a source the change goes through the cache and a delayed write;
// without one the file is written directly.
void PuzzleArchive::updateFolderIndex(const QString &fileFolder, const QList<std::pair<QString, std::optional<PuzzleInfo>>> &files, const QUrl &libraryFolder)
{
    const QString folderName = QFileInfo(fileFolder).fileName();

    // Only the names of the cached indexes: a copy of an index held here would make the change below copy
    // the whole index, for every file filed.
    const auto [cachedIDs, sources] = onStateQueue([&] { return std::pair {m_cachedPuzzleInfos.keys(), m_puzzleSources}; });
    std::optional<QString> sourceID;
    QString sourceName = folderName;
    std::optional<PuzzleIndex> base;
    for (const QString &cachedID : cachedIDs) {
        const auto source = sources.value(cachedID);
        if (!source)
            continue;
        // Compared as plain text, so `fileFolder` has to be an absolute path in the same form;
        // updatePuzzleIndex() makes it one before calling.
        const QString candidate = QFileInfo(sourceFolderURL(source->sourceName(), libraryFolder, true).toLocalFile()).absoluteFilePath();
        if (candidate == fileFolder) {
            sourceID = cachedID;
            sourceName = source->sourceName();
            break;
        }
    }
    if (!sourceID) {
        // Set whenever the first search fails, even if no metadata can be read. The branch for an
        // unknown source relies on that when it dereferences `base`.
        base = PuzzleIndex();
        if (const auto metadata = readMetadataQuietly(folderName)) {
            base = metadata->puzzleIndex;
            setCachedMaintenanceVersion(folderName, metadata->lastMaintenanceUpdate);
        }
        for (const auto &source : sources) {
            // The folder may bear the source's name as it is or in the form made fit for a path,
            // so both are compared.
            if (source->sourceName() == folderName || PuzzleLibraryLayout::safePathComponent(source->sourceName()) == folderName) {
                sourceID = source->uniqueIdentifier();
                sourceName = source->sourceName();
                break;
            }
        }
    }
    // The hook is fetched on the state queue but called outside it, so that it can change the
    // archive's state itself.
    if (const auto hook = onStateQueue([&] { return m_indexMergeHook; }))
        hook();

    // One entry goes into its place in the index (which is kept sorted) instead of sorting and writing the
    // whole index for every file: filing thousands of puzzles into one folder stays linear. Many entries at
    // once are added and sorted once.
    const auto apply = [&](PuzzleIndex &index) {
        if (files.size() == 1) {
            const auto &[fileName, info] = files.constFirst();
            if (info)
                placeInIndex(index, fileName, *info);
            else
                index.remove(fileName);
            return;
        }
        // Inserting appends without regard to order, so the whole index is sorted once after the
        // loop.
        for (const auto &[fileName, info] : files) {
            if (info)
                index.insert(fileName, *info);
            else
                index.remove(fileName);
        }
        sortPuzzleIndex(index);
    };
    if (sourceID) {
        // Changed in place in the cache, so that an update another thread cached meanwhile is kept; the
        // file is written from the cache a moment later, taking along the entries filed meanwhile.
        const bool applied = onStateQueue([&] {
            const auto cached = m_cachedPuzzleInfos.find(*sourceID);
            if (cached == m_cachedPuzzleInfos.end())
                return false;
            apply(cached.value());
            return true;
        });
        // A source that was found by name only, without a cached index, comes this way too. The
        // stored entries plus the change become its cached index, which must exist before the
        // write is queued, since the delayed write reads it from there.
        if (!applied) {
            // Cached indexes are kept for the archive's life; were one gone, the folder's own is the base.
            PuzzleIndex stored;
            if (const auto metadata = readMetadataQuietly(folderName))
                stored = metadata->puzzleIndex;
            apply(stored);
            onStateQueue([&] { m_cachedPuzzleInfos.insert(*sourceID, stored); });
        }
        queueMetadataWrite(*sourceID, sourceName, libraryFolder);
    } else {
        // No registered source matches the folder, so there is no ID under which to cache the
        // index or queue a write. The metadata file is updated at once.
        PuzzleIndex updated = *base;
        apply(updated);
        quietly(*this, [&] { writeMetadataFile(sourceName, updated, libraryFolder); });
    }
}

// Tells a folder that is really empty from one whose rebuild yielded nothing. Names alone decide,
// so a damaged puzzle counts too; a folder that cannot be listed gives false.
bool PuzzleArchive::folderHoldsPuzzleFiles(const QString &folderName)
{
    const auto names = LibraryFiles::listFolder(folderPath(*this, folderName));
    if (!names)
        return false;
    return std::any_of(names->cbegin(), names->cend(), isPuzzleFileName);
}

// For a folder whose index is not cached. The stored entries are read first and written back with
// the new version, so that recording a version does not discard them. If neither index can be read
// an empty one is stored; cachedPuzzleIndex() then finds the files unindexed and rebuilds it.
void PuzzleArchive::recordMaintenanceVersion(qint64 version, const QString &folderName)
{
    performWithExclusiveAccess(timeout, [&](const QUrl &libraryFolder, const QUrl &) {
        sourceFolderURL(folderName, libraryFolder, true);
        PuzzleIndex index;
        try {
            index = readMetadataFile(folderName, libraryFolder).puzzleIndex;
        } catch (...) {
            try {
                index = readLegacyIndexFile(folderName, libraryFolder);
            } catch (...) {
            }
        }
        // Has to precede the write: writeMetadataFile() receives only the index, so the version
        // reaches the file by way of this cache.
        setCachedMaintenanceVersion(folderName, version);
        writeMetadataFile(folderName, index, libraryFolder);
    });
}

// Gives user puzzles with the old fixed date form a name in the user's own date format and returns
// how many were moved. An invalid pattern moves nothing, and files that do not match keep their
// names.
int PuzzleArchive::renameLegacyUserPuzzleFiles(const QString &folderName, const QString &pattern)
{
    const QRegularExpression expression(pattern);
    if (!expression.isValid())
        return 0;
    int moved = 0;
    performWithExclusiveAccess(timeout, [&](const QUrl &, const QUrl &) {
        const QString folder = folderPath(*this, folderName);
        const auto names = LibraryFiles::listFolder(folder);
        if (!names)
            return;
        for (const QString &name : *names) {
            if (QFileInfo(name).suffix() != u"vantrel"_s)
                continue;
            const QRegularExpressionMatch match = expression.match(name);
            // Groups 1 to 6 are day, month, year, hour, minute and second. "05-03-2021 at
            // 14-07-30-0012" gives 5 March 2021, 14:07:30. The seventh group must be there but is
            // not carried over into the new name.
            if (!match.hasMatch() || match.lastCapturedIndex() < 7)
                continue;
            const QDate day(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
            const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
            const QDateTime moment(day, time);
            // The pattern checks digits, not dates: "31-02-2021" matches it but is no day, and
            // such a file keeps its name.
            if (!day.isValid() || !time.isValid() || !moment.isValid())
                continue;
            platform::DateFormatter formatter;
            formatter.setLocale(PuzzleLibraryLayout::userTimeLocale());
            formatter.setDateStyle(platform::DateFormatter::Style::Short);
            formatter.setTimeStyle(platform::DateFormatter::Style::Medium);
            QString text = formatter.stringFromDate(platform::Date::fromSecondsSince1970(double(moment.toSecsSinceEpoch())));
            // A short date can contain slashes and a time colons. A slash would split the file
            // name into folders, so both become hyphens: "3/5/21, 2:07:30" turns into "3-5-21,
            // 2-07-30".
            text.replace(u'/', u'-');
            text.replace(u':', u'-');
            const QString newName = PuzzleLibraryLayout::userPuzzleFileNamePrefix + text + u").vantrel"_s;
            const auto target = PuzzleLibraryLayout::urlInside(QUrl::fromLocalFile(folder), {newName});
            // An existing file is not overwritten. Two old names that differ only in their last
            // group lead to the same new name; the first is renamed and the second stays as it is.
            if (newName == name || !target || QFileInfo::exists(target->toLocalFile()))
                continue;
            if (ktSimpleMoveFileAtPath(folder + u'/' + name, target->toLocalFile()))
                ++moved;
        }
    });
    return moved;
}

// Works in two phases: first the needed moves are collected from the listing, then they are
// carried out. Corrected names can be held by files that are to be moved themselves, which only
// the full list reveals. The result counts moves; a date corrected in a file that keeps its name
// is not included.
int PuzzleArchive::applyPublishDateCorrections(const QString &folderName)
{
    int moved = 0;
    performWithExclusiveAccess(timeout, [&](const QUrl &, const QUrl &) {
        const QString folder = folderPath(*this, folderName);
        const auto names = LibraryFiles::listFolder(folder);
        if (!names)
            return;
        // One planned rename. `file` is where the puzzle is at present and changes when it is set
        // aside; `target` and `original` stay fixed.
        struct Move
        {
            QString file;
            QString target;
            // Where the puzzle was before the pass: a file set aside comes back here (or beside it) when its
            // own target turns out to be taken.
            QString original;
            std::optional<PuzzleDate> dateToWrite;
        };
        QList<Move> moves;
        for (const QString &name : *names) {
            if (QFileInfo(name).suffix() != u"vantrel"_s)
                continue;
            const QString path = folder + u'/' + name;
            const std::optional<QByteArray> bytes = LibraryFiles::readFile(path);
            if (!bytes)
                continue;
            const std::optional<DateCorrectionResult> correction = PuzzleDate::correction(name, *bytes);
            if (!correction)
                continue;
            const auto target = PuzzleLibraryLayout::urlInside(QUrl::fromLocalFile(folder), {correction->correctedFilename});
            if (!target)
                continue;
            const std::optional<PuzzleDate> dateToWrite
                = correction->publicationDateNeedsUpdate ? std::optional<PuzzleDate>(correction->inferredDate) : std::nullopt;
            // A file with a wrong name gets its date written after the move, at the new path. One
            // whose name is right already needs no move, so its date is written straight away.
            if (target->toLocalFile() != path)
                moves.append(Move {path, target->toLocalFile(), path, dateToWrite});
            else if (dateToWrite)
                PuzzleDate::writeCorrection(*dateToWrite, path.toStdString());
        }
        const auto finishMove = [&](const Move &move) {
            ++moved;
            if (move.dateToWrite)
                PuzzleDate::writeCorrection(*move.dateToWrite, move.target.toStdString());
        };
        // Three cases: the target is free, it is held by a puzzle whose own move is still to come,
        // or it is held by a file that stays. For a swap of A and B, the first round sets B aside
        // and moves A to B; in the second round A is free and the file set aside moves there.
        for (qsizetype i = 0; i < moves.size(); ++i) {
            const Move move = moves[i];
            if (!QFileInfo::exists(move.target)) {
                if (ktSimpleMoveFileAtPath(move.file, move.target))
                    finishMove(move);
                continue;
            }
            qsizetype waiting = -1;
            // Only later moves are searched, as earlier ones have had their turn. `file` is
            // compared rather than `original`, because it says where the puzzle is now.
            for (qsizetype j = i + 1; j < moves.size() && waiting < 0; ++j) {
                if (moves[j].file == move.target)
                    waiting = j;
            }
            if (waiting >= 0) {
                // The UUID keeps the temporary name from meeting an existing one, and the "tmp"
                // suffix keeps isPuzzleFileName() from taking the file for a puzzle.
                const QString aside = folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".vantrel.tmp"_s;
                if (!ktSimpleMoveFileAtPath(move.target, aside))
                    continue;
                if (ktSimpleMoveFileAtPath(move.file, move.target)) {
                    // The waiting move now starts from the temporary file. Without this it would
                    // look for the puzzle at its old path, where a different one has just been
                    // put.
                    moves[waiting].file = aside;
                    finishMove(move);
                } else {
                    // The file could not take the place, so its former holder is put back there.
                    ktSimpleMoveFileAtPath(aside, move.target);
                }
                continue;
            }
            // The target is held by a file that stays. A puzzle set aside under a temporary name must not stay
            // hidden there: it goes back to its old name when that is free, else to a numbered name beside it.
            if (move.file != move.original) {
                // Say A goes to B, B should go to C, and C stays. B was set aside for A, so its
                // old name is taken by now and it gets a free name derived from "B".
                const QString home = LibraryFiles::freeFileName(folder, QFileInfo(move.original).fileName());
                ktSimpleMoveFileAtPath(move.file, folder + u'/' + home);
            }
        }
    });
    return moved;
}

// For each .puz file with a native file of the same base name, the native file is kept and the
// .puz file goes to the archive folder. Returns whether any pair was handled, upon which the
// caller rebuilds the index.
bool PuzzleArchive::retireAcrossLiteTwins(const QString &folderName, const std::optional<platform::TimeZone> &timeZone)
{
    bool changed = false;
    performWithExclusiveAccess(timeout, [&](const QUrl &, const QUrl &) {
        const QString folder = folderPath(*this, folderName);
        const auto names = LibraryFiles::listFolder(folder);
        if (!names)
            return;
        const QSet<QString> listed(names->cbegin(), names->cend());
        for (const QString &name : *names) {
            if (QFileInfo(name).suffix() != u"puz"_s)
                continue;
            const QString twinName = QFileInfo(name).completeBaseName() + u".vantrel"_s;
            if (!listed.contains(twinName))
                continue;
            const QString path = folder + u'/' + name;
            const QString twin = folder + u'/' + twinName;
            std::optional<QVariant> creationDate;
            if (const auto attributes = ktSimpleAttributesDictionaryAtPath(path); attributes && attributes->contains(KTFileCreationDateAttribute))
                creationDate = attributes->value(KTFileCreationDateAttribute);
            // The native file is made anew from the .puz file only while it holds no answers of
            // the user, so that progress is not overwritten. It stays true when the native file
            // cannot be loaded, which is then replaced as well.
            bool rewrite = true;
            try {
                rewrite = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(twin), timeZone)->hasNoUserAnswers();
            } catch (...) {
            }
            bool rewritten = false;
            if (rewrite) {
                try {
                    const auto puzzle = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(path), timeZone);
                    // A result that tests true from writeLibraryFile() means that the write
                    // failed, hence the negation.
                    rewritten = !writeLibraryFile(QUrl::fromLocalFile(twin), CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle));
                } catch (...) {
                }
            }
            // The creation date serves as download date in the index, so the native file takes
            // over that of the .puz file and keeps its place in the order. After a rewrite the
            // modification date is set to it too, so that the conversion does not appear as a
            // recent change.
            if (creationDate) {
                QVariantMap attributes {{KTFileCreationDateAttribute, *creationDate}};
                if (rewritten)
                    attributes.insert(KTFileModificationDateAttribute, *creationDate);
                ktSimpleChangeAttributes(attributes, twin);
            }
            const QString archived = folder + u'/' + PuzzleLibraryLayout::archivedAcrossLiteFolderName;
            ktSimpleCreateDirectoryAtPath(archived, true);
            // The archive folder may hold a file of this name from before, so a free name is
            // chosen instead of moving onto it.
            ktSimpleMoveFileAtPath(path, archived + u'/' + LibraryFiles::freeFileName(archived, name));
            changed = true;
        }
    });
    return changed;
}

void PuzzleArchive::startMaintenancePass()
{
    if (m_backgroundWorkStop.stop_requested())
        return;
    // There is no running flag as for the indexing pass. A second pass does little:
    // maintainSourceFolder() reads the recorded version inside its exclusive access and skips the
    // steps already done.
    platform::WorkerPool::shared().run([weak = weak_from_this()](std::stop_token) {
        if (const auto archive = weak.lock())
            archive->runMaintenancePass();
    });
}

void PuzzleArchive::runMaintenancePass()
{
    const QList<std::shared_ptr<PuzzleSource>> sources = onStateQueue([&] { return m_puzzleSources.values(); });
    for (const std::shared_ptr<PuzzleSource> &source : sources) {
        // A stop takes effect between folders; a folder whose maintenance has begun is finished.
        if (m_backgroundWorkStop.stop_requested())
            return;
        try {
            maintainSourceFolder(*source);
        } catch (...) {
            // No exclusive access in time: the folder is maintained by its next filing or the next launch.
        }
    }
}

// Cheap once the version is known, as only the cache is asked. An unread folder gives 0 and goes
// to maintainSourceFolder(), which reads the stored version and caches it. Failures of the access
// reach the caller here, whereas runMaintenancePass() drops them.
void PuzzleArchive::maintainSourceFolderIfNeeded(const PuzzleSource &source)
{
    if (cachedMaintenanceVersion(source.sourceName()) < latestMaintenanceVersion)
        maintainSourceFolder(source);
}

void PuzzleArchive::maintainSourceFolder(const PuzzleSource &source)
{
    static const QString legacyUserPuzzlePattern
        = u"^User Puzzle \\(Downloaded (\\d{2})-(\\d{2})-(\\d{4}) at (\\d{2})-(\\d{2})-(\\d{2})-(\\d{4})\\)\\.vantrel$"_s;
    // The repairs guess at the names and twins earlier versions left, so they must never see a file this
    // version filed: its name is right by construction, yet a guess can disagree with it (a puzzle whose
    // copyright year is not the year of the day it was filed for). The version is read and the repairs run
    // in one exclusive access, and filing brings the folder up to date in its own before it writes, so
    // whichever comes first, the repairs only ever see the files that were there before.
    performWithExclusiveAccess(timeout, [&](const QUrl &, const QUrl &) {
        const QString folderName = source.sourceName();
        const bool unsorted = source.uniqueIdentifier() == PuzzleSource::unsortedPuzzleSourceUniqueID;
        qint64 version = 0;
        // Without readable metadata the version stays 0, and both steps below are run.
        if (const auto metadata = readMetadataQuietly(folderName)) {
            version = metadata->lastMaintenanceUpdate;
            setCachedMaintenanceVersion(folderName, version);
        }
        // No previous index is passed, so that each file is read anew: after the repairs, old
        // entries may name files that have moved or describe contents that were replaced.
        const auto storeRebuilt = [&](const std::optional<platform::TimeZone> &zone) {
            try {
                const PuzzleIndex index = rebuildPuzzleIndex(folderName, zone, std::nullopt);
                onStateQueue([&] { m_cachedPuzzleInfos.insert(source.uniqueIdentifier(), index); });
                quietly(*this, [&] { writeMetadataFile(folderName, index, m_localSolvingFolder); });
            } catch (...) {
            }
        };
        // Runs after storeRebuilt(), so the cached index written here is already the rebuilt one.
        // The version is cached first in order to reach the file with that write. Without a cached
        // index, recordMaintenanceVersion() takes the entries from disk.
        const auto record = [&](qint64 number) {
            setCachedMaintenanceVersion(folderName, number);
            try {
                if (const auto index = cachedIndex(source.uniqueIdentifier()))
                    quietly(*this, [&] {
                        sourceFolderURL(folderName, m_localSolvingFolder, true);
                        writeMetadataFile(folderName, *index, m_localSolvingFolder);
                    });
                else
                    recordMaintenanceVersion(number, folderName);
            } catch (...) {
            }
        };
        // The steps run in order, each for folders below its number: version 0 gets both, 1 only
        // the second, 2 none. Each is recorded by itself, so a process that ends between them does
        // not repeat the first.
        if (version < 1) {
            int renamed = 0;
            try {
                // The folder of unsorted puzzles holds user puzzles named by download time, so it
                // gets the renaming; the other folders get the publication date corrections.
                renamed = unsorted ? renameLegacyUserPuzzleFiles(folderName, legacyUserPuzzlePattern) : applyPublishDateCorrections(folderName);
            } catch (...) {
            }
            if (renamed > 0)
                storeRebuilt(std::nullopt);
            record(1);
        }
        if (version < 2) {
            bool retired = false;
            // Twins are retired in the folders of the other sources only; for the unsorted folder
            // the step is merely recorded.
            if (!unsorted) {
                try {
                    retired = retireAcrossLiteTwins(folderName, source.publicationTimeZone());
                } catch (...) {
                }
            }
            if (retired)
                storeRebuilt(source.publicationTimeZone());
            record(2);
        }
    });
}
