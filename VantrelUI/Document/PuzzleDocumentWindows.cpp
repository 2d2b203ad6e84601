// The puzzle document's side of its window: making and showing it, the restorable selection, the menu
// actions with their validation, remote steps from cloud sync, and the companions' lifetimes.

#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Document/PuzzleDocument_p.h>

#include <VantrelUI/Logging.h>
#include <VantrelUI/Notes/PuzzleNotesController.h>
#include <VantrelUI/Timer/PuzzleTimer.h>
#include <VantrelUI/Timer/TimerViewController.h>
#include <VantrelUI/VantrelUIBundle.h>
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/RemoteSolvingStep.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <Gridscape/Grid/PuzzleGridController.h>
#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/View/PuzzleView.h>

#include <KTUIKit/Alerts/KTDefaultAlerts.h>

#include <KTFoundation/Types/KTFileTypeUtilities.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Documents/DocumentController.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{

// The restorable-state key of an imported puzzle's library copy, where its progress is kept.
const QString LibraryCopyStateKey = u"com.fenwary.vantrel.librarycopy"_s;

/** The library copy named by a restorable state: an existing file inside the puzzle library, or nothing. */
std::optional<QUrl> libraryCopyOfState(const QVariantMap &state)
{
    const QUrl url(state.value(LibraryCopyStateKey).toString());
    // A state without the key gives an empty URL, which is not a local file, so it ends here too.
    if (!url.isLocalFile())
        return std::nullopt;
    // Canonical paths have links and ".." resolved, so the comparison below is between real
    // locations. The result is empty when the file or folder does not exist.
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    const QString library = QFileInfo(PuzzleLibraryLayout::defaultLibraryFolder().toLocalFile()).canonicalFilePath();
    // The added slash keeps out a sibling folder whose name merely begins the same: "/a/Puzzles
    // Old/x" starts with "/a/Puzzles" but not with "/a/Puzzles/". The last test turns away folders
    // inside the library.
    if (file.isEmpty() || library.isEmpty() || !file.startsWith(library + u'/') || !QFileInfo(file).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(file);
}

// The window's content below its menu bar, if the window has one: the notes popover hangs from its top centre.
QWidget *notesAnchor(PuzzleWindowController *controller)
{
    QWidget *content = controller->windowContentBox();
    return content ? content : controller->window();
}

// The top centre of a view: where the notes popover hangs from.
QRect topCentreOf(const QWidget *content)
{
    const QRect bounds = content->rect();
    // A rectangle one pixel in size serves as the anchor point: in a view 800 wide it lies at x
    // 400 on the top edge.
    return QRect(bounds.x() + int(bounds.width() * 0.5), bounds.y(), 1, 1);
}

} // namespace

// Returns the first controller that is a puzzle window, passing over any other kind. It is null
// before makeWindowControllers() has run, so callers have to check it.
PuzzleWindowController *PuzzleDocument::mainWindowController() const
{
    for (platform::WindowController *controller : windowControllers())
        if (auto *puzzleWindow = qobject_cast<PuzzleWindowController *>(controller))
            return puzzleWindow;
    return nullptr;
}

void PuzzleDocument::makeWindowControllers()
{
    auto *controller = new PuzzleWindowController(this);
    addWindowController(controller);
    (void)controller->window(); // the layout is loaded now, as the document's window is expected to exist
    // Reported after the controller is added and its window loaded, so whatever answers the report
    // can already find that window through mainWindowController().
    d->reportOpenPuzzle(d->puzzle);
}

void PuzzleDocument::showWindows()
{
    platform::Document::showWindows();
    didShowWindows();
}

