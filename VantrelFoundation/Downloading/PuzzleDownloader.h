#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <KTFoundation/Dates/KTCalendarDate.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class CrosswordPuzzle;
class KTAuthentication;
class KTHTTPRequest;
class PuzzleDownloader;
class PuzzleSource;

/** Told of every change of a downloader's state, on the main thread, some time after the change. */
class VANTRELFOUNDATION_EXPORT PuzzleDownloadDelegate
{
public:
    virtual ~PuzzleDownloadDelegate();
    /** Reads the downloader's properties as they are now (they may already show a later change). */
    virtual void puzzleDownloaderDidChangeState(const std::shared_ptr<PuzzleDownloader> &downloader) = 0;
};

/**
 * Fetches one puzzle of one source: the puzzle of a history index (0 the newest publication date, 1 the one
 * before, …) or of a given date. It fills the source's URL template, sends one request prepared by its
 * authentication, reads the answer by its HTTP status, builds the puzzle with the format readers and fetches its
 * overlay images. When the service answers as if the user were not signed in it asks its authentication for
 * a user name and password and, once they are given, downloads again. It never saves anything.
 *
 * Made by make() and held by std::shared_ptr; an exchange under way keeps its downloader alive, so an owner may
 * drop one after cancel(). Everything happens on the main thread, where the HTTP layer calls back: every
 * property is written there, each property that explains a state before the state that announces it, and only
 * the decoding of a body runs on the worker pool. Every state change is announced once, asynchronously, to the
 * delegate held at the moment of the change.
 *
 * A download URL may carry the subscriber's user name and password ("%user%", "%pass%"), and the
 * authentication may add a password, a form or a sign-in cookie to the request: such a request is sent only
 * over https or to a loopback host; otherwise nothing is sent and the download fails.
 */
class VANTRELFOUNDATION_EXPORT PuzzleDownloader : public std::enable_shared_from_this<PuzzleDownloader>
{
public:
    enum class DownloadStateCode : qint64 {
        notStarted = 0,
        downloading = 1,
        finishedDownload = 2,
        downloadError = 3,
        /** Never entered by the downloader: its owner's. */
        unableToSave = 4,
        canceledDownload = 5,
        /** Never entered by the downloader: its owner's. */
        needsAuthentication = 6,
    };
    /** The state of `rawValue`, or nothing outside 0 to 6. */
    [[nodiscard]] static std::optional<DownloadStateCode> downloadStateCode(qint64 rawValue);

    /** @name Settings holding the partner keys (32-character base64 texts; none are built in)
     * @{ */
    static const QString avClubPartnerKeySetting;
    static const QString inkubatorPartnerKeySetting;
    static const QString crosswordNationPartnerKeySetting;
    /** @} */

    /** A downloader of the puzzle of `date`, or of `index` when no date is given; its URL is made at once. */
    static std::shared_ptr<PuzzleDownloader> make(std::shared_ptr<PuzzleSource> source, qint64 index, std::optional<KTCalendarDate> date = std::nullopt);
    ~PuzzleDownloader();
    PuzzleDownloader(const PuzzleDownloader &) = delete;
    PuzzleDownloader &operator=(const PuzzleDownloader &) = delete;

    const std::shared_ptr<PuzzleSource> &puzzleSource() const { return m_source; }
    /** The shared open authentication until the owner sets the source's own. */
    const std::shared_ptr<KTAuthentication> &authentication() const { return m_authentication; }
    /** Rebuilds the URL (with the new user name and password). */
    void setAuthentication(std::shared_ptr<KTAuthentication> authentication);
    qint64 puzzleHistoryIndex() const { return m_puzzleHistoryIndex; }
    /** Rebuilds the URL, even for the same index, and clears the outcome flags. */
    void setPuzzleHistoryIndex(qint64 index);
    /** The date asked for; when present it stands for the index wherever a date is needed. */
    const std::optional<KTCalendarDate> &puzzleHistoryDate() const { return m_puzzleHistoryDate; }
    /**
     * The specified date, else the source's date of the index: as it was when the download started, so an
     * exchange that crosses midnight in the publication zone keeps its day; before the start, as of now.
     */
    std::optional<KTCalendarDate> puzzleDate() const;

    /** @name The owner's bookkeeping, never read by the downloader
     * @{ */
    const std::optional<KTCalendarDate> &substitutedForPuzzleDate() const { return m_substitutedForPuzzleDate; }
    void setSubstitutedForPuzzleDate(const std::optional<KTCalendarDate> &date) { m_substitutedForPuzzleDate = date; }
    bool isRetryingMissingPuzzle() const { return m_isRetryingMissingPuzzle; }
    void setRetryingMissingPuzzle(bool retrying) { m_isRetryingMissingPuzzle = retrying; }
    qint64 previousDownloadFailures() const { return m_previousDownloadFailures; }
    void setPreviousDownloadFailures(qint64 failures) { m_previousDownloadFailures = failures; }
    /** @} */

