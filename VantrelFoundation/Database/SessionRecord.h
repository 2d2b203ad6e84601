#pragma once

#include <Platform/Core/Dates/Date.h>

#include <QString>

/** One row of the database table of solving sessions. */
struct SessionRecord
{
    /** The session's identifier from the puzzle's solving history. */
    QString sessionID;
    /** The content hash of the puzzle solved in the session. */
    QString puzzleContentHash;
    platform::Date startDate;
    /** The time of the session's latest activity. */
    platform::Date lastModifiedDate;
    /** Seconds. */
    double elapsedTime = 0.0;

    bool operator==(const SessionRecord &) const = default;
};