// Brings up the notes by themselves when the puzzle has some and the preference asks for it. The
// work is queued on the main queue, so the document and its window are looked up again when it
// runs and not captured as they are now.
void PuzzleDocument::didShowWindows()
{
    if (!d->puzzle || d->puzzle->puzzleNotes().isEmpty() || !VantrelPreferences::sharedInstance().autoShowPuzzleNotes())
        return;
    // After the window is on screen.
    platform::MainQueue::async([document = QPointer<PuzzleDocument>(this)] {
        // The document may have been closed between queuing and running.
        if (!document)
            return;
        PuzzleWindowController *controller = document->mainWindowController();
        QWidget *window = controller && controller->isWindowLoaded() ? controller->window() : nullptr;
        if (!window) {
            QApplication::beep();
            return;
        }
        QWidget *anchor = notesAnchor(controller);
        document->puzzleNotesController()->showNotes(topCentreOf(anchor), anchor, platform::PopoverEdge::Below);
    });
}

void PuzzleDocument::encodeRestorableState(QVariantMap &state) const
{
    platform::Document::encodeRestorableState(state);
    PuzzleWindowController *controller = mainWindowController();
    PuzzleView *grid = controller ? controller->puzzleView() : nullptr;
    if (grid) {
        const GridPosition square = grid->selectedSquare();
        // Column first, then row, which is the order restoreState() reads. Column 3, row 5 is
        // stored as 3.0 and 5.0. Without a grid the key is left out and restoring falls back to
        // the first square.
        state.insert(PuzzlePointStateKey, QVariantList {double(square.column), double(square.row)});
    }
    state.insert(IsDownStateKey, grid && grid->puzzleFocusDirection() == PuzzleFocusDirection::down);
    // An imported puzzle is untitled and autosaves as Across Lite, which drops what its content hash covers
    // beyond that format: restored from the autosave it would be another puzzle to the library, without its
    // solving history. Its library copy is named so restoration reads the puzzle from there.
    if (!fileURL() && d->puzzle && d->puzzle->localPuzzleURL())
        state.insert(LibraryCopyStateKey, d->puzzle->localPuzzleURL()->toString());
}

// Restores in three stages whose order matters. The puzzle is settled first, from the library copy
// for a document without a file; then any postponed reconciliation runs on it; last come the
// selected square and direction, which have to refer to the puzzle the grid finally shows.
void PuzzleDocument::restoreState(const QVariantMap &state)
{
    platform::Document::restoreState(state);
    // Reading the flag also clears it, so the postponed work is done at most once, even if
    // restoring runs again.
    const bool reconciliationDeferred = std::exchange(d->reconciliationDeferred, false);
    bool tookLibraryCopy = false;
    if (!fileURL())
        if (const std::optional<QUrl> copy = libraryCopyOfState(state)) {
            // A copy that cannot be read is only logged. The document keeps the puzzle it already
            // has, and the postponed reconciliation below still applies to that one.
            try {
                // The library copy is rewritten after each step and reconciled with the stored history.
                setPuzzleModelObject(CrosswordPuzzle::fromLocalURL(*copy));
                tookLibraryCopy = true;
            } catch (const std::exception &error) {
                qCWarning(lcVantrelUI).noquote() << u"Could not read the library copy "_s + copy->toLocalFile() + u": "_s + QString::fromUtf8(error.what());
            }
        }
    // Skipped when the library copy was taken, because the postponed work was meant for the puzzle
    // that copy has replaced.
    if (reconciliationDeferred && !tookLibraryCopy && d->puzzle)
        d->reconcileWithLibrary(*d->puzzle);
    PuzzleWindowController *controller = mainWindowController();
    PuzzleView *grid = controller ? controller->puzzleView() : nullptr;
    // A missing point reads as the first square; one that is no whole number in range restores nothing.
    const QVariantList point = state.contains(PuzzlePointStateKey) ? state.value(PuzzlePointStateKey).toList() : QVariantList {0.0, 0.0};
    // Anything but exactly two values is refused, and the loop stops at the first bad one.
    bool valid = point.size() == 2;
    double coordinates[2] = {0, 0};
    for (int i = 0; valid && i < 2; ++i) {
        bool ok = false;
        coordinates[i] = point[i].toDouble(&ok);
        // The finite test catches NaN and infinity, and the limit of 2147483647 either way keeps
        // the conversion to an integer below well defined.
        valid = ok && std::isfinite(coordinates[i]) && std::abs(coordinates[i]) <= double(std::numeric_limits<int>::max());
    }
    // The puzzle restored above stays in place; only the selection and the window adjustments are
    // passed over.
    if (!valid || !grid)
        return;
    // Truncation drops a fraction toward zero, so 3.7 selects column 3.
    grid->setSelectedSquare(GridPosition {qint64(std::trunc(coordinates[0])), qint64(std::trunc(coordinates[1]))});
    grid->setPuzzleFocusDirection(state.value(IsDownStateKey).toBool() ? PuzzleFocusDirection::down : PuzzleFocusDirection::across);

    // A restored window snaps to whole cells and shows the clue of the restored square.
    if (controller->isWindowLoaded()) {
        controller->constrainWindowFrame();
        controller->makePuzzleViewFirstResponder();
        // The square is read back from the grid and not taken from the state, so the clue matches
        // what the grid has selected now.
        controller->squareSelected(grid->selectedSquare());
    }
}