    /** @name What the last exchange found
     * @{ */
    /** The service answered 204. */
    bool lastDownloadIndicatedNoPuzzleAvailable() const { return m_lastDownloadIndicatedNoPuzzleAvailable; }
    /** After a 404, a probe for an old puzzle was answered with something other than 404. */
    bool lastDownloadConfirmedPuzzleNotFound() const { return m_lastDownloadConfirmedPuzzleNotFound; }
    const std::optional<qint64> &lastDownloadResponseStatusCode() const { return m_lastDownloadResponseStatusCode; }
    /** The puzzle of the last successful download; never cleared by the downloader. */
    const std::shared_ptr<CrosswordPuzzle> &downloadedPuzzle() const { return m_downloadedPuzzle; }
    void setDownloadedPuzzle(std::shared_ptr<CrosswordPuzzle> puzzle) { m_downloadedPuzzle = std::move(puzzle); }
    /** The last failure; never cleared by the downloader. A failure without an error of its own gives domain "", code −1. */
    const std::optional<platform::Error> &error() const { return m_error; }
    void setError(const std::optional<platform::Error> &error) { m_error = error; }
    /** The error says the server could not be reached (time-outs, lost connections, unknown hosts, …). */
    bool failedToReachServer() const;
    static bool errorIndicatesUnreachableServer(const platform::Error &error);
    /** 0 until a download succeeds, then 1. */
    double downloadProgress() const;
    /** @} */

    DownloadStateCode downloadState() const { return m_downloadState; }
    std::shared_ptr<PuzzleDownloadDelegate> downloadDelegate() const { return m_downloadDelegate.lock(); }
    void setDownloadDelegate(const std::weak_ptr<PuzzleDownloadDelegate> &delegate) { m_downloadDelegate = delegate; }

    /** Makes the URL again; false (with a log line naming the source, index and date) when none can be made. */
    bool configureDownloaderForCurrentSourceAndIndex();
    /** Makes `delegate` the delegate (held weakly), enters `downloading` and starts the exchange; returns at once. */
    void beginThreadedDownloadNotifying(const std::weak_ptr<PuzzleDownloadDelegate> &delegate);
    /** Downloads again with the authentication's current credentials. Main thread only. */
    void retryDownloadWithAuthentication();
    /** Enters `canceledDownload`; an exchange under way still ends and announces its own outcome. */
    void cancel();
    /** The source's template has a "%": its URL changes with the date or credentials. */
    bool configuredSourceRequiresURLVariableSubstitution() const;
    bool configuredSourceProvidesHistoricPuzzles() const { return configuredSourceRequiresURLVariableSubstitution(); }

    /**
     * The URL of the puzzle of `source` for `date`, or for `index` without one, made from the source's template
     * with the authentication's user name and password: nothing when the result is no valid URL.
     */
    std::optional<QUrl> makePuzzleURL(const PuzzleSource &source, qint64 index, const std::optional<KTCalendarDate> &date) const;

    /**
     * Fetches the overlay images the puzzle names (both at once, http and https only, data: addresses decoded
     * here, other schemes skipped), stores the bodies of 2xx answers in one assignment and then calls
     * `completion` on the main thread. A failed fetch keeps the bytes stored earlier. Main thread only.
     */
    static void downloadOverlayImages(const std::shared_ptr<CrosswordPuzzle> &puzzle, std::function<void()> completion);
    /** The largest overlay image body accepted. */
    static constexpr qint64 MaximumOverlayImageBytes = 2 * 1024 * 1024;

private:
    struct URLResult
    {
        std::optional<QUrl> url;
        /** A user name or password went into the URL. */
        bool carriesCredential = false;
    };

    PuzzleDownloader(std::shared_ptr<PuzzleSource> source, qint64 index, std::optional<KTCalendarDate> date);

    URLResult makeURL(const PuzzleSource &source, qint64 index, const std::optional<KTCalendarDate> &date) const;
    void setDownloadState(DownloadStateCode state);
    void startDownloadTask();
    void readAnswer(const std::shared_ptr<KTHTTPRequest> &request);
    void makePuzzle(const QByteArray &body);
    void finishWithPuzzle(const std::shared_ptr<CrosswordPuzzle> &puzzle);
    void probe(bool unreachable);
    void askForCredentials();
    void fail();
    /** A credential may go to `url`: https, or a loopback host. */
    static bool mayCarryCredential(const QUrl &url);
    void refuseInsecureCredential(const QUrl &url);

    std::shared_ptr<PuzzleSource> m_source;
    std::shared_ptr<KTAuthentication> m_authentication;
    qint64 m_puzzleHistoryIndex = 0;
    std::optional<KTCalendarDate> m_puzzleHistoryDate;
    /** The date of the index, taken when the download started. */
    std::optional<KTCalendarDate> m_startedPuzzleDate;
    std::optional<KTCalendarDate> m_substitutedForPuzzleDate;
    bool m_isRetryingMissingPuzzle = false;
    qint64 m_previousDownloadFailures = 0;
    bool m_lastDownloadIndicatedNoPuzzleAvailable = false;
    bool m_lastDownloadConfirmedPuzzleNotFound = false;
    std::optional<QUrl> m_puzzleURL;
    bool m_puzzleURLCarriesCredential = false;
    std::shared_ptr<CrosswordPuzzle> m_downloadedPuzzle;
    std::optional<platform::Error> m_error;
    std::optional<qint64> m_lastDownloadResponseStatusCode;
    DownloadStateCode m_downloadState = DownloadStateCode::notStarted;
    qint64 m_bytesToDownload = 0;
    qint64 m_bytesDownloaded = 0;
    std::weak_ptr<PuzzleDownloadDelegate> m_downloadDelegate;
};
