/*
 * Turns a puzzle's recorded solving sessions into a timeline of steps and replays them on a
 * private copy of the puzzle. The constructor serialises the source, decodes the copy and fills
 * the timeline; from then on the current index counts the steps applied to the copy, so whatever
 * moves one must move the other. A repeating timer drives playback, but the clock decides how many
 * steps are due, so a late tick catches up. No step is ever undone: going back clears the grid and
 * applies the earlier steps again. The delegate is called once index and grid agree, and may pause
 * or move the replay from inside that call.
 */
#include "SolvingReplayEngine.h"

#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/TimedSolvingSession.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/Timer.h>

#include <algorithm>

namespace
{

using ActionKind = SolvingStep::Action::Kind;

// One such action is enough for buildTimeline() to drop the whole step, whatever else the step
// contains.
bool isTimerOrUnknown(const SolvingStep::Action &action)
{
    switch (action.kind()) {
    case ActionKind::stopTimer:
    case ActionKind::startTimer:
    case ActionKind::resetTimer:
    case ActionKind::unknown:
        return true;
    default:
        return false;
    }
}

bool writesEntries(const SolvingStep::Action &action)
{
    return action.kind() == ActionKind::change || action.kind() == ActionKind::foundEntry;
}

/** Whether applying the step would change the entries tracked so far (any action but a change counts). */
bool isSignificantStep(const SolvingStep &step, const QHash<GridPosition, QString> &tracked)
{
    for (const SolvingStep::Action &action : step.actions()) {
        // Found entries are compared like changes. With "A" tracked in a square, writing "A" again
        // is not significant, while writing "B" is.
        if (!writesEntries(action))
            return true;
        for (const SolvingStep::ActionParameter &parameter : action.parameters()) {
            const auto found = tracked.constFind(parameter.gridPosition);
            if (found == tracked.constEnd()) {
                if (parameter.value)
                    return true;
            } else if (!parameter.value || *parameter.value != *found) {
                return true;
            }
        }
    }
    return false;
}

// Sort record that puts the steps of all sessions on one time scale before offsets from the
// replay's start are worked out.
struct AbsoluteStep
{
    double absoluteTime = 0.0;
    SolvingStep step;
    QString sessionID;
};

double monotonicNow()
{
    return platform::Clock::current()->monotonicSeconds();
}

} // namespace

std::shared_ptr<SolvingReplayEngine> SolvingReplayEngine::make(const CrosswordPuzzle &puzzle)
{
    return std::make_shared<SolvingReplayEngine>(PrivateTag {}, puzzle);
}

SolvingReplayEngine::SolvingReplayEngine(PrivateTag, const CrosswordPuzzle &puzzle)
    : m_originalPuzzleData(CrosswordPuzzleDocument::vantrelDataRepresentation(puzzle))
{
    // Assigned here and not in the initialiser list: m_replayPuzzle is declared before
    // m_originalPuzzleData, so it would be initialised before the bytes exist.
    m_replayPuzzle = CrosswordPuzzleDocument::fromVantrelJSONData(m_originalPuzzleData);
    buildTimeline(puzzle.solvingHistory().sessions());
    // Needs the normalised timeline, so it follows buildTimeline(). The clearing after it removes
    // the letters that building the timeline left on the copy.
    m_targetDuration = defaultReplayDuration(m_replayPuzzle->gridWidth(), m_replayPuzzle->gridHeight(), totalDuration());
    m_replayPuzzle->clearUserAnswers();
}

SolvingReplayEngine::~SolvingReplayEngine()
{
    if (m_playbackTimer)
        m_playbackTimer->invalidate();
}

std::shared_ptr<CrosswordPuzzle> SolvingReplayEngine::freshPuzzleClone() const
{
    auto clone = CrosswordPuzzleDocument::fromVantrelJSONData(m_originalPuzzleData);
    clone->clearUserAnswers();
    return clone;
}

double SolvingReplayEngine::totalDuration() const
{
    return m_timeline.isEmpty() ? 0.0 : m_timeline.constLast().offset;
}

double SolvingReplayEngine::currentTimeOffset() const
{
    if (m_currentIndex <= 0 || m_currentIndex > m_timeline.size())
        return 0.0;
    // The index counts applied steps, so the last applied one sits just before it: at index 3 this
    // reads entry 2.
    return m_timeline.at(m_currentIndex - 1).offset;
}

double SolvingReplayEngine::effectiveSpeed() const
{
    const double total = totalDuration();
    // A single-step timeline has length 0 and also ends here. Otherwise, 300 timeline seconds with
    // a target of 15 seconds give a speed of 20.
    if (m_timeline.isEmpty() || !(total > 0))
        return 1.0;
    return total / replayDurationSeconds(m_targetDuration);
}

double SolvingReplayEngine::playbackTimeOffset() const
{
    if (m_isPlaying && m_playbackStartTime)
        return m_playbackStartOffset + effectiveSpeed() * (monotonicNow() - *m_playbackStartTime);
    return currentTimeOffset();
}