PuzzleCompletionWindow *PuzzleDocument::completionWindowController() const
{
    return d->completionWindowController.get();
}

// Takes ownership. A controller set earlier is destroyed by the assignment, and an empty pointer
// simply drops it.
void PuzzleDocument::setCompletionWindowController(std::unique_ptr<PuzzleCompletionWindow> controller)
{
    d->completionWindowController = std::move(controller);
}

PuzzleReplayWindow *PuzzleDocument::replayWindowController() const
{
    return d->replayWindowController.get();
}

// Makes the controller on first use and returns the same one afterwards. The notes and title are
// handed over at that first call. Code that only wants to know whether it exists should ask
// puzzleNotesControllerIsLoaded(), which does not create it.
PuzzleNotesController *PuzzleDocument::puzzleNotesController()
{
    if (!d->puzzleNotesController) {
        d->puzzleNotesController = std::make_unique<PuzzleNotesController>(d->puzzle ? d->puzzle->puzzleNotes() : QString());
        d->puzzleNotesController->setPuzzleTitle(d->puzzle ? d->puzzle->title() : QString());
    }
    return d->puzzleNotesController.get();
}

bool PuzzleDocument::puzzleNotesControllerIsLoaded() const
{
    return d->puzzleNotesController != nullptr;
}

// Tells whether the history holds anything a replay could show, stopping at the first such action.
// A session with nothing but a timer start and stop gives false; one letter entered gives true.
bool PuzzleDocument::hasReplayableSteps(const CrosswordPuzzle &puzzle)
{
    using Kind = SolvingStep::Action::Kind;
    for (const TimedSolvingSession &session : puzzle.solvingHistory().sessions())
        for (const TimedSolvingStep &timed : session.timedSolvingSteps())
            for (const SolvingStep::Action &action : timed.step.actions())
                switch (action.kind()) {
                case Kind::change:
                case Kind::check:
                case Kind::reveal:
                case Kind::foundEntry:
                case Kind::reset:
                    return true;
                // Listed by name with no default label, so a compiler can warn when a new kind is
                // added and not placed in either group. Until it is placed, it counts as not
                // replayable.
                case Kind::unknown:
                case Kind::stopTimer:
                case Kind::startTimer:
                case Kind::resetTimer:
                    break;
                }
    return false;
}

// Clears at once, without asking; the clearPuzzle: action does the asking when there is a window
// to ask in. The clearing goes through a reset step, as other solving does, and the window's timer
// is then reset to match. Without a window there is no timer to reset.
void PuzzleDocument::clearPuzzleWithoutConfirmation()
{
    if (!d->puzzle)
        return;
    d->puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::reset()));
    if (PuzzleWindowController *controller = mainWindowController())
        controller->resetPuzzleTimer();
}

