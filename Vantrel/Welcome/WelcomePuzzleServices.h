#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <KTFoundation/Dates/KTCalendarDate.h>

#include <QList>

#include <functional>
#include <memory>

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
 * Opens the source's puzzle of the day from \a archive in a puzzle window; without one in the library calls
 * \a download (when given) to fetch it. Answers whether a document opened.
 */
VANTRELAPP_EXPORT bool openPuzzle(
    const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date, PuzzleArchive *archive, const std::function<void()> &download = {});
} // namespace WelcomePuzzleServices
