#pragma once

#include <VantrelFoundation/Database/PuzzleRecord.h>

#include <Platform/Core/Dates/Date.h>

#include <QString>

class CrosswordPuzzle;
class PuzzleSource;

/** The database row of `puzzle`, filed as `fileName` in the folder of `source` at `now`. */
PuzzleRecord filedPuzzleRecord(const CrosswordPuzzle &puzzle, const PuzzleSource &source, const QString &fileName, platform::Date now);
