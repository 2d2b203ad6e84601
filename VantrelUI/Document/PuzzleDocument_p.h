#pragma once

// The puzzle document's private state, shared by the files that implement the document.

#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Window/PuzzleWindowServices.h>

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/SolvingStep.h>
#include <VantrelFoundation/Model/SolvingStepDelegate.h>

#include <VantrelUI/Lookup/OneAcrossLookupWindowController.h>
#include <VantrelUI/Notes/PuzzleNotesController.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QPointer>

#include <memory>
#include <mutex>
#include <optional>

/**
 * Tells the document of applied steps. The puzzle holds its delegate weakly and may call from any thread, so
 * the forwarder only queues the edit mark for the main thread, where it finds the document if it still exists.
 */
class PuzzleStepForwarder : public SolvingStepDelegate, public std::enable_shared_from_this<PuzzleStepForwarder>
{
public:
    explicit PuzzleStepForwarder(PuzzleDocument *document)
        : m_document(document)
    {
    }
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_document = nullptr;
    }
    void crosswordPuzzleDidApply(CrosswordPuzzle &, const SolvingStep &step) override
    {
        using Kind = SolvingStep::Action::Kind;
        bool changesPuzzle = false;
        bool typesEntry = false;
        for (const SolvingStep::Action &action : step.actions()) {
            changesPuzzle = changesPuzzle || (action.kind() != Kind::startTimer && action.kind() != Kind::stopTimer);
            typesEntry = typesEntry || action.kind() == Kind::change;
        }
        platform::MainQueue::async([weak = weak_from_this(), changesPuzzle, typesEntry] {
            const auto self = weak.lock();
            if (!self)
                return;
            std::lock_guard lock(self->m_mutex);
            if (self->m_document)
                self->m_document->puzzleDidApplyStep(changesPuzzle, typesEntry);
        });
    }

private:
    std::mutex m_mutex;
    PuzzleDocument *m_document;
};

class PuzzleDocumentPrivate
{
public:
    explicit PuzzleDocumentPrivate(PuzzleDocument *document)
        : q(document)
        , stepForwarder(std::make_shared<PuzzleStepForwarder>(document))
    {
    }

    void reconcileWithLibrary(CrosswordPuzzle &puzzle);
    void startOverlayDownload(const CrosswordPuzzle &puzzle);
    void archivePuzzleToLibrary(const QByteArray &data, CrosswordFormat format);
    void reportOpenPuzzle(const std::shared_ptr<CrosswordPuzzle> &puzzle);

    void handleRemoteSteps(const platform::Notification &notification);
    /** Shows the replay window of the puzzle, made on first use; a beep when none can be made. */
    void showReplayWindow();
    /** Closes and drops the replay and completion windows, which follow the puzzle they were made with. */
    void releasePuzzleCompanions();

    PuzzleDocument *const q;
    std::shared_ptr<CrosswordPuzzle> puzzle;
    std::shared_ptr<PuzzleStepForwarder> stepForwarder;
    platform::ObserverToken statusObserver;
    bool printingAsDiagramless = false;
    /** The solver has changed the puzzle (more than the timer's starts and stops) since the document opened. */
    bool changedBySolver = false;
    /** Read while restoring an untitled document: its autosaved puzzle is reconciled only if no library copy replaces it. */
    bool reconciliationDeferred = false;
    /** Reading the file again for Revert to Saved: the library takes the file's steps instead of adding its own. */
    bool revertingToSaved = false;
    /** What reading the file left out or mended: then it is never written in place without the user asking. */
    QStringList readingLosses;
    quint64 overlayGeneration = 0;
    std::optional<std::pair<std::shared_ptr<CrosswordPuzzle>, QString>> reportedOpenPuzzle;

    // The window's companions: made on first use and kept as long as the document.
    std::unique_ptr<PuzzleCompletionWindow> completionWindowController;
    std::unique_ptr<PuzzleReplayWindow> replayWindowController;
    std::unique_ptr<PuzzleNotesController> puzzleNotesController;
    OneAcrossLookupWindowController *oneAcrossLookupController = nullptr; // a child of the document
    platform::ObserverToken remoteStepsObserver;
};
