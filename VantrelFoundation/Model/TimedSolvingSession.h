#pragma once

#include <VantrelFoundation/Model/SolvingStep.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Dates/Date.h>

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

/** A step with the seconds between its session's start and the moment it was applied (may be negative). */
struct TimedSolvingStep
{
    double timeSinceSessionStart = 0.0;
    SolvingStep step;

    bool operator==(const TimedSolvingStep &) const = default;
};

/**
 * One solving session: its ID (a UUID text shared by the file, the database and the cloud), when it began,
 * and its steps in the order they were appended.
 */
class VANTRELFOUNDATION_EXPORT TimedSolvingSession
{
public:
    /** A session without steps. */
    TimedSolvingSession(platform::Date startDate, QString sessionID);

    const QString &sessionID() const { return m_sessionID; }
    platform::Date startDate() const { return m_startDate; }
    const QList<TimedSolvingStep> &timedSolvingSteps() const { return m_timedSolvingSteps; }
    QList<TimedSolvingStep> &timedSolvingSteps() { return m_timedSolvingSteps; }
    void setTimedSolvingSteps(QList<TimedSolvingStep> steps) { m_timedSolvingSteps = std::move(steps); }

    /** The session's start plus the step's time, in seconds since the reference date. */
    double absoluteTime(const TimedSolvingStep &step) const { return m_startDate.secondsSinceReferenceDate + step.timeSinceSessionStart; }

    /** {"id": text, "t": start in seconds since the reference date, "s": [timed steps]}. */
    nlohmann::ordered_json toJSON() const;
    /**
     * Decodes the form toJSON() writes. A missing "id" gets a new UUID text, a missing "s" no steps.
     * \throws KTDecodingError when "t" is missing or anything inside cannot be read.
     */
    static TimedSolvingSession fromJSON(const nlohmann::ordered_json &json);

    bool operator==(const TimedSolvingSession &) const = default;

private:
    QString m_sessionID;
    platform::Date m_startDate;
    QList<TimedSolvingStep> m_timedSolvingSteps;
};

/** A new random session ID: a UUID in its 36-character upper-case text form. */
VANTRELFOUNDATION_EXPORT QString makeSolvingSessionID();

/** {"t": time rounded down to hundredths of a second, "s": step}. */
VANTRELFOUNDATION_EXPORT void to_json(nlohmann::ordered_json &json, const TimedSolvingStep &step);
/** Throws KTDecodingError when "t" or "s" is missing or cannot be read. */
VANTRELFOUNDATION_EXPORT void from_json(const nlohmann::ordered_json &json, TimedSolvingStep &step);

template<>
struct nlohmann::adl_serializer<TimedSolvingSession>
{
    static TimedSolvingSession from_json(const nlohmann::ordered_json &json) { return TimedSolvingSession::fromJSON(json); }
    static void to_json(nlohmann::ordered_json &json, const TimedSolvingSession &session) { json = session.toJSON(); }
};
