/*
 * Holds the sidebar's state between its controls and the replay: the setters signal real changes,
 * and the two replay options are passed on to the replay. A new solving-time default goes to the
 * replay first, and the resulting choice is read back. Each GIF copy gets its own task object,
 * shared with the callbacks, so that a newer copy can stop an older one from clearing the
 * feedback.
 */
#include "CompletionSidebarModel.h"

#include <VantrelUI/Completion/CompletionReplayControlling.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <QPointer>

// The flag covers a copy still under way, when no clearing is scheduled yet; cancelling the work
// item covers one already waiting.
void CompletionSidebarModel::CopyTask::cancel()
{
    cancelled = true;
    clearing.cancel();
}

CompletionSidebarModel::CompletionSidebarModel(
    const CrosswordPuzzle &puzzle, CompletionReplayControlling *replay, bool showsSolvingTimeByDefault, QObject *parent)
    : QObject(parent)
    , m_puzzleSolvingTime(puzzle.coalescedElapsedSolvingTime())
    , m_replay(replay)
{
    Q_ASSERT(replay);
    m_showsSpoilers = !m_replay->isSpoilerFree();
    // The default goes in before the choice is read, because the choice may follow it. Both
    // members are set directly, so construction emits no signals.
    m_replay->setDefaultShowsSolvingTime(showsSolvingTimeByDefault);
    m_replayShowsSolvingTime = m_replay->showsSolvingTime();
}

CompletionSidebarModel::~CompletionSidebarModel()
{
    if (m_copyFeedbackTask)
        m_copyFeedbackTask->cancel();
}

void CompletionSidebarModel::solveAnother()
{
    if (m_solveAnotherHandler)
        m_solveAnotherHandler();
}

void CompletionSidebarModel::close()
{
    if (m_closeHandler)
        m_closeHandler();
}

void CompletionSidebarModel::setOpeningAnotherPuzzle(bool opening)
{
    if (opening == m_isOpeningAnotherPuzzle)
        return;
    m_isOpeningAnotherPuzzle = opening;
    Q_EMIT openingAnotherPuzzleChanged(opening);
}

void CompletionSidebarModel::setCopyFeedback(std::optional<CopyFeedback> feedback)
{
    if (feedback == m_copyFeedback)
        return;
    m_copyFeedback = feedback;
    Q_EMIT copyFeedbackChanged();
}

void CompletionSidebarModel::setShowsSpoilers(bool shows)
{
    if (shows != m_showsSpoilers) {
        m_showsSpoilers = shows;
        Q_EMIT showsSpoilersChanged(shows);
    }
    // Mirrored on every assignment, changed or not.
    m_replay->setSpoilerFree(!shows);
}

void CompletionSidebarModel::setReplayShowsSolvingTimeValue(bool shows)
{
    if (shows == m_replayShowsSolvingTime)
        return;
    m_replayShowsSolvingTime = shows;
    Q_EMIT replayShowsSolvingTimeChanged(shows);
}

void CompletionSidebarModel::setReplayShowsSolvingTime(bool shows)
{
    setReplayShowsSolvingTimeValue(shows);
    // Stored only when it differs there, so an unchanged default is not turned into a choice.
    if (m_replay->showsSolvingTime() != shows)
        m_replay->setShowsSolvingTime(shows);
}

bool CompletionSidebarModel::showsSolvingTimeByDefault() const
{
    return m_replay->defaultShowsSolvingTime();
}

void CompletionSidebarModel::setShowsSolvingTimeByDefault(bool shows)
{
    m_replay->setDefaultShowsSolvingTime(shows);
    // The replay decides whether the new default changes the choice. Its answer is passed back in,
    // so the store comparison finds no difference and only the mirrored value and its signal are
    // updated.
    setReplayShowsSolvingTime(m_replay->showsSolvingTime());
}

void CompletionSidebarModel::copyGIF()
{
    if (m_copyFeedbackTask)
        m_copyFeedbackTask->cancel();
    // Set before the copy starts, so a callback that ran at once would not have its result
    // overwritten by "Preparing…".
    setCopyFeedback(m_replay->hasPreparedAnimation() ? CopyFeedback::copied : CopyFeedback::preparing);
    auto task = std::make_shared<CopyTask>();
    m_copyFeedbackTask = task;
    QPointer<CompletionSidebarModel> self(this);
    m_replay->copyAnimationToPasteboard([self, task](bool copied) {
        // A cancelled task still shows what its copy did; it only leaves the clearing to the newer one.
        if (!self)
            return;
        if (!copied) {
            self->setCopyFeedback(std::nullopt);
            return;
        }
        self->setCopyFeedback(CopyFeedback::copied);
        if (task->cancelled)
            return;
        task->clearing = platform::MainQueue::asyncAfter(CopiedFeedbackDuration, [self, task] {
            if (self && !task->cancelled)
                self->setCopyFeedback(std::nullopt);
        });
    });
}
