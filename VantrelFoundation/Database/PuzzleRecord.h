#pragma once

#include <Platform/Core/Dates/Date.h>

#include <QString>

#include <optional>

/** One row of the database table of puzzles, without its two cloud-sync columns. */
struct PuzzleRecord
{
    /** The puzzle's content hash: its identity, 64 lowercase hexadecimal digits. */
    QString contentHash;
    /** The unique identifier of the puzzle's source; absent (NULL) when there is none. */
    std::optional<QString> sourceID;
    QString title;
    QString author;
    QString copyright;
    /** The publication day as a day of the common era; absent when the puzzle has none. */
    std::optional<qint64> publishDate;
    /** When the puzzle entered the library. */
    platform::Date dateAdded;
    /** The puzzle file's name inside its source folder; empty when there is none. */
    QString localFileName;
    /** The fraction solved, 0.0 to 1.0. */
    double percentComplete = 0.0;
    bool isCompleted = false;
    /** The last change of the row's puzzle data. */
    platform::Date lastModifiedDate;

    bool operator==(const PuzzleRecord &) const = default;
};
