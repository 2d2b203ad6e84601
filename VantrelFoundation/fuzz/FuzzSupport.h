#pragma once

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <QLoggingCategory>

/** Silences the readers' logs once per process. */
inline void quietLogs()
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("vantrel.*=false"));
        return true;
    }();
    (void)quiet;
}

/** Walks what views do with a read puzzle (words, clue texts, entries) and writes it as Across Lite. */
inline void exercise(const CrosswordPuzzle &puzzle)
{
    for (const auto &clue : puzzle.allClues()) {
        (void)clue->text();
        (void)puzzle.userEnteredAnswer(*clue->gridWord());
        (void)clue->gridWord()->gridPositions();
    }
    (void)puzzle.isCompleteAndCorrect();
    (void)AcrossLiteEncoder::acrossLiteDataRepresentation(puzzle);
}
