// Applying solving steps made here and replaying steps stored elsewhere.

#include "CrosswordPuzzle.h"

#include "CrosswordPuzzle_p.h"
#include "PuzzleNotifications.h"
#include "SolvingStepDelegate.h"

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <cmath>

using crosswordpuzzle::trimmed;
using Kind = SolvingStep::Action::Kind;

// A record whose shorthand does not parse gives nothing instead of an empty step. Otherwise the
// step keeps the record's own timestamp, which replayRemoteSteps() compares with the times it
// already knows.
std::optional<RemoteSolvingStep> RemoteSolvingStep::fromRecord(const StepRecord &record)
{
    auto step = SolvingStep::fromShorthand(record.stepData);
    if (!step)
        return std::nullopt;
    return RemoteSolvingStep {std::move(*step), record.timestamp};
}

void CrosswordPuzzle::checkSquare(GridPosition position)
{
    const PuzzleCellState mark = cellStatus(position);
    const QString entry = trimmed(userEnteredAnswer(position));
    if (isAcceptedAnswer(entry, position)) {
        // A right entry changes the mark only from incorrect to corrected, so a revealed or
        // unmarked square stays as it was.
        if (mark == PuzzleCellState::markedIncorrect)
            setCellStatus(PuzzleCellState::markedCorrected, position);
    } else if (!entry.isEmpty()) {
        // Blank squares are never marked wrong.
        setCellStatus(PuzzleCellState::markedIncorrect, position);
    }
}

void CrosswordPuzzle::revealSquare(GridPosition position, StepMode mode)
{
    // A square that already holds an accepted answer is only checked: its entry stays and it does
    // not become revealed.
    if (isAcceptedAnswer(userEnteredAnswer(position), position)) {
        // The check runs silently so that one status notification covers it. The old flag is
        // restored, not simply set to true, because the reveal action calls this with
        // notifications already off and posts once for all its squares.
        const bool wasEnabled = m_notificationsEnabled;
        m_notificationsEnabled = false;
        checkSquare(position);
        m_notificationsEnabled = wasEnabled;
        postIfEnabled(PuzzleNotification::puzzleStatusChanged());
        return;
    }
    // With several accepted answers the first is written; with none the entry becomes empty, and
    // the square is still marked revealed.
    const QStringList accepted = puzzleSpecifiedAnswers(position);
    const QString answer = accepted.isEmpty() ? QString() : accepted.constFirst();
    if (mode == StepMode::apply) {
        setUserAnswers(QStringList {answer}, QList<GridPosition> {position});
    } else {
        // A replayed step is already stored: writing its answer must not record or announce a check of its
        // own, and the revealed mark set next overrides whatever such a check would have left.
        storeEntry(position, trimmed(answer));
        // The reveal action asks about completeness before and after its squares change, so the
        // earlier result must not survive this direct write.
        forgetCompleteness();
    }
    setCellStatus(PuzzleCellState::markedRevealed, position);
}

void CrosswordPuzzle::resetPuzzleContent()
{
    // The whole history goes, not only the elapsed time. An applied reset therefore drops its own
    // entry too, as it was filed beforehand, while a replayed one is filed afterwards and stays.
    m_solvingHistory = SolvingHistory(0.0);
    clearEntriesAndMarks();
    postIfEnabled(PuzzleNotification::puzzleContentCleared());
}

void CrosswordPuzzle::performActions(const SolvingStep &step, StepMode mode)
{
    for (const SolvingStep::Action &action : step.actions()) {
        switch (action.kind()) {
        case Kind::change:
        case Kind::foundEntry: {
            QStringList values;
            QList<GridPosition> positions;
            for (const auto &parameter : action.parameters()) {
                // Skipping a parameter without a value in both lists keeps them parallel:
                // values[i] belongs to positions[i].
                if (!parameter.value)
                    continue;
                values.append(*parameter.value);
                positions.append(parameter.gridPosition);
            }
            if (mode == StepMode::apply) {
                setUserAnswers(values, positions);
            } else {
                for (qsizetype i = 0; i < positions.size(); ++i)
                    storeEntry(positions.at(i), trimmed(values.at(i)));
                forgetCompleteness();
            }
            break;
        }
        case Kind::check: {
            // Checking five squares this way posts one status notification, not one for each mark.
            const bool wasEnabled = m_notificationsEnabled;
            m_notificationsEnabled = false;
            for (const auto &parameter : action.parameters())
                checkSquare(parameter.gridPosition);
            m_notificationsEnabled = wasEnabled;
            postIfEnabled(PuzzleNotification::puzzleStatusChanged());
            break;
        }
        case Kind::reveal: {
            // Taken before any square changes, so completion is announced only when this reveal
            // brings it about and not again for a puzzle that was already solved.
            const bool wasCompleteAndCorrect = isCompleteAndCorrect();
            const bool wasEnabled = m_notificationsEnabled;
            m_notificationsEnabled = false;
            for (const auto &parameter : action.parameters())
                revealSquare(parameter.gridPosition, mode);
            m_notificationsEnabled = wasEnabled;
            postIfEnabled(PuzzleNotification::puzzleStatusChanged());
            if (m_notificationsEnabled && !wasCompleteAndCorrect && isCompleteAndCorrect())
                post(PuzzleNotification::completeAndCorrectPuzzle());
            break;
        }
        case Kind::resetTimer:
            // Replaying leaves the elapsed time alone; only a step made here sets it to zero.
            if (mode == StepMode::apply)
                m_solvingHistory.setElapsedSolvingTime(0.0);
            break;
        case Kind::reset:
            resetPuzzleContent();
            break;
        // These kinds change nothing in the grid, but the callers still file the step in the
        // history.
        case Kind::unknown:
        case Kind::stopTimer:
        case Kind::startTimer:
            break;
        }
    }
}

