#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>

#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Documents/DocumentType.h>

#include <QList>

#include <functional>
#include <memory>

class CrosswordPuzzle;
class PuzzleClue;
class PuzzleCompletionWindow;
class PuzzleReplayWindow;
class PuzzleDocumentPrivate;
class PuzzleNotesController;
class PuzzleWindowController;
// Printing (see the block at the end of the class).
class MacPageSetupView;
class MacPrintingView;
class PageLayoutOwner;
class PuzzleDocumentPrinting;
class PuzzlePageLayoutPanel;
class PuzzlePrintOperation;
struct PuzzlePrintConfig;

/**
 * The document of one puzzle file: the puzzle read from it (`puzzleModelObject()`), saved back in place in the
 * file's own format (native document or Across Lite) as the platform's autosave writes it.
 *
 * Files of a foreign format (NYT JSON, Uclick XML) are never edited in place: the document reads them, becomes
 * untitled with the Across Lite type, counts as edited and files the bytes into the library under the
 * "Imported Puzzles" source (once: a puzzle whose content hash the library already holds a file for is not
 * filed again); the puzzle then knows its library copy through `localPuzzleURL()`, where its progress is kept.
 *
 * Every solving step applied to the puzzle and every status change marks the document edited; reading asks
 * the library (when there is one) to reconcile the puzzle with its stored solving history.
 *
 * Main thread only, like every document.
 */
class VANTRELUI_EXPORT PuzzleDocument : public platform::Document
{
    Q_OBJECT
public:
    /**
     * Loads the images of a puzzle's overlays: given a fresh puzzle carrying the URL map and the data map, fills
     * its data map and then calls `done` on the main thread (or never, when it gives up). The application
     * installs the downloader's; until then nothing is loaded and the entries stay out.
     */
    using OverlayImageLoader = std::function<void(std::shared_ptr<CrosswordPuzzle> carrier, std::function<void()> done)>;

    explicit PuzzleDocument(QObject *parent = nullptr);
    ~PuzzleDocument() override;

    /** The document types of the readable puzzle formats (native and Across Lite written, the others read). */
    static QList<platform::DocumentType> documentTypes();
    /** Installs the overlay image loader (empty: the one that loads nothing). */
    static void setOverlayImageLoader(OverlayImageLoader loader);

    /** @name The puzzle
     * @{ */
    std::shared_ptr<CrosswordPuzzle> puzzleModelObject() const;
    /**
     * Adopts `puzzle` (which may be null): the old puzzle's observation and delegate end; the new one is
     * observed, gets the document as step delegate and scripting container, is reconciled with the library,
     * the window titles follow and, when the document has windows, it is reported open.
     */
    void setPuzzleModelObject(std::shared_ptr<CrosswordPuzzle> puzzle);
    /** A new puzzle from bytes of the type identifier. \throws PuzzleDocumentError (unrecognized format) on any failure. */
    static std::shared_ptr<CrosswordPuzzle> loadPuzzleModel(const QByteArray &data, const QString &utiType);
    /** The puzzle's clues, empty without a puzzle. */
    QList<std::shared_ptr<PuzzleClue>> allClues() const;
    bool isPrintingAsDiagramless() const;
    void setIsPrintingAsDiagramless(bool diagramless);
    /** @} */

    /** @name Reading and writing
     * @{ */
    void read(const QByteArray &data, const QString &typeName) override;
    QByteArray data(const QString &typeName) override;
    /**
     * True, except for an Across Lite file read with losses (cut short, lying lengths, sections the reader
     * drops): writing the puzzle back would replace the file's bytes for good, so its changes are autosaved
     * beside it and the file is written only when the user saves it.
     */
    bool autosavesInPlace() const override;
    /** What reading the document's Across Lite file left out or mended (see acrossLiteReadingLosses()); empty for others. */
    const QStringList &readingLosses() const;
    /** The puzzle's title without surrounding straight quotes; the platform's name when that leaves nothing. */
    QString displayName() const override;
    std::optional<platform::Error> revertToContentsOfURL(const QUrl &url, const QString &typeName) override;
    /**
     * Reads the file again as every document does, and the library's history of the puzzle becomes the file's:
     * the steps made since the save are discarded there too, so neither the window nor the next opening shows them.
     */
    void revertDocumentToSaved() override;
    /** A library puzzle is duplicated as if untitled, so the copy is not tied to the library folder. */
    platform::Document *duplicate(platform::Error *error = nullptr) override;
    /**
     * Asks for a file through a save panel offering only the Across Lite type and writes the puzzle there as
     * Across Lite, atomically; the document's file, type and edited state stay as they were. A failure is
     * shown as "Export Failed" with the system's description.
     */
    void exportAsAcrossLite();
    /** @} */

    /** @name The puzzle window and its companions
     * @{ */
    /** Restorable-state keys: the grid's selected square (column, row) and whether it types down. */
    static inline const QString PuzzlePointStateKey = QStringLiteral("com.fenwary.vantrel.puzzlepoint");
    static inline const QString IsDownStateKey = QStringLiteral("com.fenwary.vantrel.isdown");
    /**
     * The user-information key of "RemoteStepsReceivedNotification" holding the puzzle file's URL (a QUrl): the
     * notification centre compares senders by address only, so the URL travels beside the steps.
     */
    static inline const QString RemoteStepsFileURLKey = QStringLiteral("object");