// Registers each menu action with a handler and a validator that says whether it is available now.
// Validators read the current state on every call, so nothing has to be registered again when the
// puzzle changes. Most look at the puzzle alone, which is why handlers that need a window check
// for one themselves.
void PuzzleDocument::installWindowActions()
{
    const auto hasPuzzle = [this](const platform::UserInterfaceItem &) { return d->puzzle != nullptr; };
    setActionHandler(
        u"showNote:"_s,
        [this](QObject *) {
            PuzzleWindowController *controller = mainWindowController();
            QWidget *window = controller && controller->isWindowLoaded() ? controller->window() : nullptr;
            if (!window) {
                QApplication::beep();
                return;
            }
            PuzzleNotesController *notes = puzzleNotesController();
            QWidget *anchor = notesAnchor(controller);
            notes->showNotes(topCentreOf(anchor), anchor, platform::PopoverEdge::Below);
            notes->switchToNoteTab();
        },
        [this](const platform::UserInterfaceItem &) { return d->puzzle && !d->puzzle->puzzleNotes().isEmpty(); });
    setActionHandler(
        u"showCompletionPanel:"_s,
        [this](QObject *) {
            if (PuzzleWindowController *controller = mainWindowController(); controller && d->puzzle)
                controller->showCompletionPanel(d->puzzle, false);
        },
        [this](const platform::UserInterfaceItem &) { return d->puzzle && d->puzzle->isCompleteAndCorrect(); });
    setActionHandler(
        u"replaySolving:"_s, [this](QObject *) { d->showReplayWindow(); },
        [this](const platform::UserInterfaceItem &) { return d->puzzle && hasReplayableSteps(*d->puzzle); });
    setActionHandler(
        u"clearPuzzle:"_s,
        [this](QObject *) {
            PuzzleWindowController *controller = mainWindowController();
            QWidget *window = controller && controller->isWindowLoaded() ? controller->window() : nullptr;
            // A sheet needs a visible window to attach to. Without one nobody can be asked, so the
            // puzzle is cleared straight away.
            if (!window || !window->isVisible()) {
                clearPuzzleWithoutConfirmation();
                return;
            }
            // The answer comes through a callback, by which time the document may be gone, so it
            // is held by a guarded pointer and not by this.
            ktRunContinueOrCancelAlert(VantrelUILocalizedString(u"Start Puzzle Over"_s),
                VantrelUILocalizedString(
                    u"Are you sure you want to start this puzzle over? All of the answers you have entered so far will be discarded. This cannot be undone."_s),
                std::nullopt, std::nullopt, window, [document = QPointer<PuzzleDocument>(this)](bool proceed) {
                    if (proceed && document)
                        document->clearPuzzleWithoutConfirmation();
                });
        },
        hasPuzzle);
    setActionHandler(
        u"showOneAcrossLookupWindow:"_s,
        [this](QObject *) {
            PuzzleWindowController *controller = mainWindowController();
            PuzzleView *grid = controller ? controller->puzzleView() : nullptr;
            QString clue;
            QString pattern;
            if (grid) {
                if (const auto active = grid->controller().activeClue())
                    clue = active->text();
                // Blanks in the entered answer become question marks for the lookup: "C T" is
                // searched as "C?T".
                if (const auto word = grid->activeWord(); word && d->puzzle)
                    pattern = d->puzzle->userEnteredAnswer(*word).replace(u' ', u'?');
            }
            // Made on first use and kept, so each later lookup fills the same controller with the
            // new clue and pattern before its sheet opens.
            if (!d->oneAcrossLookupController)
                d->oneAcrossLookupController = new OneAcrossLookupWindowController(this);
            QWidget *window = controller && controller->isWindowLoaded() ? controller->window() : nullptr;
            if (!window)
                return;
            d->oneAcrossLookupController->populate(clue, pattern);
            d->oneAcrossLookupController->beginSheetModalForWindow(window);
        },
        // Without the service's address there is nowhere to look.
        [](const platform::UserInterfaceItem &) { return OneAcrossLookupWindowController::isAvailable(); });
    setActionHandler(
        u"runPageLayout:"_s, [this](QObject *) { (void)runPageLayout(); }, hasPuzzle);
    // Makes a validator for one zoom step. The step given here has to match the one its handler
    // passes to zoomBy(), or the menu item would be enabled for the wrong direction.
    const auto zoomValidator = [this](int step) {
        return [this, step](const platform::UserInterfaceItem &) {
            PuzzleWindowController *controller = mainWindowController();
            return controller && controller->isWindowLoaded() && controller->canZoomBy(step);
        };
    };
    setActionHandler(
        u"zoomIn:"_s,
        [this](QObject *) {
            if (PuzzleWindowController *controller = mainWindowController())
                controller->zoomBy(+1);
        },
        zoomValidator(+1));
    setActionHandler(
        u"zoomOut:"_s,
        [this](QObject *) {
            if (PuzzleWindowController *controller = mainWindowController())
                controller->zoomBy(-1);
        },
        zoomValidator(-1));
}

