/*
 * Compares two puzzles through their getters and records each difference as a gtest expectation of
 * the running test. The whole-puzzle properties come first, then each square, then the clues of
 * both directions. The two fatal checks, on grid size and clue count, come before the loops that
 * reuse the expected puzzle's positions and indices on the actual one.
 */
#pragma once

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <gtest/gtest.h>

/** Expects two puzzles to hold the same board, answers, entries, circles, marks, clues and texts. */
inline void expectSamePuzzle(const CrosswordPuzzle &expected, const CrosswordPuzzle &actual)
{
    /* A fatal failure returns from this helper only, so the calling test goes on unless it checks
       for one. */
    ASSERT_EQ(expected.gridSize(), actual.gridSize());
    EXPECT_EQ(expected.title(), actual.title());
    EXPECT_EQ(expected.author(), actual.author());
    EXPECT_EQ(expected.copyright(), actual.copyright());
    EXPECT_EQ(expected.puzzleNotes(), actual.puzzleNotes());
    EXPECT_EQ(expected.isDiagramless(), actual.isDiagramless());
    EXPECT_EQ(expected.isScrambled(), actual.isScrambled());
    EXPECT_EQ(qint64(expected.elapsedSolvingTime()), qint64(actual.elapsedSolvingTime()));
    for (const GridPosition &position : expected.gridPositions()) {
        SCOPED_TRACE(testing::Message() << "square " << position.column << "," << position.row);
        EXPECT_EQ(expected.isWhiteSquare(position), actual.isWhiteSquare(position));
        EXPECT_EQ(expected.puzzleSpecifiedAnswers(position), actual.puzzleSpecifiedAnswers(position));
        EXPECT_EQ(expected.userEnteredAnswer(position), actual.userEnteredAnswer(position));
        /* Shading in the expected puzzle must arrive as a circle, so swapping the two arguments
           can change the outcome. */
        EXPECT_EQ(expected.isCircled(position) || expected.isShaded(position), actual.isCircled(position));
        EXPECT_EQ(expected.cellStatus(position), actual.cellStatus(position));
    }
    for (const PuzzleFocusDirection direction : {PuzzleFocusDirection::across, PuzzleFocusDirection::down}) {
        const auto &expectedClues = expected.clues(direction);
        const auto &actualClues = actual.clues(direction);
        ASSERT_EQ(expectedClues.size(), actualClues.size());
        for (qsizetype i = 0; i < expectedClues.size(); ++i) {
            EXPECT_EQ(expectedClues[i]->text(), actualClues[i]->text());
            EXPECT_EQ(expectedClues[i]->number(), actualClues[i]->number());
            /* Words are matched by start and length, not by pointer; each clue must have one. */
            EXPECT_EQ(expectedClues[i]->gridWord()->startingSquare(), actualClues[i]->gridWord()->startingSquare());
            EXPECT_EQ(expectedClues[i]->gridWord()->length(), actualClues[i]->gridWord()->length());
        }
    }
}
