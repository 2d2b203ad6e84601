#pragma once

#include <VantrelFoundation/Model/StepRecord.h>
#include <VantrelFoundation/Model/TimedSolvingSession.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <nlohmann/json.hpp>

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

/**
 * The solving history of a puzzle: the elapsed solving time stored with it and the sessions in which it
 * was solved, each with its timed steps.
 *
 * Steps made here go into the local session; a new local session opens when a step starts the timer or
 * when there is no usable local session (after decoding, for instance). Steps that arrive from elsewhere
 * are filed into the session whose ID they carry. Times are seconds; absolute times are seconds since
 * the reference date (a session's start plus a step's time). A plain value: the owner serialises access.
 */
class VANTRELFOUNDATION_EXPORT SolvingHistory
{
public:
    /** A history with the given elapsed time and one new session (started now, no steps), which is local. */
    explicit SolvingHistory(double elapsedSolvingTime = 0.0);

    double elapsedSolvingTime() const { return m_elapsedSolvingTime; }
    void setElapsedSolvingTime(double seconds) { m_elapsedSolvingTime = seconds; }
    const QList<TimedSolvingSession> &sessions() const { return m_sessions; }
    void setSessions(QList<TimedSolvingSession> sessions) { m_sessions = std::move(sessions); }
    /** The ID of the session that receives the steps made here; absent after decoding. */
    const std::optional<QString> &localSessionID() const { return m_localSessionID; }

    /** Appends a new session (started now, new ID, no steps) and makes it the local session. */
    void startNewSession();
    /**
     * Files a step made here into the local session at `stepDate` minus that session's start. A step whose
     * first action starts the timer, or a missing local session, opens a new local session first.
     */
    void append(const SolvingStep &step, platform::Date stepDate);
    /**
     * Files a step into the first session with `sessionID`, timed against that session's own start; when
     * no session has the ID, a session with that ID and `sessionStartDate` is added at the end. The local
     * session does not change.
     */
    void append(const SolvingStep &step, const QString &sessionID, platform::Date sessionStartDate, platform::Date stepDate);

    /**
     * The local session; when there is none (or no session has its ID), the last session. A history without
     * sessions gives an empty session with an empty ID.
     */
    TimedSolvingSession currentSession() const;
    /** The position of the first session with `sessionID`; nothing when the ID is absent or unknown. */
    std::optional<qsizetype> sessionIndex(const std::optional<QString> &sessionID) const;
    /**
     * For the first session with `sessionID`: each step's shorthand mapped to the absolute times of the steps
     * with that text, in stored order. Empty when no session has the ID.
     */
    QHash<QString, QList<double>> stepTimesByShorthand(const QString &sessionID) const;

    /** The latest absolute time of a step that resets the timer, or nothing. */
    std::optional<double> timerResetTime() const;
    bool hasTimerReset() const { return timerResetTime().has_value(); }

    /** The seconds during which the timer ran, worked out from the timer steps, from the last reset on. */
    double derivedElapsedSolvingTime() const;
    /** The seconds the sessions' steps cover (union of each session's span), from the last reset on. */
    double elapsedTimeFromStepTimes() const;

    /**
     * Moves step times of a session back to the times the database recorded, where a step is stored more than
     * a second later than its row says. Returns whether anything changed; false for an unknown session.
     */
    bool reconcileStepTimes(const QString &sessionID, const QList<StepRecord> &stepRecords);
    /**
     * Removes the steps a session holds more often than the database rows of that session (only for texts that
     * some row carries). Returns whether anything changed; false for an unknown session.
     */
    bool reconcileSession(const QString &sessionID, const QList<StepRecord> &stepRecords);

    /** {"t": elapsed seconds, "s": [sessions]}; the local session is never written. */
    nlohmann::ordered_json toJSON() const;
    /**
     * Decodes the form toJSON() writes; the result has no local session.
     * \throws KTDecodingError when "t" or "s" is missing or anything inside cannot be read.
     */
    static SolvingHistory fromJSON(const nlohmann::ordered_json &json);

    bool operator==(const SolvingHistory &) const = default;

private:
    struct DecodedTag
    {
    };
    explicit SolvingHistory(DecodedTag) { }

    TimedSolvingSession *firstSession(const QString &sessionID);

    double m_elapsedSolvingTime = 0.0;
    QList<TimedSolvingSession> m_sessions;
    std::optional<QString> m_localSessionID;
};

template<>
struct nlohmann::adl_serializer<SolvingHistory>
{
    static SolvingHistory from_json(const nlohmann::ordered_json &json) { return SolvingHistory::fromJSON(json); }
    static void to_json(nlohmann::ordered_json &json, const SolvingHistory &history) { json = history.toJSON(); }
};