void CrosswordPuzzle::applySolvingStep(const SolvingStep &appliedStep)
{
    // The step may be one held in this puzzle's own history, which filing and a reset replace; and an observer
    // or the delegate may drop the last outside reference to the puzzle while it still has to announce the step.
    const SolvingStep step = appliedStep;
    // For a puzzle that no shared_ptr owns, lock() gives null, where shared_from_this() would
    // throw.
    const auto keepAlive = weak_from_this().lock();
    m_solvingHistory.append(step, platform::Date::now());

    // The session and index are read before the actions run, because a reset replaces the history
    // they come from. If the local session is not found, the last one stands in; with no sessions
    // at all, the ID stays empty and the index -1.
    auto index = m_solvingHistory.sessionIndex(m_solvingHistory.localSessionID());
    if (!index && !m_solvingHistory.sessions().isEmpty())
        index = m_solvingHistory.sessions().size() - 1;
    QString sessionID;
    qint64 stepIndex = -1;
    if (index) {
        const TimedSolvingSession &session = m_solvingHistory.sessions().at(*index);
        sessionID = session.sessionID();
        // The index is that of the session's last step: 12 steps give 11.
        stepIndex = session.timedSolvingSteps().size() - 1;
    }

    forgetCompleteness();
    performActions(step, StepMode::apply);

    // The delegate hears of the step after the grid has changed and before the notification's
    // observers do.
    if (const auto delegate = m_solvingStepDelegate.lock())
        delegate->crosswordPuzzleDidApply(*this, step);

    // Hash and progress are computed here, after the actions, so they describe the grid with the
    // step applied.
    const QVariantMap userInfo {
        {PuzzleNotificationKey::contentHash(), contentHash()},
        {PuzzleNotificationKey::sessionID(), sessionID},
        {PuzzleNotificationKey::stepIndex(), stepIndex},
        {PuzzleNotificationKey::stepData(), step.shorthandDescription()},
        {PuzzleNotificationKey::completionProgress(), completionProgress()},
    };
    platform::NotificationCenter::defaultCenter().post(PuzzleNotification::solvingStepDidApply(), static_cast<const void *>(this), userInfo);
}

void CrosswordPuzzle::replaySolvingStep(
    const SolvingStep &replayedStep, const std::optional<QString> &sessionID, std::optional<platform::Date> sessionStartDate, platform::Date stepDate)
{
    // The step may be one held in this puzzle's own history, which a replayed reset replaces.
    const SolvingStep step = replayedStep;
    forgetCompleteness();
    // Replaying tells neither the delegate nor the observers of solvingStepDidApply.
    performActions(step, StepMode::replay);
    // Filing comes after the actions so that a replayed reset, which empties the history, is
    // itself kept. A session without a start date is given the step's date.
    if (sessionID)
        m_solvingHistory.append(step, *sessionID, sessionStartDate.value_or(stepDate), stepDate);
    else
        m_solvingHistory.append(step, stepDate);
}

void CrosswordPuzzle::replayRemoteSteps(
    const QList<RemoteSolvingStep> &steps, const std::optional<QString> &sessionID, std::optional<platform::Date> sessionStartDate)
{
    // Collected once before the loop, so steps are compared with the history as it was and not
    // with each other. Without a session ID nothing counts as known and every step is replayed.
    const QHash<QString, QList<double>> knownTimes = sessionID ? m_solvingHistory.stepTimesByShorthand(*sessionID) : QHash<QString, QList<double>>();
    for (const RemoteSolvingStep &remote : steps) {
        const auto it = knownTimes.constFind(remote.step.shorthandDescription());
        bool known = false;
        if (it != knownTimes.cend()) {
            for (const double time : *it) {
                // Times need only be close: for the same shorthand, 100.00 and 100.04 are one
                // step, while 100.10 is another and gets replayed.
                if (std::abs(time - remote.date.secondsSinceReferenceDate) < 0.05) {
                    known = true;
                    break;
                }
            }
        }
        if (!known)
            replaySolvingStep(remote.step, sessionID, sessionStartDate, remote.date);
    }
    correctGridFromHistory();
}
