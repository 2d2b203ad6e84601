// Comparing the grid with what its solving history implies, and repairing it from the history.

#include "CrosswordPuzzle.h"

#include "CrosswordPuzzle_p.h"
#include "PuzzleNotifications.h"

#include <QSet>

#include <algorithm>

using crosswordpuzzle::trimmed;
using Kind = SolvingStep::Action::Kind;

namespace
{

// The grid as the history leaves it, built by replaying every step.
struct Scratch
{
    // A square without an entry here reads as an empty answer when compared with the grid.
    QHash<GridPosition, QString> answers;
    // An entry holding `none` means the history looked at the square and left it unmarked.
    QHash<GridPosition, PuzzleCellState> marks;
    // Squares whose answer the history cannot vouch for.
    QSet<GridPosition> unknownSquares;
    // Set when the replay met an action it cannot interpret. The result may then be wrong
    // anywhere, so nothing is reported as stale.
    bool unrecognized = false;
};

} // namespace

// Gathers the steps of all sessions on one time line, replays them into a Scratch and compares the
// outcome with the grid square by square. Nothing is changed here; applyGridHistoryDiscrepancies()
// does the writing.
CrosswordPuzzle::GridHistoryDiscrepancies CrosswordPuzzle::gridHistoryDiscrepancies() const
{
    struct TimelineEntry
    {
        double time;
        const SolvingStep *step;
    };
    QList<TimelineEntry> timeline;
    for (const TimedSolvingSession &session : m_solvingHistory.sessions()) {
        for (const TimedSolvingStep &timed : session.timedSolvingSteps())
            timeline.append(TimelineEntry {session.absoluteTime(timed), &timed.step});
    }
    // Stable: equal times keep the gathering order (session order, then step order).
    std::stable_sort(timeline.begin(), timeline.end(), [](const TimelineEntry &a, const TimelineEntry &b) { return a.time < b.time; });

    Scratch scratch;
    // Replays a check of one square. An accepted answer turns an incorrect mark into a corrected
    // one and otherwise keeps the mark; a wrong answer is marked incorrect; a blank keeps its
    // mark. For example, with B accepted, checking A gives markedIncorrect, and changing it to B
    // and checking again gives markedCorrected.
    const auto scratchCheck = [&](GridPosition position) {
        // The check judged a letter the history never recorded, so the mark worked out here proves
        // nothing about the grid.
        if (!scratch.answers.contains(position))
            scratch.unknownSquares.insert(position);
        const QString answer = scratch.answers.value(position);
        if (isAcceptedAnswer(answer, position)) {
            const auto mark = scratch.marks.constFind(position);
            if (mark != scratch.marks.cend()) {
                if (*mark == PuzzleCellState::markedIncorrect)
                    scratch.marks.insert(position, PuzzleCellState::markedCorrected);
            } else {
                scratch.marks.insert(position, PuzzleCellState::none);
            }
        } else if (!trimmed(answer).isEmpty()) {
            scratch.marks.insert(position, PuzzleCellState::markedIncorrect);
        } else if (!scratch.marks.contains(position)) {
            scratch.marks.insert(position, PuzzleCellState::none);
        }
    };

    const QSet<QChar> &retired = SolvingStep::Action::retiredNavigationActionCodes();
    for (const TimelineEntry &entry : std::as_const(timeline)) {
        for (const SolvingStep::Action &action : entry.step->actions()) {
            switch (action.kind()) {
            case Kind::change:
                for (const auto &parameter : action.parameters()) {
                    // A parameter without a value leaves the replayed answer as it was.
                    if (parameter.value)
                        scratch.answers.insert(parameter.gridPosition, *parameter.value);
                }
                break;
            case Kind::check:
                for (const auto &parameter : action.parameters())
                    scratchCheck(parameter.gridPosition);
                break;
            case Kind::reveal:
                for (const auto &parameter : action.parameters()) {
                    const GridPosition position = parameter.gridPosition;
                    const QStringList accepted = puzzleSpecifiedAnswers(position);
                    const QString first = accepted.isEmpty() ? QString() : accepted.constFirst();
                    // With no answer to reveal, or an accepted one already in place, a reveal acts
                    // as a check. If A is the first accepted answer, a replayed B becomes A and is
                    // marked revealed, while a replayed "a" is only checked.
                    if (first.isEmpty() || isAcceptedAnswer(scratch.answers.value(position), position)) {
                        scratchCheck(position);
                    } else {
                        scratch.answers.insert(position, first);
                        scratch.marks.insert(position, PuzzleCellState::markedRevealed);
                    }
                }
                break;
            case Kind::foundEntry:
                // Found letters are replayed as answers, but their squares stay unknown, so their
                // marks are never reported as stale.
                for (const auto &parameter : action.parameters())
                    scratch.unknownSquares.insert(parameter.gridPosition);
                for (const auto &parameter : action.parameters()) {
                    if (parameter.value)
                        scratch.answers.insert(parameter.gridPosition, *parameter.value);
                }
                break;
            case Kind::unknown: {
                const QString &text = action.unknownText();
                // Retired navigation codes, recognized by their first character, and empty texts
                // do not spoil the replay.
                if (!text.isEmpty() && !retired.contains(text.front()))
                    scratch.unrecognized = true;
                break;
            }
            // Clears what is known of the squares but not `unrecognized`, which speaks for the
            // whole history.
            case Kind::reset:
                scratch.answers.clear();
                scratch.marks.clear();
                scratch.unknownSquares.clear();
                break;
            case Kind::startTimer:
            case Kind::stopTimer:
            case Kind::resetTimer:
                break;
            }
        }
    }

    GridHistoryDiscrepancies result;
    result.historyContainsUnrecognizedActions = scratch.unrecognized;
    for (qint64 offset = 0; offset < qint64(m_squares.size()); ++offset) {
        const GridPosition position = positionOf(offset);
        const QString grid = userEnteredAnswer(position);
        const QString history = scratch.answers.value(position);

        if (!scratch.unrecognized) {
            const auto mark = scratch.marks.constFind(position);
            if (mark != scratch.marks.cend()) {
                // A square without a mark counts as unmarked.
                const bool differs = cellStatus(position) != *mark;
                // A mark is stale only if the history vouches for the square's answer and that
                // answer is not blank.
                if (differs && !scratch.unknownSquares.contains(position) && !trimmed(history).isEmpty())
                    result.staleMarks.append({position, *mark});
            }
        }

        if (grid == history)
            continue;
        // Two different spellings that are both accepted agree, so a grid "e" is not replaced by a
        // history "E".
        if (!grid.isEmpty() && !history.isEmpty() && isAcceptedAnswer(grid, position) && isAcceptedAnswer(history, position))
            continue;
        // The history has text and the grid differs or is empty: the history wins, unless it holds
        // unrecognized actions.
        if (!history.isEmpty()) {
            if (!scratch.unrecognized)
                result.staleEntries.append({position, history});
        } else {
            // Only the grid has text here. It is reported even when the history holds unrecognized
            // actions, since reporting it overwrites nothing.
            result.foundEntries.append({position, grid});
        }
    }
    return result;
}

