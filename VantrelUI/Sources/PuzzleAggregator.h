#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <VantrelUI/Sources/PuzzleAggregatorDelegate.h>
#include <VantrelUI/Sources/PuzzleAggregatorLegacy.h>

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Downloading/PuzzleDownloader.h>

#include <KTFoundation/Authentication/KTAuthenticationDelegate.h>
#include <KTFoundation/Dates/KTCalendarDate.h>
#include <KTUIKit/Alerts/KTPresentationContext.h>

#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KTAuthenticationPrompt;

namespace platform
{
class Timer;
}

/**
 * The application's one source aggregator: it owns the source list (its base), creates the puzzle archive of
 * the solving folder and publishes it as PuzzleArchive::shared(), answers source look-ups and edits, and is
 * the driver of every puzzle download: it fetches a source's puzzle with a chain of PuzzleDownloader attempts
 * (retrying lost connections, falling back to older puzzles), files the result in the archive, opens it, and
 * tells the user and its delegate how each request ended.
 *
 * The factory-source list is the shipped "DefaultPuzzleSources.plist". Made once at launch with make(), before
 * the archive's database is activated; main thread only.
 */
class VANTRELUI_EXPORT PuzzleAggregator : public PuzzleAggregatorLegacy,
                                          public PuzzleDownloadDelegate,
                                          public KTAuthenticationDelegate,
                                          public std::enable_shared_from_this<PuzzleAggregator>
{
public:
    /** Told whether a prompt ended with a user name and a password (both absent when cancelled). */
    using PromptCompletion = std::function<void(const std::optional<QString> &username, const std::optional<QString> &password)>;
    /**
     * Shows the New York Times' web sign-in of `definition` (its sign-in page and detection script) in
     * `context` (none: application-modally) and calls `done` once, with whether it captured the session cookie.
     */
    using NewYorkTimesSignInPresenter = std::function<void(
        const PuzzleSource &definition, const std::optional<KTPresentationContext> &context, std::function<void(bool ok, const QString &cookie)> done)>;

    /**
     * The list from \a propertyListConfiguration (the saved form, as propertyListConfiguration() gives it), and
     * the archive of the library folder \a userPuzzlesParentFolder, published as the process-wide archive.
     */
    [[nodiscard]] static std::shared_ptr<PuzzleAggregator> make(const QVariantList &propertyListConfiguration, const QUrl &userPuzzlesParentFolder);
    ~PuzzleAggregator() override;

    /** @name What the application hands the aggregator after making it
     * @{ */
    /** Not owned; the delegate clears itself (setProgressDelegate(nullptr)) before it goes. */
    PuzzleAggregatorDelegate *progressDelegate() const { return m_progressDelegate; }
    void setProgressDelegate(PuzzleAggregatorDelegate *delegate) { m_progressDelegate = delegate; }
    /** Where the aggregator's alerts appear; none: application-modally. */
    const std::optional<KTPresentationContext> &presentationContext() const { return m_presentationContext; }
    void setPresentationContext(const std::optional<KTPresentationContext> &context) { m_presentationContext = context; }
    QWidget *downloadPanel() const { return m_downloadPanel; }
    void setDownloadPanel(QWidget *panel) { m_downloadPanel = panel; }
    QLineEdit *sourceField() const { return m_sourceField; }
    void setSourceField(QLineEdit *field) { m_sourceField = field; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    void setProgressIndicator(QProgressBar *indicator) { m_progressIndicator = indicator; }
    /** @} */

    const std::shared_ptr<PuzzleArchive> &puzzleArchive() const { return m_puzzleArchive; }
    /** Makes the archive of the library folder with the list's sources (tests give their own archives). */
    using PuzzleArchiveFactory
        = std::function<std::shared_ptr<PuzzleArchive>(const QUrl &userPuzzlesParentFolder, const QList<std::shared_ptr<PuzzleSource>> &sources)>;
    /** Replaces how make() makes the archive, for this process (nothing: PuzzleArchive::make()). */
    static void setPuzzleArchiveFactory(PuzzleArchiveFactory factory);

    /** @name Look-ups and edits (each walks the current list)
     * @{ */
    /** The first member with exactly this identifier. */
    std::shared_ptr<PuzzleSourceUI> puzzleSource(const QString &uniqueIdentifier) const;
    /** The members without a group, in list order. */
    SourceList topLevelPuzzleSources() const;
    /** For each of the group's child identifiers in order, the first member with it; unknown ones skipped. */
    SourceList childSources(const PuzzleSource &group) const;
    /** Takes the order of \a order when it holds exactly the current members; posts once when something moved. */
    void rearrangePuzzleSources(const SourceList &order);
    /** Removes the source (the same object) when it is in the list. Its downloads are not touched. */
    void removePuzzleSource(const std::shared_ptr<PuzzleSourceUI> &source, bool notifying);
    /** The Imported Puzzles source; null when the list lacks it. */
    std::shared_ptr<PuzzleSourceUI> unsortedPuzzleSource() const;
    /** The archive's puzzles of the source. \throws what the archive throws. */
    QList<PuzzleArchive::PuzzleInfo> puzzleInfos(const std::shared_ptr<PuzzleSource> &source) const;
    /** @} */

    /** @name Factory sources (PuzzleAggregatorFactorySources.cpp; main thread only)
     * The factory list is the installed copy of "DefaultPuzzleSources.plist" in the application-support folder:
     * the shipped list replaces it when the shipped one's "DefaultSourcesVersion" is larger, and so does a list
     * from the maker's service (asked at launch and every hour). Its reading is cached for the process.
     * @{ */
    /** The user defaults key of the factory sources the user deleted (identifiers; only ever appended to). */
    static inline const QString kUserDeletedFactorySourcesKey = QStringLiteral("UserDeletedFactorySources");
    /** The factory New York Times daily source. */
    static inline const QString kNewYorkTimesPremiumDailySourceIdentifier = QStringLiteral("FEA47794-D2C5-4AFB-A56B-A8C2AFAD3657");
    /** Main-bundle information value: the maker's factory-source service (scheme and host); unset, nothing is asked. */
    static inline const QString FactorySourcesServiceKey = QStringLiteral("VTFactorySourcesServiceURL");
    /** The largest factory list accepted from the service. */
    static constexpr qint64 MaximumFactoryListBytes = 512 * 1024;

    /** The factory sources this version can use, in list order, then the Imported Puzzles source. */
    static QVariantList defaultPuzzleSourceDicts();
    /**
     * Whether \a source is one of the factory sources (those of defaultPuzzleSourceDicts(), the Imported Puzzles
     * source among them), by unique identifier; false for no source. The user may switch such a source on and
     * off and move it, but not edit, duplicate or remove it.
     */
    static bool isFenwaryFactorySource(const PuzzleSource *source);
    static bool isFenwaryFactorySourceUUID(const QString &identifier);
    /**
     * The identifier of the factory source that had `urlTemplate` as its "Reference" or among its
     * "ObsoleteReferences"; else a new one. Reads the caches as they are.
     */
    static QString uniqueIdentifierForPuzzleSourceURLTemplate(const QString &urlTemplate);
    static bool userHasDeletedFactorySourceWithUUID(const QString &identifier);
    /** Remembers that the user deleted that factory source, so no merge brings it back. */
    static void addUserDeletedFactorySourceUUID(const QString &identifier);
    static std::optional<QVariantMap> defaultPuzzleSourceInfoForUUID(const QString &identifier);
    /** Identifiers of the listed sources this version cannot use: such saved sources are dropped. */
    static QStringList obsoletePuzzleSourceUUIDs();
    static bool isObsoletePuzzleSourceUUID(const QString &identifier);
    static QString installedDefaultPuzzleSourcesPath();
    /** The installed list, when it reads as a dictionary. */
    static std::optional<QVariantMap> installedDefaultPuzzleSourcesDict();
    /** Writes `candidate` (a property list) over the installed list when its version is larger. */
    static void installDefaultPuzzleSourcesIfNewer(const QByteArray &candidate);
    /** Reads the installed list (installing the shipped one first when it is newer) unless cached. */
    static void cacheDefaultPuzzleSourceInformation();
    /** The usable factory dictionaries as cached, without reading. */
    static std::optional<QVariantList> cachedDefaultPuzzleSourceDicts();
    /** Drops the cached lists; the installed version read stays. */
    static void clearCachedDefaultPuzzleSourceDicts();
    /** Drops the cached lists and the installed version read. */
    static void clearDefaultPuzzleSourceCache();
    /** Replaces the shipped list's bytes for this process (nothing: the resource again). */
    static void setShippedDefaultPuzzleSourcesData(const std::optional<QByteArray> &data);
    /** Replaces the service address for this process (nothing: the bundle's value again). */
    static void setFactorySourcesServiceAddress(const std::optional<QString> &address);
    /**
     * The update request's address: the service's https address (or http to this computer), path
     * "/vantrel/puzzles/current.php", and the program's identifier, build version, system version and platform
     * as the query; nothing while the service address is unset or not such an address.
     */
    static std::optional<QUrl> factorySourcesUpdateURL();
    /** The publisher's web domain in the old subscription template that a merge switches off ("www.nytimes.com"). */
    static QString newYorkTimesWebDomain();
    static void setNewYorkTimesWebDomain(const QString &domain);

    /**
     * Merges the factory list into the list: factory sources take the factory's values (keeping the user's
     * active flag), unusable ones go, missing ones not deleted by the user come back at their place; then
     * posts the change.
     */
    void updatePreferenceSourceDicts();
    /** Asks the maker's service for a newer factory list (returns at once). */
    void updateFenwarySourceDicts();
    /** A reply of the service: a newer list (a dictionary of a larger version) is installed and merged at once. */
    void puzzleSourcesPlistDownloaded(const std::optional<QByteArray> &responseData);
    /** @} */

    /** @name The program's installed puzzles
     * A source whose template is "vantrel-data:" and a path inside the program's installed puzzle folder (":/VantrelUI/Puzzles")
     * has that item copied into its library folder at launch while the folder is empty.
     * @{ */
    static inline const QString InstalledDataScheme = QStringLiteral("vantrel-data:");
    /** Replaces the installed puzzle folder for this process. */
    static void setInstalledDataFolder(const QString &folder);
    /** The path inside the installed puzzle folder that `urlTemplate` names, or nothing. */
    static std::optional<QString> installedDataPath(const QString &urlTemplate);
    /** @} */

    /** @name Downloads
     * @{ */
    /**
     * Asks for the source's puzzle of \a date (its publication day on or before it), or for its newest puzzle not
     * yet in the library when no date is given. Returns at once; the outcome reaches the delegate, after an
     * alert where the user needs telling. A puzzle already in the library is handed over without a download
     * (and not opened: the application opens it); a source that is not on the web is ignored; a source that is
     * downloading already gets PuzzleAggregatorErrorAlreadyDownloading.
     */
    void downloadPuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date);
    /** As above, offering \a username and \a password to the first sign-in the download needs. */
    void downloadPuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date, const std::optional<QString> &username,
        const std::optional<QString> &password);
    /** Whether a request for the source (the same object) is under way. */
    bool isDownloading(const PuzzleSource &source) const;
    /**
     * Cancels every attempt of the source (the same object): each chain then ends with
     * PuzzleAggregatorErrorCancelled and starts nothing more, whatever its exchange under way answers.
     */
    void cancelDownloads(const PuzzleSource &source);
    void puzzleDownloaderDidChangeState(const std::shared_ptr<PuzzleDownloader> &downloader) override;
    /** The alert's title and message for a failure of \a code, or nothing for the codes told without one. */
    static std::optional<std::pair<QString, QString>> alertTexts(const PuzzleDownloader &downloader, long code);
    /** @} */

    void downloadFaviconIfNeeded(const std::shared_ptr<PuzzleSource> &source) override;

    /** @name Sign-ins (PuzzleAggregatorCredentials.cpp)
     * @{ */
    using AuthenticationHandler = std::function<void(std::shared_ptr<KTAuthentication> authentication)>;
    /**
     * Gives `handler` the authentication a download of a subscription source starts with, filled from the keyring
     * and the user defaults (and moving an old New York Times cookie out of the defaults), or nothing for other
     * sources. The keyring is asked on a queue of its own, since it may wait for the user to unlock it; `handler`
     * runs on the main thread, at once for a source without a sign-in. Call on the main thread.
     */
    void prepareAuthentication(const std::shared_ptr<PuzzleDownloader> &downloader, AuthenticationHandler handler);
    void authenticationStatusDidChange(const std::shared_ptr<KTAuthentication> &authentication) override;
    /**
     * A download's sign-in was refused: the credentials given for it are offered once more, else the user is
     * asked (the web sign-in for the New York Times). Answers exactly once.
     */
    void authenticationCredentialNeeded(
        KTAuthenticationCredential::Kind kind, const std::shared_ptr<KTAuthenticationCredential> &existingCredential, ResponseHandler responseHandler) override;
    /**
     * Asks for the source's user name and password in the sign-in prompt (the presentation context's sheet, or
     * application-modal) and keeps what is entered in the keyring and the user defaults.
     */
    void presentPasswordPrompt(const std::shared_ptr<PuzzleSourceUI> &source, const QString &usernamePreset, const PromptCompletion &completion);
    /** The web sign-in; the cookie it captures is kept in the keyring and given as the password. */
    void presentNewYorkTimesSignIn(const std::shared_ptr<PuzzleSourceUI> &source, const PromptCompletion &completion);
    /** What shows the web sign-in (the application installs the sheet); without one it is cancelled at once. */
    static void setNewYorkTimesSignInPresenter(NewYorkTimesSignInPresenter presenter);
    /** The prompt on screen, if any. */
    const std::shared_ptr<KTAuthenticationPrompt> &activePasswordPrompt() const { return m_activePasswordPrompt; }
    /** @} */

