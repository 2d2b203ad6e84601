// What comes from other computers: a remote Puzzle record filed into the library and the database. Remote steps are
// not replayed yet.

#include "VTCloudSyncCoordinator.h"

#include <VantrelFoundation/Archive/LibraryFiles.h>
#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Database/PuzzleRecord.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Logging.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleDataLimits.h>
#include <VantrelFoundation/Model/StepRecord.h>
#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>

#include <KTFoundation/Dates/KTGregorianDate.h>

#include <Platform/Core/Files/AtomicFile.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace
{

/** The most bytes one name in a path may have on the file systems a library lives on. */
constexpr qsizetype maximumNameBytes = 255;
/** How many numbered names filing tries when others take them meanwhile. */
constexpr int maximumFilingAttempts = 8;

QString shortened(const QString &text)
{
    return text.left(8) + u"..."_s;
}

/**
 * Whether a name from a remote record can be one path component of the library as it stands: not empty, not "." or
 * "..", no "/" and no control character (NUL among them), and no longer than a file name may be.
 */
bool isPlainPathComponent(const QString &name)
{
    if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(u'/'))
        return false;
    if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return false;
    return name.toUtf8().size() <= maximumNameBytes;
}

/**
 * Whether a remote record may name a library file so: a plain component whose extension is a puzzle format the
 * library reads. The folder's own files ("Metadata.json", "MissingPuzzles.json") are never written from outside.
 */
bool isRemotePuzzleFileName(const QString &name)
{
    return isPlainPathComponent(name) && CrosswordFormat::fromPathExtension(QFileInfo(name).suffix()).isReadable();
}

/** The bytes of the record's puzzle asset (sent along, or a file it names), within the readers' size bound. */
std::optional<QByteArray> assetBytes(const platform::CloudRecord &record)
{
    const std::optional<platform::CloudAsset> asset = record.assetValue(u"puzzleData"_s);
    if (!asset)
        return std::nullopt;
    std::optional<QByteArray> bytes = asset->data;
    if (!bytes && !asset->filePath.isEmpty()) {
        if (QFileInfo(asset->filePath).size() > PuzzleDataLimits::MaximumDataSize)
            return std::nullopt;
        bytes = LibraryFiles::readFile(asset->filePath);
    }
    if (!bytes || bytes->size() > PuzzleDataLimits::MaximumDataSize)
        return std::nullopt;
    return bytes;
}

/** The puzzle in `url`'s file, or null when there is none or it does not read. */
std::shared_ptr<CrosswordPuzzle> puzzleInFile(const QUrl &url)
{
    try {
        return CrosswordPuzzle::fromLocalURL(url);
    } catch (const std::exception &) {
        return nullptr;
    }
}

bool holdsPuzzle(const QUrl &url, const QString &contentHash)
{
    const std::shared_ptr<CrosswordPuzzle> puzzle = puzzleInFile(url);
    return puzzle && puzzle->contentHash() == contentHash;
}

bool isErrno(const std::optional<platform::Error> &error, int code)
{
    return error && error->domain() == platform::POSIXErrorDomain && error->code() == code;
}

/** Where filing a remote puzzle ended: its file, or the failure that left it unwritten. */
struct FiledFile
{
    std::optional<QUrl> url;
    std::optional<platform::Error> error;
};

/**
 * Files `bytes`, the puzzle `contentHash`, as `fileName` in `folder` without ever replacing a file: a file there
 * holding this puzzle is taken as it is; anything else there keeps its name and the puzzle goes beside it under the
 * first free numbered name, as filing a download does.
 */
FiledFile fileRemotePuzzle(const PuzzleArchive &archive, const QUrl &folder, const QString &fileName, const QByteArray &bytes, const QString &contentHash)
{
    QString name = fileName;
    for (int attempt = 0; attempt < maximumFilingAttempts; ++attempt) {
        const std::optional<QUrl> url = PuzzleLibraryLayout::urlInside(folder, {name});
        if (!url)
            return {std::nullopt, platform::Error::withDescription(platform::POSIXErrorDomain, EINVAL, u"The file name leaves the library."_s)};
        std::optional<platform::Error> error = archive.writeLibraryFile(*url, bytes, PuzzleArchive::ExistingFile::keep);
        if (!error)
            return {url, std::nullopt};
        if (!isErrno(error, EEXIST))
            return {std::nullopt, error};
        if (holdsPuzzle(*url, contentHash))
            return {url, std::nullopt};
        name = LibraryFiles::freeFileName(folder.toLocalFile(), fileName);
    }
    return {std::nullopt, platform::Error::withDescription(platform::POSIXErrorDomain, EEXIST, u"No free file name was found."_s)};
}

} // namespace