// Shows the replay window, making it first if there is none. A missing factory, a factory that
// returns nothing and one that throws all end in the same handler with a beep and a logged
// warning. The member stays empty in those cases, so the next request tries again.
void PuzzleDocumentPrivate::showReplayWindow()
{
    if (!puzzle) {
        QApplication::beep();
        return;
    }
    if (!replayWindowController) {
        try {
            const auto &factory = PuzzleWindowServices::replayWindowFactory();
            if (!factory)
                throw std::runtime_error("no replay window is available");
            replayWindowController = factory(puzzle);
            if (!replayWindowController)
                throw std::runtime_error("the replay window could not be made");
        } catch (const std::exception &error) {
            QApplication::beep();
            qCWarning(lcVantrelUI).noquote() << u"Failed to create replay window: "_s + QString::fromUtf8(error.what());
            return;
        }
    }
    replayWindowController->showWindow();
}

// Closes the windows that depend on the current puzzle object. Each controller is moved into a
// local first, so the member is already empty while close() runs, and the controller is destroyed
// at the end of its block.
void PuzzleDocumentPrivate::releasePuzzleCompanions()
{
    bool replayWasShown = false;
    if (auto replay = std::move(replayWindowController)) {
        // Has to be asked before close(), after which the window no longer counts as shown.
        replayWasShown = replay->isWindowVisible();
        replay->close();
    }
    if (auto completion = std::move(completionWindowController)) {
        // Its handler would close this document, which is only reading its puzzle again.
        completion->setWindowWillCloseHandler({});
        completion->close();
    }
    // A replay on screen goes on showing the puzzle as it is now.
    if (replayWasShown && puzzle)
        showReplayWindow();
}