private:
    using Downloader = std::shared_ptr<PuzzleDownloader>;
    struct Credentials
    {
        std::optional<QString> username;
        std::optional<QString> password;
    };
    /** What the user defaults and the keyring hold for a source's sign-in. */
    struct StoredSignIn
    {
        /** The New York Times' sign-in cookie, for its sources. */
        std::optional<QString> token;
        std::optional<QString> username;
        std::optional<QString> password;
    };

    explicit PuzzleAggregator(const QVariantList &propertyListConfiguration);
    /** Copies each installed-data source's puzzles into its library folder while that is empty. */
    void migrateLegacySourceFolders(const QUrl &userPuzzlesParentFolder);

    /** @name The download road (PuzzleAggregatorDownloads.cpp)
     * @{ */
    void startDownload(const Downloader &downloader);
    Downloader makeAttempt(const std::shared_ptr<PuzzleSourceUI> &source, qint64 index, const std::optional<KTCalendarDate> &date);
    /** Makes `downloader` active, gives it the credentials of `from` (when it had any) and starts it. */
    void activate(const Downloader &downloader, const PuzzleDownloader *from);
    void cleanUp(const PuzzleDownloader *downloader);
    void fileDownloadedPuzzle(const Downloader &downloader);
    void handleFailedDownload(const Downloader &downloader);
    void recordMissingPuzzleIfConfirmed(const PuzzleDownloader &downloader);
    bool noOlderPuzzlesAvailable(const PuzzleDownloader &downloader);
    bool retryAfterLostConnection(const Downloader &downloader);
    bool fallBackToOlderPuzzle(const Downloader &downloader);
    /**
     * The next attempt of `failed`'s chain at `target` (or `index`): the library's copy when filed, the end of the
     * chain when the day is known to be missing (unless that day is being retried), else a new download.
     */
    bool continueChain(const Downloader &failed, const std::shared_ptr<PuzzleSourceUI> &source, std::optional<KTCalendarDate> target, qint64 index,
        const std::optional<KTCalendarDate> &substituted, qint64 failures, bool retryingMissing);
    /** Reports that the source has no puzzle on `date` (a date known to be missing) and ends the chain. */
    void reportMissingDate(const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date);
    bool openArchivedPuzzle(
        const QUrl &url, const std::shared_ptr<PuzzleSourceUI> &source, const KTCalendarDate &date, const std::optional<KTCalendarDate> &substitutedDate);
    void announceFinished(const Downloader &downloader, const QUrl &url);
    void showNewestPuzzleUnavailableNotice(const PuzzleDownloader &downloader);
    void reportFailure(const Downloader &downloader, long code, bool releasingSource);
    void releaseSource(const PuzzleSource *source);
    /** The progress indicator full and stopped, drawn now. */
    void showProgressAtEnd();
    qint64 indexWalk(const PuzzleSource &source, qint64 from);
    bool holdsRejectedCredentials(const PuzzleDownloader *downloader) const;
    /** The authentication of `downloader`'s source made from what the keyring gave (PuzzleAggregatorCredentials.cpp). */
    std::shared_ptr<KTAuthentication> makeAuthentication(const std::shared_ptr<PuzzleDownloader> &downloader, const StoredSignIn &stored);
    /** A new attempt of a chain at `target` (or `index`) stays within five publication days of `substituted`. */
    bool withinBackLimit(
        const PuzzleSource &source, const std::optional<KTCalendarDate> &target, qint64 index, const std::optional<KTCalendarDate> &substituted);
    /** The archive's answers, with a failing query counting as "no". */
    std::optional<QUrl> archivedPuzzleURL(const PuzzleSource &source, const KTCalendarDate &date);
    bool isArchived(const PuzzleSource &source, const KTCalendarDate &date);
    bool isKnownMissing(const PuzzleSource &source, const KTCalendarDate &date);
    /** @} */

    PuzzleAggregatorDelegate *m_progressDelegate = nullptr;
    std::optional<KTPresentationContext> m_presentationContext;
    QPointer<QWidget> m_downloadPanel;
    QPointer<QLineEdit> m_sourceField;
    QPointer<QProgressBar> m_progressIndicator;
    std::shared_ptr<PuzzleArchive> m_puzzleArchive;
    /** Attempts whose state changes are handled, in the order they were made. */
    std::vector<Downloader> m_activePuzzleDownloaders;
    /** Keyed by attempts of m_activePuzzleDownloaders, removed with them. */
    std::map<const PuzzleDownloader *, Credentials> m_downloaderCredentials;
    std::vector<const PuzzleDownloader *> m_downloadersWithRejectedCredentials;
    std::vector<const PuzzleDownloader *> m_cancelledDownloaders;
    std::shared_ptr<KTAuthenticationPrompt> m_activePasswordPrompt;
    static inline NewYorkTimesSignInPresenter s_newYorkTimesSignInPresenter;
    static inline PuzzleArchiveFactory s_puzzleArchiveFactory;
    static inline QString s_installedDataFolder = QStringLiteral(":/VantrelUI/Puzzles");
    std::shared_ptr<platform::Timer> m_updateTimer;
    std::vector<std::shared_ptr<PuzzleSourceUI>> m_sourcesBeingDownloaded;
};
