// The replay's content controller: the engine's reports, the trail and ending animations, the loop, and
// following the live puzzle.

#include "SolvingReplayContentViewController.h"
#include "SolvingReplayContentViewController_p.h"

#include <Gridscape/View/PuzzleView.h>

#include <VantrelFoundation/Model/PuzzleNotifications.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/Timer.h>

#include <QSlider>

#include <utility>

using namespace Qt::StringLiterals;

namespace
{

double replayClockNow()
{
    return platform::Clock::current()->monotonicSeconds();
}

/** A repeating animation tick that holds the controller weakly and ends itself once the controller is gone. */
std::shared_ptr<platform::Timer> animationTimer(SolvingReplayContentViewController *controller, void (SolvingReplayContentViewController::*tick)())
{
    QPointer<SolvingReplayContentViewController> weak(controller);
    return platform::Timer::scheduledTimer(SolvingReplayContentViewController::AnimationTickInterval, true, [weak, tick](platform::Timer &timer) {
        if (!weak) {
            timer.invalidate();
            return;
        }
        (weak.data()->*tick)();
    });
}

} // namespace

void SolvingReplayContentViewController::replayEngineDidUpdate(SolvingReplayEngine &)
{
    m_trailEndTime.reset();
    hideEnding();
    updateControls();
    startTrailTimerIfNeeded();
}

void SolvingReplayContentViewController::replayEngineDidFinish(SolvingReplayEngine &)
{
    m_trailEndTime = replayClockNow();
    updateControls();
    startTrailTimerIfNeeded();
}

void SolvingReplayContentViewController::replayEngineDidReset(SolvingReplayEngine &)
{
    m_trailEndTime.reset();
    hideEnding();
    updateControls();
}

void SolvingReplayContentViewController::startTrailTimerIfNeeded()
{
    if (isTrailTimerRunning())
        return;
    if (m_engine->isPlaying() || SolvingReplayEngine::isTrailFadingOut(m_trailEndTime)) {
        m_trailTimer = animationTimer(this, &SolvingReplayContentViewController::trailTimerFired);
        return;
    }
    trailDidFadeOut();
}

void SolvingReplayContentViewController::trailTimerFired()
{
    if (m_puzzleView) {
        m_puzzleView->setRecentEntryStrengths(m_engine->currentRecentEntryStrengths(m_trailEndTime));
        m_puzzleView->update();
    }
    if (m_engine->isPlaying())
        return;
    if (!m_trailEndTime || !SolvingReplayEngine::isTrailFadingOut(m_trailEndTime)) {
        if (m_trailTimer) {
            m_trailTimer->invalidate();
            m_trailTimer.reset();
        }
        trailDidFadeOut();
    }
}

void SolvingReplayContentViewController::trailDidFadeOut()
{
    // Only a looping replay shows its badge; the replay window ends with the trail fading away.
    if (m_trailEndTime && m_loopsPlayback && !m_endingStartTime)
        showEnding(false);
}

void SolvingReplayContentViewController::showEnding(bool immediately)
{
    if (!m_endingView)
        return;
    const double time = immediately ? SolvingReplayEngine::EndingAnimationDuration : 0.0;
    m_endingView->message = endingMessage();
    m_endingView->badgeColor = SolvingReplayEngine::endingBadgeColor(palette(m_isSpoilerFree).solved);
    m_endingView->appearance = SolvingReplayEngine::endingAppearance(time);
    m_endingView->show();
    m_endingView->raise();
    if (m_dragSourceView)
        m_dragSourceView->raise();
    m_endingView->update();
    m_endingStartTime = replayClockNow() - time;
    if (m_endingTimer) {
        m_endingTimer->invalidate();
        m_endingTimer.reset();
    }
    if (!immediately)
        m_endingTimer = animationTimer(this, &SolvingReplayContentViewController::endingTimerFired);
}

void SolvingReplayContentViewController::endingTimerFired()
{
    if (!m_endingStartTime || !m_endingView)
        return;
    const double elapsed = replayClockNow() - *m_endingStartTime;
    m_endingView->appearance = SolvingReplayEngine::endingAppearance(elapsed);
    m_endingView->update();
    if (elapsed >= SolvingReplayEngine::EndingAnimationDuration) {
        if (m_endingTimer) {
            m_endingTimer->invalidate();
            m_endingTimer.reset();
        }
        scheduleLoopRestart(LoopRestartDelay);
    }
}