// Offers steps solved elsewhere to this document. It takes them if it has the named file open or
// shows the same puzzle, and answers through flags shared with the sender: one says the file is
// open here, the other that the steps were applied. After applying them it marks the document
// changed, repaints the grid and brings the timers into line.
void PuzzleDocumentPrivate::handleRemoteSteps(const platform::Notification &notification)
{
    platform::checkMainThread("PuzzleDocument::handleRemoteSteps");
    const QVariant urlValue = notification.userInfo.value(PuzzleDocument::RemoteStepsFileURLKey);
    const QVariant hashValue = notification.userInfo.value(PuzzleNotificationKey::contentHash());
    const QVariant stepsValue = notification.userInfo.value(PuzzleNotificationKey::steps());
    const QVariant flagValue = notification.userInfo.value(PuzzleNotificationKey::handled());
    const QVariant fileIsOpenValue = notification.userInfo.value(PuzzleNotificationKey::fileIsOpen());
    // Without the flag there is no way to report that the steps were taken, and a list of another
    // type cannot be replayed, so the notification is ignored.
    if (!flagValue.canConvert<std::shared_ptr<RemoteReplayFlag>>() || stepsValue.metaType() != QMetaType::fromType<QList<RemoteSolvingStep>>())
        return;
    const auto flag = flagValue.value<std::shared_ptr<RemoteReplayFlag>>();
    const std::optional<QUrl> &fileURL = q->fileURL();
    // A document without a file (an imported puzzle) never takes remote steps: sync writes them into its library copy.
    if (!flag || !fileURL)
        return;
    // The file itself, however either path is spelled (a restored window's path may go through a link, or be
    // written otherwise than the library's): what sync would write is this window's to save.
    const QUrl url = urlValue.canConvert<QUrl>() ? urlValue.toUrl() : QUrl();
    // The standardized paths are compared first; the file's identity is consulted only when they
    // differ. A missing or non-local URL never matches.
    const bool holdsFile = url.isLocalFile()
        && (platform::DocumentController::standardizedPath(*fileURL) == platform::DocumentController::standardizedPath(url)
            || hasMatchingFileResourceIdentifier(*fileURL, url));
    // Set before the puzzle is checked, so the sender learns that the file is open here even when
    // the steps are then not taken.
    if (holdsFile && fileIsOpenValue.canConvert<std::shared_ptr<RemoteReplayFlag>>())
        if (const auto fileIsOpen = fileIsOpenValue.value<std::shared_ptr<RemoteReplayFlag>>())
            fileIsOpen->setValue(true);
    // The same puzzle from any file takes them too: a window opened from outside the library shows the steps that
    // other computers solve in it, and those its own opening fetched.
    const bool samePuzzle = puzzle && hashValue.metaType() == QMetaType::fromType<QString>() && !hashValue.toString().isEmpty() && reportedOpenPuzzle
        && reportedOpenPuzzle->first == puzzle && reportedOpenPuzzle->second == hashValue.toString();
    if (!(holdsFile || samePuzzle) || !puzzle)
        return;
    const auto steps = stepsValue.value<QList<RemoteSolvingStep>>();
    const QVariant sessionValue = notification.userInfo.value(PuzzleNotificationKey::sessionID());
    const QVariant startValue = notification.userInfo.value(PuzzleNotificationKey::sessionStartDate());
    // A session identifier or start date that is absent or of another type is passed on as no
    // value, and the steps are still replayed.
    const std::optional<QString> sessionID = sessionValue.metaType() == QMetaType::fromType<QString>() ? std::optional(sessionValue.toString()) : std::nullopt;
    const std::optional<platform::Date> startDate
        = startValue.metaType() == QMetaType::fromType<platform::Date>() ? std::optional(startValue.value<platform::Date>()) : std::nullopt;
    puzzle->replayRemoteSteps(steps, sessionID, startDate);
    // Set after the replay has returned, so an exception from it leaves the steps unclaimed.
    flag->setValue(true);
    q->updateChangeCount(platform::Document::ChangeType::done);

    PuzzleWindowController *main = q->mainWindowController();
    if (main && main->puzzleView())
        main->puzzleView()->update();
    // One step that resets the timer is enough for the whole batch to count as a reset.
    const bool reset = std::any_of(steps.begin(), steps.end(), [](const RemoteSolvingStep &remote) { return remote.step.resetsTimer(); });
    for (platform::WindowController *controller : q->windowControllers()) {
        auto *puzzleWindow = qobject_cast<PuzzleWindowController *>(controller);
        // The time is adjusted only in puzzle windows that have a grid, a puzzle and a timer.
        if (!puzzleWindow || !puzzleWindow->puzzleView() || !puzzleWindow->puzzleView()->puzzle() || !puzzleWindow->puzzleTimer())
            continue;
        CrosswordPuzzle &shown = *puzzleWindow->puzzleView()->puzzle();
        PuzzleTimer &timer = *puzzleWindow->puzzleTimer();
        const double coalesced = shown.coalescedElapsedSolvingTime();
        // The clock never runs backwards through remote steps that did not reset it.
        timer.setElapsedTime(reset ? coalesced : std::max(timer.elapsedTime(), coalesced));
        // The chosen time is written back, so the puzzle and the clock on screen agree even when
        // the timer's own value won.
        shown.setElapsedSolvingTime(timer.elapsedTime());
        if (TimerViewController *view = puzzleWindow->timerViewController())
            view->updateTimerDisplay();
    }
}