SolvingReplayEngineDelegate *SolvingReplayEngine::delegate() const
{
    // The raw pointer is handed out only while the QPointer to the same object is still set;
    // QPointer clears itself when the object is destroyed.
    return m_delegateObject ? m_delegate : nullptr;
}

namespace
{

// Applies a step's entries, reveals and resets to the replay's copy; `tracked` (may be null) follows what each
// square then holds, for telling which later steps change anything.
void applyStepTracking(CrosswordPuzzle &puzzle, const SolvingStep &step, QHash<GridPosition, QString> *tracked)
{
    for (const SolvingStep::Action &action : step.actions()) {
        switch (action.kind()) {
        case ActionKind::change:
        case ActionKind::foundEntry:
            for (const SolvingStep::ActionParameter &parameter : action.parameters()) {
                if (!parameter.value)
                    continue;
                if (tracked)
                    tracked->insert(parameter.gridPosition, *parameter.value);
                puzzle.programmaticSetUserAnswer(*parameter.value, parameter.gridPosition);
            }
            break;
        case ActionKind::reveal:
            for (const SolvingStep::ActionParameter &parameter : action.parameters()) {
                // The letter comes from the puzzle, not from the step; a square with no specified
                // answer is skipped and stays unmarked.
                const QString answer = puzzle.puzzleSpecifiedAnswers(parameter.gridPosition).value(0);
                if (answer.isEmpty())
                    continue;
                if (tracked)
                    tracked->insert(parameter.gridPosition, answer);
                puzzle.programmaticSetUserAnswer(answer, parameter.gridPosition);
                puzzle.setMarkedRevealed(true, parameter.gridPosition);
            }
            break;
        case ActionKind::reset:
            puzzle.clearUserAnswers();
            // Forgetting the letters makes typing the same ones again after a reset count as a
            // change.
            if (tracked)
                tracked->clear();
            break;
        default:
            break;
        }
    }
}

} // namespace

void SolvingReplayEngine::buildTimeline(const QList<TimedSolvingSession> &sessions)
{
    std::vector<AbsoluteStep> collected;
    for (const TimedSolvingSession &session : sessions) {
        for (const TimedSolvingStep &timed : session.timedSolvingSteps()) {
            if (std::any_of(timed.step.actions().cbegin(), timed.step.actions().cend(), isTimerOrUnknown))
                continue;
            collected.push_back(AbsoluteStep {session.absoluteTime(timed), timed.step, session.sessionID()});
        }
    }
    // Overlapping sessions interleave by time; equal times keep session order, then step order.
    std::stable_sort(collected.begin(), collected.end(), [](const AbsoluteStep &a, const AbsoluteStep &b) { return a.absoluteTime < b.absoluteTime; });
    // These offsets are provisional: the first collected step may not be kept, and
    // normalizeTimelineGaps() moves the first kept one to 0.
    const double startTime = collected.empty() ? 0.0 : collected.front().absoluteTime;

    CrosswordPuzzle &puzzle = *m_replayPuzzle;
    puzzle.clearUserAnswers();
    puzzle.setNotificationsEnabled(false);
    QHash<GridPosition, QString> tracked;
    for (const AbsoluteStep &absolute : collected) {
        // Must be asked before the step is applied, since applying it updates `tracked` and its
        // own letters would then look unchanged.
        const bool significant = isSignificantStep(absolute.step, tracked);
        // Entries go in without the typing path's re-check of marked squares: that re-check is a recorded
        // step, which would reach the library's step store from this private copy.
        applyStepTracking(puzzle, absolute.step, &tracked);
        if (!significant)
            continue;
        m_timeline.append(TimelineEntry {absolute.absoluteTime - startTime, absolute.step, absolute.sessionID});
        // Steps after the first complete and correct grid are left out, so later edits do not show
        // in the replay.
        if (puzzle.isCompleteAndCorrect())
            break;
    }
    puzzle.setNotificationsEnabled(true);
    normalizeTimelineGaps();
}

void SolvingReplayEngine::normalizeTimelineGaps()
{
    const qsizetype count = m_timeline.size();
    if (count == 0)
        return;
    if (count == 1) {
        m_timeline[0].offset = 0.0;
        return;
    }
    std::vector<double> gaps;
    gaps.reserve(size_t(count - 1));
    // All gaps are taken before any offset is rewritten, because each new offset builds on the one
    // before it.
    for (qsizetype i = 1; i < count; ++i)
        gaps.push_back(m_timeline.at(i).offset - m_timeline.at(i - 1).offset);
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    // With an even number of gaps this picks the upper middle one. Gaps of 1, 2, 4 and 100 give a
    // median of 4 and a cap of 40, so the offsets become 0, 1, 3, 7 and 47.
    const double median = sorted.at(sorted.size() / 2);
    const double cap = std::max(30.0, 10.0 * median);
    m_timeline[0].offset = 0.0;
    for (qsizetype i = 1; i < count; ++i) {
        const double gap = gaps.at(size_t(i - 1));
        // The lower bound also separates steps with equal times, so offsets strictly increase.
        m_timeline[i].offset = m_timeline.at(i - 1).offset + (gap <= 0.05 ? 0.05 : std::min(cap, gap));
    }
}

