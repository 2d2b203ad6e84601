#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <KTFoundation/Dates/KTCalendarDate.h>

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class PuzzleArchive;

/**
 * What the welcome window asks of the rest of the application.
 *
 * Opening a day opens the library's puzzle file of that source and day; a day the library lacks is handed to
 * the caller to download. Main thread only.
 */
namespace WelcomePuzzleServices
{
/**
 * The library's file of the source's puzzle of \a date (its file name for the day, else the folder's index, else
 * the database's rows by publication day, so an imported or synced puzzle is found whatever its name), or of the
 * newest puzzle the library holds of the source when no date is given. Nothing when the library holds none.
 * \throws what the archive's look-ups throw.
 */
VANTRELAPP_EXPORT std::optional<QUrl> libraryPuzzleURL(
    PuzzleArchive &archive, const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date);
/**
 * Opens the source's puzzle of the day from \a archive in a puzzle window; without one in the library calls
 * \a download (when given) to fetch it. Answers whether a document opened.
 */
VANTRELAPP_EXPORT bool openPuzzle(
    const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date, PuzzleArchive *archive, const std::function<void()> &download = {});
} // namespace WelcomePuzzleServices
