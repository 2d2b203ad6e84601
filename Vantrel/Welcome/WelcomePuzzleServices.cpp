#include "WelcomePuzzleServices.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Database/PuzzleRecord.h>

#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Documents/DocumentController.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{

/**
 * The file of the source's puzzle of \a date as the folder's index names it. A puzzle filed under another name
 * than its day gives (an imported one is named by the day it was filed, while the calendar shows it on its
 * publication day) is found here.
 */
std::optional<QUrl> indexedPuzzleURL(PuzzleArchive &archive, const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date)
{
    for (const PuzzleArchive::PuzzleInfo &info : archive.puzzleInfos(source)) {
        if (!info.publicationDate || info.publicationDate->dayOfCommonEra() != date.dayOfCommonEra() || info.localFileName.isEmpty())
            continue;
        const QUrl folder = archive.sourceFolderURL(source->sourceName(), archive.localSolvingFolder(), false);
        const QString path = QDir(folder.toLocalFile()).filePath(info.localFileName);
        // The index is the library's own file, but a name that leaves the folder is no puzzle of it.
        if (QFileInfo(path).isFile() && QDir::cleanPath(path).startsWith(QDir::cleanPath(folder.toLocalFile()) + u'/'))
            return QUrl::fromLocalFile(path);
    }
    return std::nullopt;
}

/**
 * The file of the database's row of the source for \a date, or of its newest publication day (the latest added
 * among equals) without one: puzzles imported or synced are named after the day they arrived, not their own.
 */
std::optional<QUrl> recordedPuzzleURL(PuzzleArchive &archive, const PuzzleSource &source, const std::optional<KTCalendarDate> &date)
{
    const auto database = archive.puzzleDatabase();
    if (!database)
        return std::nullopt;
    QList<PuzzleRecord> records = database->allPuzzles(source.uniqueIdentifier());
    std::sort(records.begin(), records.end(), [](const PuzzleRecord &a, const PuzzleRecord &b) {
        return std::pair(a.publishDate.value_or(0), a.dateAdded.secondsSinceReferenceDate)
            > std::pair(b.publishDate.value_or(0), b.dateAdded.secondsSinceReferenceDate);
    });
    for (const PuzzleRecord &record : std::as_const(records)) {
        if (date && record.publishDate != date->dayOfCommonEra())
            continue;
        if (auto url = archive.localFileURL(record))
            return url;
    }
    return std::nullopt;
}

} // namespace

namespace WelcomePuzzleServices
{

std::optional<QUrl> libraryPuzzleURL(PuzzleArchive &archive, const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date)
{
    if (!source)
        return std::nullopt;
    if (date) {
        if (auto url = archive.puzzleURL(*source, *date))
            return url;
        if (auto url = indexedPuzzleURL(archive, source, *date))
            return url;
    }
    return recordedPuzzleURL(archive, *source, date);
}

bool openPuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date, PuzzleArchive *archive, const std::function<void()> &download)
{
    if (!source)
        return false;
    std::optional<QUrl> url;
    if (archive) {
        try {
            url = libraryPuzzleURL(*archive, source, date);
        } catch (const std::exception &error) {
            qWarning("The library could not be searched for the puzzle: %s", error.what());
        }
    }
    if (url) {
        auto *controller = platform::DocumentController::shared();
        if (!controller)
            return false;
        const auto result = controller->openDocument(*url, true);
        if (result.error) {
            controller->presentError(nullptr, *result.error);
            return false;
        }
        if (result.document && result.documentWasAlreadyOpen)
            result.document->showWindows();
        return result.document != nullptr;
    }
    if (download)
        download();
    return false;
}

} // namespace WelcomePuzzleServices