void SolvingReplayEngine::applyStep(CrosswordPuzzle &puzzle, const SolvingStep &step)
{
    applyStepTracking(puzzle, step, nullptr);
}

void SolvingReplayEngine::applyEntriesFromEmpty(qsizetype count)
{
    // Leaves m_currentIndex alone; the caller must set it to `count` before notifying the
    // delegate.
    m_replayPuzzle->clearUserAnswers();
    for (qsizetype i = 0; i < count; ++i)
        applyStep(*m_replayPuzzle, m_timeline.at(i).step);
}

void SolvingReplayEngine::play()
{
    if (m_isPlaying || m_currentIndex >= m_timeline.size())
        return;
    m_isPlaying = true;
    m_playbackStartTime = monotonicNow();
    // A run starts at the last applied step's offset, so time already waited towards the next step
    // before a pause is waited again.
    m_playbackStartOffset = currentTimeOffset();
    std::weak_ptr<SolvingReplayEngine> weak = weak_from_this();
    m_playbackTimer = platform::Timer::scheduledTimer(PlaybackInterval, true, [weak](platform::Timer &timer) {
        // A repeating timer lives until invalidated: once its engine is gone it ends itself.
        const auto engine = weak.lock();
        if (!engine) {
            timer.invalidate();
            return;
        }
        engine->advancePlayback();
    });
}

void SolvingReplayEngine::advancePlayback()
{
    if (!m_isPlaying || !m_playbackStartTime)
        return;
    // The delegate may drop the last outside reference to the engine.
    const auto keepAlive = shared_from_this();
    const double time = effectiveSpeed() * (monotonicNow() - *m_playbackStartTime) + m_playbackStartOffset;
    // Each due step gets its own update. At speed 20 a tick of 0.05 seconds covers one timeline
    // second, which may hold several steps.
    while (m_currentIndex < m_timeline.size()) {
        if (m_timeline.at(m_currentIndex).offset > time)
            return;
        applyStep(*m_replayPuzzle, m_timeline.at(m_currentIndex).step);
        ++m_currentIndex;
        notifyDidUpdate();
        if (!m_isPlaying)
            return; // the delegate paused or moved the replay
    }
    // Pausing first lets the delegate see isPlaying() as false when it hears of the finish.
    pause();
    notifyDidFinish();
}

void SolvingReplayEngine::pause()
{
    m_isPlaying = false;
    if (m_playbackTimer) {
        m_playbackTimer->invalidate();
        m_playbackTimer.reset();
    }
    m_playbackStartTime.reset();
}

void SolvingReplayEngine::reset()
{
    pause();
    m_currentIndex = 0;
    m_replayPuzzle->clearUserAnswers();
    notifyDidReset();
}

void SolvingReplayEngine::stepForward()
{
    if (m_currentIndex >= m_timeline.size())
        return;
    // During playback the clock base stays as it was, so the step after this one still waits for
    // its own time.
    applyStep(*m_replayPuzzle, m_timeline.at(m_currentIndex).step);
    ++m_currentIndex;
    notifyDidUpdate();
    // The index is read again after the delegate's call; if the delegate moved the replay back, no
    // finish is reported.
    if (m_currentIndex == m_timeline.size()) {
        pause();
        notifyDidFinish();
    }
}

void SolvingReplayEngine::stepBackward()
{
    if (m_currentIndex <= 0)
        return;
    pause();
    applyEntriesFromEmpty(m_currentIndex - 1);
    --m_currentIndex;
    notifyDidUpdate();
}

void SolvingReplayEngine::seek(qsizetype position)
{
    const bool wasPlaying = m_isPlaying;
    if (wasPlaying)
        pause();
    // With 12 steps, -3 becomes 0 and 40 becomes 12.
    const qsizetype target = std::clamp<qsizetype>(position, 0, m_timeline.size());
    applyEntriesFromEmpty(target);
    m_currentIndex = target;
    // The delegate sees a paused engine here even when playback resumes below.
    notifyDidUpdate();
    // An empty timeline also lands here, as its start is its end. Otherwise play() takes a new
    // clock base from the new position.
    if (target == m_timeline.size())
        notifyDidFinish();
    else if (wasPlaying)
        play();
}

void SolvingReplayEngine::notifyDidUpdate()
{
    if (SolvingReplayEngineDelegate *d = delegate())
        d->replayEngineDidUpdate(*this);
}

void SolvingReplayEngine::notifyDidFinish()
{
    // The delegate is looked up afresh for each report, so one destroyed during the preceding
    // update is not called here.
    if (SolvingReplayEngineDelegate *d = delegate())
        d->replayEngineDidFinish(*this);
}

void SolvingReplayEngine::notifyDidReset()
{
    if (SolvingReplayEngineDelegate *d = delegate())
        d->replayEngineDidReset(*this);
}
