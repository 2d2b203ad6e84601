/*
 * Loads a puzzle from disk and fabricates a solving history for it from its own answers, so a
 * replay has steps to play without anyone solving it. The result is null when the file cannot be
 * opened or read as a puzzle, so callers check it first.
 */
#pragma once

// The solved fixture puzzle the replay's and the completion window's screenshots show.

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/TimedSolvingSession.h>

#include <QFile>
#include <QString>

#include <memory>

namespace vantrel::test
{

/** A 15 × 15 fixture puzzle solved square by square in two sessions, with a few wrong letters put right. */
inline std::shared_ptr<CrosswordPuzzle> solvedReplayPuzzle()
{
    // A variable that is set but empty still wins over the compiled-in folder.
    const QString fixtures
        = qEnvironmentVariableIsSet("VANTREL_FIXTURES_DIR") ? qEnvironmentVariable("VANTREL_FIXTURES_DIR") : QStringLiteral(VANTREL_FIXTURES_DIR);
    QFile file(fixtures + QStringLiteral("/puz/crossyourheart__THemeless_19.puz"));
    std::shared_ptr<CrosswordPuzzle> puzzle = file.open(QIODevice::ReadOnly) ? CrosswordPuzzle::fromAcrossLiteData(file.readAll(), nullptr) : nullptr;
    if (!puzzle)
        return nullptr;
    TimedSolvingSession first(platform::Date::fromSecondsSinceReferenceDate(1000), QStringLiteral("FIRST"));
    TimedSolvingSession second(platform::Date::fromSecondsSinceReferenceDate(5000), QStringLiteral("SECOND"));
    double time = 0;
    int index = 0;
    for (const GridPosition &square : puzzle->whiteGridPositions()) {
        const QString answer = puzzle->puzzleSpecifiedAnswers(square).value(0);
        TimedSolvingSession &session = index < 100 ? first : second;
        // Squares 5, 22, 39 and so on first get a Q, corrected 0.7 seconds later.
        if (index % 17 == 5)
            session.timedSolvingSteps().append({time, SolvingStep(SolvingStep::Action::change(square, QStringLiteral("Q")))});
        session.timedSolvingSteps().append({time + 0.7, SolvingStep(SolvingStep::Action::change(square, answer))});
        // Step times count from their session's start: square 99 is filled at 208.6, then square
        // 100 starts the second session at 0.
        time = index == 99 ? 0 : time + 2.1;
        ++index;
    }
    puzzle->solvingHistory().setSessions({first, second});
    puzzle->setTitle(QStringLiteral("Themeless 19"));
    return puzzle;
}

} // namespace vantrel::test
