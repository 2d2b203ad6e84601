#pragma once

#include <Platform/Core/Dates/Date.h>

#include <QString>

/** One row of the database table of days on which a source had no puzzle. */
struct MissingPuzzleRecord
{
    QString sourceID;
    /** The day the source had no puzzle, as a day of the common era. */
    qint64 dayOfCommonEra = 0;
    /** What the caller recorded with the miss (the HTTP status of the failed download, or 0). */
    qint64 statusCode = 0;
    platform::Date recordedDate;

    bool operator==(const MissingPuzzleRecord &) const = default;
};
