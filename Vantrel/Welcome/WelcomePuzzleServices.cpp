#include "WelcomePuzzleServices.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>

#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Documents/DocumentController.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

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

} // namespace

namespace WelcomePuzzleServices
{

bool openPuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date, PuzzleArchive *archive, const std::function<void()> &download)
{
    if (!source)
        return false;
    std::optional<QUrl> url;
    if (archive) {
        try {
            url = archive->puzzleURL(*source, date);
            if (!url)
                url = indexedPuzzleURL(*archive, source, date);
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