QList<std::pair<GridPosition, QString>> CrosswordPuzzle::foundEntryDiscrepancies() const
{
    return gridHistoryDiscrepancies().foundEntries;
}

// Writes the stale entries and marks straight into the grid and leaves foundEntries alone. Returns
// the number of repairs, not of squares: one square with both a stale entry and a stale mark
// counts as 2.
qint64 CrosswordPuzzle::applyGridHistoryDiscrepancies(const GridHistoryDiscrepancies &discrepancies)
{
    for (const auto &[position, text] : discrepancies.staleEntries) {
        storeEntry(position, trimmed(text));
        // The verdict of isCompleteAndCorrect() rests on the entries; marks play no part in it, so
        // the loop below needs no such call.
        forgetCompleteness();
    }
    for (const auto &[position, state] : discrepancies.staleMarks) {
        storeStatus(position, state);
        postIfEnabled(PuzzleNotification::puzzleStatusChanged());
    }
    return discrepancies.staleEntries.size() + discrepancies.staleMarks.size();
}

qint64 CrosswordPuzzle::correctGridFromHistory()
{
    return applyGridHistoryDiscrepancies(gridHistoryDiscrepancies());
}

// Judges by the solution instead of the history, so it needs one that can be checked. Squares
// marked incorrect whose entry is in fact accepted become unmarked, not corrected. Returns how
// many were cleared.
qint64 CrosswordPuzzle::clearStaleIncorrectMarks()
{
    if (!hasCheckableSolution())
        return 0;
    QList<GridPosition> stale;
    for (qint64 offset = 0; offset < qint64(m_squares.size()); ++offset) {
        const GridPosition position = positionOf(offset);
        if (isWhiteSquare(position) && isMarkedIncorrect(position) && isCorrectAnswer(position))
            stale.append(position);
    }
    // Marks change only after the scan is finished, so notifications are not posted in the middle
    // of it.
    for (const GridPosition &position : std::as_const(stale)) {
        storeStatus(position, PuzzleCellState::none);
        postIfEnabled(PuzzleNotification::puzzleStatusChanged());
    }
    return stale.size();
}
