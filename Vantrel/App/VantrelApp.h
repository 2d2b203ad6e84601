#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include "LaunchRequest.h"

#include <KTUIKit/Application/KTApplication.h>

#include <QIcon>
#include <QPointer>
#include <QProgressBar>
#include <QVariantList>

#include <functional>
#include <memory>

class QDialog;

class AppDelegate;
class PuzzleAggregator;
class PuzzleArchive;
class PuzzleDocumentController;
class PuzzleOpeningActions;

class SingleInstance;

/**
 * Vantrel's application object. Made first in the process; it makes the document controller before anything
 * else can ask for one and registers the preference defaults. launch() then runs the rest of the start-up in
 * a fixed order: the library start-up, will-finish-launching, plug-ins, window restoration (only while the
 * "load last saved" preference is on), the launch's files and addresses, did-finish-launching and, with
 * nothing open, the no-documents choice. Main thread only.
 */
class VANTRELAPP_EXPORT VantrelApp : public KTApplication
{
    Q_OBJECT
public:
    /** Told the name of each start-up step as it begins (tests record the order; set before the object). */
    using LaunchStepObserver = std::function<void(const QString &step)>;
    static void setLaunchStepObserver(LaunchStepObserver observer);

    VantrelApp(int &argc, char **argv);
    ~VantrelApp() override;

    static VantrelApp *shared();

    bool supportsFullScreenMode() const override { return true; }
    PuzzleDocumentController *documentController() const { return m_documentController; }
    /** The library: the aggregator's archive; null before startLibrary(). */
    std::shared_ptr<PuzzleArchive> puzzleArchive() const { return m_archive; }
    /** The one source aggregator, made by startLibrary(); null before. */
    const std::shared_ptr<PuzzleAggregator> &puzzleAggregator() const { return m_aggregator; }
    /** What opens sources' puzzles (the Sources menu's target, the aggregator's delegate); null before startLibrary(). */
    PuzzleOpeningActions *puzzleOpeningActions() const { return m_puzzleOpeningActions; }
    SingleInstance &singleInstance() const { return *m_singleInstance; }

    /**
     * The saved source list: "PuzzleSources" when the user's own defaults hold it (empty when it is no list),
     * else "SourceArray" of an earlier version when that is a list, else "PuzzleSources" as registered.
     */
    static QVariantList savedPuzzleSourceList();
    /**
     * The library: the source aggregator is made from the saved source list with the archive of the default
     * library folder, which becomes the shared archive and has its database activated; the factory sources are
     * then registered as the "PuzzleSources" default. While a one-time migration runs, the "Updating Puzzle
     * Library" alert shows and its bar advances with each progress report (paint events are let through; user
     * input is not). A check of the database that activation left for later starts a few seconds afterwards; damage
     * it finds rebuilds the database under the same alert and is told once.
     */
    void startLibrary();
    /** Whether the library still had its one-time migration to run when this launch began (taken before activation). */
    bool launchBeganWithMigrationPending() const { return m_launchBeganWithMigrationPending; }
    /** The program's icon: the windows' and the about box's. */
    static QIcon applicationIcon();
    /** The progress bar of the migration alert while it shows (tests watch it). */
    QProgressBar *migrationProgressBar() const { return m_migrationBar; }

    /** Runs the start-up after the application object and the delegate exist; see the class comment. */
    void launch(const LaunchRequest &request);
    void finishLaunching() override;
    /** Opens the request's files as documents and hands its addresses to the URL handler. */
    void openRequest(const LaunchRequest &request);
    /**
     * What a second launch handed over: its files and addresses as openRequest() opens them (nothing: a new
     * untitled document when no window shows), then the windows raised.
     */
    void openForwardedRequest(const LaunchRequest &forwarded);
    /** Whether any document or other window of the application is shown. */
    static bool hasVisibleWindow();

private:
    /** How long after the launch the database's deferred check starts, in seconds. */
    static constexpr double databaseCheckDelay = 5.0;
    /** Shows the "Updating Puzzle Library" alert with `text` and a progress bar (migrationProgressBar()). */
    QDialog *showLibraryUpdateAlert(const QString &text);
    /** Advances the alert's bar and lets paint events through (user input stays queued). */
    std::function<void(qint64 done, qint64 total)> libraryUpdateProgress() const;
    /** Schedules the check of the database that activation left for later, once the launch is over. */
    void checkLibraryDatabaseLater();

    PuzzleDocumentController *m_documentController = nullptr;
    std::shared_ptr<PuzzleArchive> m_archive;
    std::shared_ptr<PuzzleAggregator> m_aggregator;
    PuzzleOpeningActions *m_puzzleOpeningActions = nullptr;
    std::unique_ptr<SingleInstance> m_singleInstance;
    QPointer<QProgressBar> m_migrationBar;
    LaunchRequest m_launchRequest;
    bool m_launchBeganWithMigrationPending = false;
};

/** Reports a start-up step to the observer (no-op without one). */
VANTRELAPP_EXPORT void vantrelLaunchStep(const QString &step);
