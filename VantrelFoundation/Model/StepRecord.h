#pragma once

#include <Platform/Core/Dates/Date.h>

#include <QString>

#include <optional>

/**
 * One row of the database table of solving steps.
 *
 * The solving history's repairs read only `stepData` and `timestamp`.
 */
struct StepRecord
{
    /** The row's key; absent before the row is inserted. */
    std::optional<qint64> stepID;
    /** The session the step belongs to. */
    QString sessionID;
    /** The step's position in its session. */
    qint64 stepIndex = 0;
    /** The step's shorthand text. */
    QString stepData;
    /** When the step was applied. */
    platform::Date timestamp;

    bool operator==(const StepRecord &) const = default;
};
