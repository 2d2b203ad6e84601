#pragma once

// Puzzles with a chosen solving history for the replay's tests.

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/SolvingStep.h>
#include <VantrelFoundation/Model/TimedSolvingSession.h>

#include <QList>
#include <QString>

#include <memory>

namespace replaytest
{

inline QString answerAt(qint64 offset)
{
    return QString(QChar(u'A' + char16_t(offset % 26)));
}

/** A width × height grid of white squares whose answers are "A", "B", … in row-major order (wrapping at "Z"). */
inline std::shared_ptr<CrosswordPuzzle> makePuzzle(qint64 width, qint64 height)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {width, height});
    puzzle->setNotificationsEnabled(false);
    for (qint64 offset = 0; offset < width * height; ++offset)
        puzzle->setPuzzleSpecifiedAnswers({answerAt(offset)}, GridPosition::fromCellOffset(offset, width));
    puzzle->setNotificationsEnabled(true);
    puzzle->solvingHistory().setSessions({});
    return puzzle;
}

inline SolvingStep change(qint64 column, qint64 row, const QString &value)
{
    return SolvingStep(SolvingStep::Action::change(GridPosition {column, row}, value));
}

/** A step clearing a square (a change parameter without a value). */
inline SolvingStep clearing(qint64 column, qint64 row)
{
    return SolvingStep(
        SolvingStep::Action::withParameters(SolvingStep::Action::Kind::change, {SolvingStep::ActionParameter {GridPosition {column, row}, std::nullopt}}));
}

/** A session starting at `start` (seconds since the reference date) holding the steps at the given times. */
inline TimedSolvingSession session(const QString &id, double start, const QList<std::pair<double, SolvingStep>> &steps)
{
    TimedSolvingSession result(platform::Date::fromSecondsSinceReferenceDate(start), id);
    for (const auto &[time, step] : steps)
        result.timedSolvingSteps().append(TimedSolvingStep {time, step});
    return result;
}

/** Every square typed correctly in grid order, one step each `interval` seconds, in one session. */
inline TimedSolvingSession typedSolve(qint64 width, qint64 height, double interval, const QString &id = QStringLiteral("S1"))
{
    QList<std::pair<double, SolvingStep>> steps;
    for (qint64 offset = 0; offset < width * height; ++offset) {
        const GridPosition position = GridPosition::fromCellOffset(offset, width);
        steps.append({double(offset) * interval, change(position.column, position.row, answerAt(offset))});
    }
    return session(id, 1000, steps);
}

/**
 * A width × height puzzle typed square by square `interval` seconds apart and solved: the history, the entries and
 * `elapsed` seconds of solving time.
 */
inline std::shared_ptr<CrosswordPuzzle> typedAndSolvedPuzzle(qint64 width, qint64 height, double interval, double elapsed)
{
    auto puzzle = makePuzzle(width, height);
    puzzle->solvingHistory().setSessions({typedSolve(width, height, interval)});
    puzzle->setNotificationsEnabled(false);
    for (qint64 offset = 0; offset < width * height; ++offset)
        puzzle->programmaticSetUserAnswer(answerAt(offset), GridPosition::fromCellOffset(offset, width));
    puzzle->setNotificationsEnabled(true);
    puzzle->setElapsedSolvingTime(elapsed);
    return puzzle;
}

} // namespace replaytest
