#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QMetaType>
#include <QString>
#include <QUrl>

#include <memory>

class PuzzleAggregator;
class PuzzleDownloader;

/** The aggregator's error domain ("com.fenwary.vantrel.PuzzleAggregator"). */
inline const QString kPuzzleAggregatorErrorDomain = QStringLiteral("com.fenwary.vantrel.PuzzleAggregator");
/** The user-info key of the downloader whose attempt failed. */
inline const QString kPuzzleAggregatorErrorInfoDictAffectedDownloaderKey = QStringLiteral("AffectedDownloader");

/** The codes of the aggregator's errors. */
enum PuzzleAggregatorErrorCodeType : long {
    PuzzleAggregatorErrorDownloadFailed = 0,
    PuzzleAggregatorErrorSaveFailed = 1,
    PuzzleAggregatorErrorCancelled = 2,
    PuzzleAggregatorErrorPuzzleExists = 3,
    PuzzleAggregatorErrorNoPuzzleAvailable = 4,
    PuzzleAggregatorErrorAlreadyDownloading = 5,
    PuzzleAggregatorErrorNoOlderPuzzles = 6,
};

/** Told, on the main thread, how each download the application asked for ended. */
class VANTRELUI_EXPORT PuzzleAggregatorDelegate
{
public:
    virtual ~PuzzleAggregatorDelegate() = default;
    /** The puzzle of \a downloader is filed at \a fileURL (and opened). */
    virtual void puzzleAggregatorFinishedDownloading(PuzzleAggregator &aggregator, const std::shared_ptr<PuzzleDownloader> &downloader, const QUrl &fileURL)
        = 0;
    /** A download ended without a puzzle; the user has already been told where that needs telling. */
    virtual void puzzleAggregatorHadError(PuzzleAggregator &aggregator, const platform::Error &error) = 0;
};

/** The downloader under kPuzzleAggregatorErrorInfoDictAffectedDownloaderKey. */
Q_DECLARE_METATYPE(std::shared_ptr<PuzzleDownloader>)
