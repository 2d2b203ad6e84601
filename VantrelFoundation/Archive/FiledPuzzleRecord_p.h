#pragma once

#include <VantrelFoundation/Database/PuzzleRecord.h>

#include <Platform/Core/Dates/Date.h>

#include <QString>

#include <optional>

class CrosswordPuzzle;
class PuzzleSource;

/** The database row of `puzzle` as it stands, of the source `sourceID`, in the file `fileName` (empty for none), added at `now`. */
PuzzleRecord puzzleRecordOf(const CrosswordPuzzle &puzzle, std::optional<QString> sourceID, const QString &fileName, platform::Date now);
/** The database row of `puzzle`, filed as `fileName` in the folder of `source` at `now`. */
PuzzleRecord filedPuzzleRecord(const CrosswordPuzzle &puzzle, const PuzzleSource &source, const QString &fileName, platform::Date now);
