#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <VantrelUI/Sources/PuzzleAggregatorDelegate.h>

#include <KTUIKit/Application/KTUserInterfaceApplicationDelegate.h>

#include <KTFoundation/Dates/KTCalendarDate.h>
#include <KTUIKit/Web/KTWebWindowController.h>
#include <Platform/UI/Responders/ActionResponder.h>

#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QProgressBar>

#include <memory>
#include <optional>

class PuzzleAggregator;
class PuzzleSourceUI;

/**
 * What opens a puzzle source's puzzle: the Sources menu's items, the welcome window's calendar and the puzzle
 * window's request for the next unfinished puzzle after a solve all end here.
 *
 * A request with a date, and a menu pick (for the source's newest publication day), opens the library's
 * puzzle of that day as a document when the library has it; otherwise one download starts through the
 * aggregator behind the download panel, which the aggregator's delegate calls close again. At most one source downloads at a time: a second
 * request meanwhile is refused with a log line. A suspended source shows its explanation in a web window and
 * opens nothing. A source that is not on the web never downloads: its library puzzle opens, or an alert says
 * that it holds the puzzles opened from files.
 *
 * Made once by the application when it has its aggregator; it is the aggregator's progress delegate and hands
 * it the download panel, its source field and its progress indicator. Main thread only.
 */
class VANTRELAPP_EXPORT PuzzleOpeningActions : public QObject, public platform::ActionResponder, public PuzzleAggregatorDelegate, public KTOpenURLEventHandler
{
    Q_OBJECT
public:
    /** The action of the download panel's button (the Sources menu's items send SourcesMenu::openNextPuzzleAction). */
    static inline const QString CancelDownloadAction = QStringLiteral("cancelDownload:");
    /** Logged when a download is asked for while another runs. */
    static inline const QString OneDownloadAtATimeMessage = QStringLiteral("Error: Can't download more than one puzzle at a time.");

    /** Becomes \a aggregator's progress delegate and gives it the download panel's parts. */
    explicit PuzzleOpeningActions(std::shared_ptr<PuzzleAggregator> aggregator, QObject *parent = nullptr);
    ~PuzzleOpeningActions() override;

    const std::shared_ptr<PuzzleAggregator> &puzzleAggregator() const { return m_aggregator; }
    /** The source whose download runs, or null. */
    const std::shared_ptr<PuzzleSourceUI> &sourceBeingDownloaded() const { return m_sourceBeingDownloaded; }

    /** @name The download panel (hidden while nothing downloads)
     * @{ */
    QDialog *downloadPanel() const { return m_downloadPanel; }
    QLineEdit *sourceField() const { return m_sourceField; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    /** @} */

    /** The web window of the last suspension explanation shown, while it exists. */
    KTWebWindowController *suspensionWindowController() const { return m_suspensionWindowController; }

    /** @name Opening
     * @{ */
    /**
     * "openNextPuzzle:": the newest puzzle of the source \a sender (a Sources menu item) stands for, from the
     * library when it holds it, else downloaded.
     */
    void openNextPuzzle(QObject *sender);
    /** Downloads the source's newest puzzle. */
    void openNextPuzzleForSource(const std::shared_ptr<PuzzleSourceUI> &source);
    void continueReopeningUnsolvedPuzzle(const std::shared_ptr<PuzzleSourceUI> &source);
    /**
     * The source's puzzle of \a date from the library when it is there, else a download of that date (no date:
     * of the newest puzzle). A suspended source shows its explanation instead.
     */
    void openPuzzleForSource(const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date);
    /**
     * The newest puzzle of the source that the library holds unfinished or not at all, opened as
     * openPuzzleForSource() does; without one, the newest puzzle is downloaded. An unknown source does nothing.
     */
    void openNextPuzzleForSourceWithUniqueIdentifier(const QString &identifier);
    /** "cancelDownload:": forgets the running download, cancels it and closes the panel; nothing when none runs. */
    void cancelDownload();
    /** @} */

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

    /**
     * The download ended with the puzzle filed at \a fileURL: the panel closes and the puzzle's window comes to
     * the front (a puzzle the library already held is opened here).
     */
    void puzzleAggregatorFinishedDownloading(PuzzleAggregator &aggregator, const std::shared_ptr<PuzzleDownloader> &downloader, const QUrl &fileURL) override;
    /** The download ended without a puzzle (the aggregator has told the user): the panel closes. */
    void puzzleAggregatorHadError(PuzzleAggregator &aggregator, const platform::Error &error) override;

    /**
     * A credential-reset link ("vantrel://reset-auth?source=…") runs its dialogue and is taken; any other URL is
     * left to the next handler. The application registers this object with the kit's delegate.
     */
    bool handleEventRequestToOpenURL(const QUrl &url) override;

    /** The running download ended, however (finished, failed or cancelled). */
    Q_SIGNAL void downloadEnded();

private:
    void buildDownloadPanel();
    void showSuspensionExplanation(const PuzzleSourceUI &source);
    void endDownload();
    /** Centres the download panel over the active window, kept on that window's screen; else on the screen. */
    void placeDownloadPanel();
    /**
     * A source that is not on the web: the library's puzzle of \a date (or its newest one) opens, else an
     * informational alert says where such puzzles come from.
     */
    void openFromLibraryOnly(const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date);
    /** Opens the library's file in a puzzle window, or brings its open window to the front. */
    void openFiledPuzzle(const QUrl &url);

    std::shared_ptr<PuzzleAggregator> m_aggregator;
    std::shared_ptr<PuzzleSourceUI> m_sourceBeingDownloaded;
    QPointer<QDialog> m_downloadPanel;
    QPointer<QLineEdit> m_sourceField;
    QPointer<QProgressBar> m_progressIndicator;
    QPointer<KTWebWindowController> m_suspensionWindowController;
};