    /** Makes the puzzle window's controller and reports the puzzle open to cloud sync. */
    void makeWindowControllers() override;
    void showWindows() override;
    /** Opens the notes popover once the window is on screen, when the puzzle has notes and the preference says so. */
    void didShowWindows();
    /** The controller of the puzzle window, or null before makeWindowControllers(). */
    PuzzleWindowController *mainWindowController() const;
    void encodeRestorableState(QVariantMap &state) const override;
    void restoreState(const QVariantMap &state) override;

    /** The completion window shown for this document's solve (kept; the completion road reuses it). */
    PuzzleCompletionWindow *completionWindowController() const;
    void setCompletionWindowController(std::unique_ptr<PuzzleCompletionWindow> controller);
    PuzzleReplayWindow *replayWindowController() const;
    /** The notes popover's controller, made on first use. */
    PuzzleNotesController *puzzleNotesController();
    bool puzzleNotesControllerIsLoaded() const;

    /** Clears the puzzle (one reset step: a new session begins) and resets the window's timer. */
    void clearPuzzleWithoutConfirmation();
    /** Whether the solving history holds anything but timer steps (what a replay would show). */
    static bool hasReplayableSteps(const CrosswordPuzzle &puzzle);
    /** @} */

    /**
     * Whether the solver has changed the puzzle since the document opened: typed, checked, revealed, cleared or
     * reset the timer. The timer starting and stopping as the window gains and loses the keyboard is no such
     * change: a puzzle merely opened is never marked edited, so its file stays as it was. Once the solver has
     * changed it, the time the timer counted is kept too (the window marks the document when the timer stops).
     */
    bool isChangedBySolver() const;
    /** Pauses the windows' timers, so the time they counted is in the puzzle when it is saved for the next launch. */
    void applicationWillTerminate() override;
    /**
     * Pauses the windows' timers (their time is saved with the rest), then asks as every document does; except
     * for an imported puzzle whose library copy exists, which holds it: that closes without a question.
     */
    bool canClose() override;
    void close() override;
    /**
     * As every document does, except that an imported puzzle held by its library copy never shows the edited
     * mark: it has no file of its own to save, and closing it asks nothing.
     */
    void synchronizeWindowTitles() override;

Q_SIGNALS:
    void puzzleModelObjectChanged();

private:
    /** An imported puzzle (untitled) whose library copy exists: that copy keeps every step. */
    bool isHeldByLibraryCopy() const;
    void installWindowActions();
    /** A step the puzzle applied, told on the main thread: edit marks and the timer's restart on typing. */
    void puzzleDidApplyStep(bool changesPuzzle, bool typesEntry);
    void pauseWindowTimers();
    friend class PuzzleDocumentPrivate;
    friend class PuzzleStepForwarder;
    std::unique_ptr<PuzzleDocumentPrivate> const d;

    // ---- Printing and page setup (PuzzleDocumentPrinting.cpp) ----
public:
    /** The user defaults key the print options are kept under (the options view's configurationDictionary()). */
    static inline const QString DefaultPrintingOptionsKey = QStringLiteral("DefaultVantrelPrintingOptionsV2");

    /**
     * Prints the puzzle (the settings passed in are not applied). With the print panel: a live preview beside
     * the print options, window-modal on the document's window when it has one, then the system's print dialog;
     * without: straight to the printer. Each option change rebuilds the print configuration of every printing
     * view still alive and refreshes the preview. When the run ends (cancelled too) the options are stored under
     * DefaultPrintingOptionsKey, `didPrint` hears whether the pages were printed and the run's printing view is
     * dropped. Without a puzzle nothing is printed and `didPrint` hears false.
     */
    void print(const QVariantMap &printSettings, bool showPrintPanel, std::function<void(bool success)> didPrint) override;
    /** Stores the page layout; then, when the options view exists, the options under DefaultPrintingOptionsKey. */
    void setPrintInfo(const QPageLayout &layout) override;
    /**
     * The print options view, the same one for every panel of the document: made on first use (with the stored
     * options applied when the defaults hold a dictionary under DefaultPrintingOptionsKey), and told on each
     * request whether the puzzle is scrambled (its solution option is then off).
     */
    MacPageSetupView *pageSetupView();
    /** The owner of the options view; null before the first pageSetupView(). */
    PageLayoutOwner *pageLayoutOwner() const;
    /** The print configuration of the options as they are now and of printInfo(). */
    PuzzlePrintConfig printConfiguration();
    /** The printing views of the print runs in progress. */
    QList<MacPrintingView *> printViews() const;
    /** The print runs in progress (their panels are up). */
    QList<PuzzlePrintOperation *> printOperations() const;
    /** Adds the options page to \a panel; true. */
    bool preparePageLayout(PuzzlePageLayoutPanel &panel);
    /**
     * Page Setup: the page layout panel with the options beside the paper settings, modal. Accepting it stores
     * the paper settings as printInfo() and the options; cancelling stores nothing. True when accepted.
     */
    bool runPageLayout();

private:
    void printOperationDidRun(PuzzlePrintOperation &operation, bool success);
    void refreshPrintConfigurations();
    PuzzleDocumentPrinting *printingState();
    QWidget *printingWindow() const;

    /** Printing state, a child object of the document made on first use. */
    PuzzleDocumentPrinting *m_printing = nullptr;
    // ---- end of printing and page setup ----
};