VTCloudSyncCoordinator::RemotePuzzleOutcome VTCloudSyncCoordinator::applyRemotePuzzleRecord(const platform::CloudRecord &record, PuzzleDatabase &database)
{
    const std::shared_ptr<PuzzleArchive> archive = this->archive();
    if (!archive)
        return RemotePuzzleOutcome::failed;
    const QString recordName = record.recordID().recordName;

    // A record that carries no puzzle is passed over without counting: there is nothing to file.
    const std::optional<QByteArray> bytes = assetBytes(record);
    if (!bytes)
        return RemotePuzzleOutcome::skipped;

    // A record without a place in this library is passed over and counted; the place is found by the rule
    // localFileURL() finds files by, and nothing from the record may leave the library or name its own files.
    const auto skip = [&](const QString &reason) {
        qCInfo(lcVantrelFoundation).noquote() << u"Skipped remote puzzle "_s + shortened(recordName) + u": "_s + reason;
        CloudSyncActivityLog::shared().recordSkippedRemotePuzzle();
        return RemotePuzzleOutcome::skipped;
    };
    const QString sourceValue = record.stringValue(u"sourceID"_s).value_or(QString());
    if (sourceValue.isEmpty())
        return skip(u"it names no source"_s);
    const QString source = archive->canonicalSourceID(sourceValue);
    const QString fileName = record.stringValue(u"localFileName"_s).value_or(QString());
    if (!isRemotePuzzleFileName(fileName))
        return skip(u"its file name cannot be used"_s);
    QString folderName;
    if (const std::optional<QString> sourceName = archive->sourceFolderName(source))
        folderName = PuzzleLibraryLayout::safePathComponent(*sourceName);
    else if (isPlainPathComponent(source) && PuzzleLibraryLayout::safePathComponent(source) == source)
        folderName = source;
    else
        return skip(u"its source cannot name a folder"_s);
    const std::optional<QUrl> folder = PuzzleLibraryLayout::urlInside(archive->localSolvingFolder(), {folderName});
    const std::optional<QUrl> fileURL = PuzzleLibraryLayout::urlInside(archive->localSolvingFolder(), {folderName, fileName});
    if (!folder || !fileURL)
        return skip(u"its place leaves the library"_s);

    // Only bytes that read as a puzzle of the format the name says are filed: anything else would sit in the
    // library under a puzzle's name for ever, since an existing file is never replaced.
    std::shared_ptr<CrosswordPuzzle> puzzle;
    try {
        puzzle = CrosswordPuzzle::fromLocalURL(*fileURL, *bytes);
    } catch (const std::exception &error) {
        qCInfo(lcVantrelFoundation).noquote() << u"Skipped remote puzzle "_s + shortened(recordName) + u": its data is not a puzzle ("_s
                + QString::fromUtf8(error.what()) + u")"_s;
        return RemotePuzzleOutcome::skipped;
    }
    const QString contentHash = puzzle->contentHash();

    try {
        const std::optional<PuzzleRecord> existing = database.getPuzzle(contentHash);
        // The puzzle's file may be here already, under its own row's name (filed beside another file earlier).
        std::optional<QUrl> placed;
        if (existing) {
            if (const std::optional<QUrl> url = archive->localFileURL(*existing); url && holdsPuzzle(*url, contentHash))
                placed = url;
        }
        if (!placed) {
            QDir().mkpath(folder->toLocalFile());
            const FiledFile filed = fileRemotePuzzle(*archive, *folder, fileName, *bytes, contentHash);
            if (isErrno(filed.error, ENAMETOOLONG))
                return skip(u"its file name is too long for this library"_s);
            if (!filed.url) {
                qCWarning(lcVantrelFoundation).noquote()
                    << u"Failed to file remote puzzle "_s + shortened(contentHash) + u": "_s + (filed.error ? filed.error->localizedDescription() : QString());
                return RemotePuzzleOutcome::failed;
            }
            placed = filed.url;
        }

        if (existing) {
            database.updatePuzzleFileLocation(contentHash, source, placed->fileName());
        } else {
            const platform::Date now = platform::Date::now();
            PuzzleRecord row;
            row.contentHash = contentHash;
            row.sourceID = source;
            row.title = record.stringValue(u"title"_s).value_or(QString());
            row.author = record.stringValue(u"author"_s).value_or(QString());
            row.copyright = record.stringValue(u"copyright"_s).value_or(QString());
            row.publishDate
                = puzzle->publicationDate() ? std::optional<qint64>(puzzle->publicationDate()->dayOfCommonEra()) : record.integerValue(u"publishDate"_s);
            row.dateAdded = now;
            row.localFileName = placed->fileName();
            row.percentComplete = record.doubleValue(u"percentComplete"_s).value_or(0.0);
            row.isCompleted = record.boolValue(u"isCompleted"_s).value_or(false);
            row.lastModifiedDate = now;
            database.insertPuzzle(row);
        }
        database.updateSyncStatus(contentHash, record.recordChangeTag());
        qCInfo(lcVantrelFoundation).noquote() << u"Applied remote puzzle "_s + shortened(contentHash) + u" as "_s + folderName + u'/' + placed->fileName();
    } catch (const PuzzleDatabaseError &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to record remote puzzle "_s + shortened(contentHash) + u": "_s + error.description();
        return RemotePuzzleOutcome::failed;
    }
    return RemotePuzzleOutcome::applied;
}

void VTCloudSyncCoordinator::replayNewRemoteSteps(const QList<StepRecord> &, PuzzleDatabase &) { }