void SolvingReplayContentViewController::hideEnding()
{
    if (m_endingTimer) {
        m_endingTimer->invalidate();
        m_endingTimer.reset();
    }
    m_endingStartTime.reset();
    if (m_endingView)
        m_endingView->hide();
}

void SolvingReplayContentViewController::scheduleLoopRestart(double seconds)
{
    m_loopRestart.cancel();
    QPointer<SolvingReplayContentViewController> self(this);
    m_loopRestart = platform::MainQueue::asyncAfter(seconds, [self] {
        if (self)
            self->restartLoop();
    });
}

void SolvingReplayContentViewController::restartLoop()
{
    m_loopRestart = platform::WorkItem();
    if (!m_loopsPlayback)
        return;
    m_engine->reset();
    m_engine->play();
    updateControls();
}

void SolvingReplayContentViewController::stopReplay()
{
    m_loopsPlayback = false;
    m_loopRestart.cancel();
    m_loopRestart = platform::WorkItem();
    hideEnding();
    m_engine->pause();
    // The trail stops with the replay: a closed window keeps no timer running.
    if (m_trailTimer) {
        m_trailTimer->invalidate();
        m_trailTimer.reset();
    }
}

void SolvingReplayContentViewController::showCompletedState()
{
    m_engine->seek(m_engine->totalSteps());
    // A moment long past: the fade-out is over, nothing glows.
    m_trailEndTime = replayClockNow() - 1e9;
    if (m_puzzleView) {
        m_puzzleView->setRecentEntryStrengths(m_engine->currentRecentEntryStrengths(m_trailEndTime));
        m_puzzleView->update();
    }
    showEnding(true);
    updateControls();
}

void SolvingReplayContentViewController::solvingStepDidApply(const platform::Notification &notification)
{
    if (m_sourcePuzzle.expired())
        return;
    const QVariant stepData = notification.userInfo.value(PuzzleNotificationKey::stepData());
    if (stepData.typeId() == QMetaType::QString && (stepData.toString() == u"/"_s || stepData.toString() == u"\\"_s))
        return; // the timer alone started or stopped
    // A rebuild writes and reads the whole puzzle again, far longer than a keystroke may take: the steps of a
    // burst (typing) are rebuilt once, a moment after the last of them. The replay stops at the first step, as
    // the rebuild would have stopped it; a looping one goes on after the rebuild.
    if (!hasPendingRebuild()) {
        m_rebuildResumesPlayback = m_engine->isPlaying();
        m_engine->pause();
        updateControls();
    }
    m_pendingRebuild.cancel();
    QPointer<SolvingReplayContentViewController> self(this);
    m_pendingRebuild = platform::MainQueue::asyncAfter(LiveStepRebuildDelay, [self] {
        if (self)
            self->reloadReplay();
    });
}

void SolvingReplayContentViewController::reloadPendingReplay()
{
    if (!hasPendingRebuild())
        return;
    m_pendingRebuild.cancel();
    reloadReplay();
}

void SolvingReplayContentViewController::reloadReplay()
{
    m_pendingRebuild = platform::WorkItem();
    const bool wasPlaying = std::exchange(m_rebuildResumesPlayback, false) || m_engine->isPlaying();
    const auto source = m_sourcePuzzle.lock();
    if (!source)
        return;
    const ReplayDuration duration = m_engine->targetDuration();
    const qsizetype oldIndex = m_engine->currentIndex();
    const qsizetype oldCount = m_engine->totalSteps();
    m_engine->pause();

    std::shared_ptr<SolvingReplayEngine> engine;
    try {
        engine = SolvingReplayEngine::make(*source);
    } catch (...) {
        return; // the old replay stays, paused
    }
    engine->setTargetDuration(duration);
    m_engine->clearDelegate();
    m_engine = engine;
    if (m_puzzleView)
        m_puzzleView->setPuzzle(m_engine->replayPuzzle());
    if (m_progressSlider) {
        m_isUpdatingSlider = true;
        m_progressSlider->setMaximum(std::max<int>(1, int(m_engine->totalSteps())));
        m_isUpdatingSlider = false;
    }
    // A replay short of its end keeps its place; one at its end follows to the new end.
    const qsizetype position = (oldIndex < oldCount && m_engine->totalSteps() >= oldIndex) ? oldIndex : m_engine->totalSteps();
    if (position > 0)
        m_engine->seek(position); // no delegate yet: nothing is reported
    m_engine->setDelegate(this);
    if (wasPlaying && m_loopsPlayback)
        m_engine->play();
    updateControls();
    animationSettingsDidChange();
}
