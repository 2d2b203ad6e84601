/*
 * Files solving steps into sessions, derives solving times from them and brings a session into
 * line with database rows. A step's time is stored relative to its session's start, so times from
 * different sessions are made absolute before they are compared or merged. Local steps follow
 * m_localSessionID, while steps from elsewhere name their session. Both time calculations build
 * intervals, cut them at the latest timer reset and pass them to unionLength(), so sessions that
 * overlap count once. The reconcile methods pair steps with rows by shorthand text, then by time
 * or order.
 */
#include "SolvingHistory.h"

#include <VantrelFoundation/Model/JsonCoding.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

using namespace ModelJson;

namespace
{

// A stretch of absolute time in seconds.
struct Interval
{
    double start = 0.0;
    double end = 0.0;
};

// Length of the union; touching intervals merge.
double unionLength(std::vector<Interval> intervals)
{
    if (intervals.empty())
        return 0.0;
    // After sorting by start, an interval can only touch or overlap the current run or begin a new
    // one. For 0–10, 5–12, 12–15 and 20–25 the runs are 0–15 and 20–25, which gives 20.
    std::stable_sort(intervals.begin(), intervals.end(), [](const Interval &a, const Interval &b) { return a.start < b.start; });
    double total = 0.0;
    Interval current = intervals.front();
    for (std::size_t i = 1; i < intervals.size(); ++i) {
        const Interval &next = intervals[i];
        if (!(next.start > current.end)) {
            // The maximum matters for a nested interval: 2–4 after 0–10 must not shorten the run
            // to 4.
            current.end = std::max(current.end, next.end);
        } else {
            total += current.end - current.start;
            current = next;
        }
    }
    // The loop adds a run when the next one begins, so the last run is still to be added here.
    return total + (current.end - current.start);
}

// Indices of a session's steps ordered by time; equal times keep their stored order.
std::vector<qsizetype> indicesByTime(const QList<TimedSolvingStep> &steps)
{
    // Sorting indices rather than steps leaves the session untouched and lets reconcileSession()
    // mark steps by their stored position.
    std::vector<qsizetype> order(std::size_t(steps.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return steps[a].timeSinceSessionStart < steps[b].timeSinceSessionStart; });
    return order;
}

} // namespace

SolvingHistory::SolvingHistory(double elapsedSolvingTime)
    : m_elapsedSolvingTime(elapsedSolvingTime)
{
    startNewSession();
}

void SolvingHistory::startNewSession()
{
    TimedSolvingSession session(platform::Date::now(), makeSolvingSessionID());
    // The ID has to be read before the session is moved into the list.
    m_localSessionID = session.sessionID();
    m_sessions.append(std::move(session));
}

// The pointer refers into m_sessions, so it holds only until a session is added or the list is
// replaced.
TimedSolvingSession *SolvingHistory::firstSession(const QString &sessionID)
{
    for (TimedSolvingSession &session : m_sessions) {
        if (session.sessionID() == sessionID)
            return &session;
    }
    return nullptr;
}

void SolvingHistory::append(const SolvingStep &step, platform::Date stepDate)
{
    // Only the first action counts: a step that starts the timer begins a new session.
    if (!step.actions().isEmpty() && step.actions().first().kind() == SolvingStep::Action::Kind::startTimer)
        startNewSession();
    // Catches a decoded history, which has no local ID, and a list replaced by setSessions() that
    // lacks the local session. After the call above the new session is found, so a second one is
    // not opened.
    if (!m_localSessionID || !sessionIndex(m_localSessionID))
        startNewSession();
    // Looked up after any new session is added, since adding one may move the list's storage.
    TimedSolvingSession *session = firstSession(*m_localSessionID);
    Q_ASSERT(session);
    // The offset is negative when the step's date is earlier than the session's start, as can
    // happen when the session was opened just now for a step dated a moment before.
    session->timedSolvingSteps().append(TimedSolvingStep {stepDate.secondsSince(session->startDate()), step});
}

void SolvingHistory::append(const SolvingStep &step, const QString &sessionID, platform::Date sessionStartDate, platform::Date stepDate)
{
    // A known session keeps its own start and sessionStartDate is ignored. With a session started
    // at 100, a step at 130 is stored as 30 even if the caller passes a start of 120. A step that
    // starts the timer opens no new session here.
    if (TimedSolvingSession *session = firstSession(sessionID)) {
        session->timedSolvingSteps().append(TimedSolvingStep {stepDate.secondsSince(session->startDate()), step});
        return;
    }
    TimedSolvingSession session(sessionStartDate, sessionID);
    session.timedSolvingSteps().append(TimedSolvingStep {stepDate.secondsSince(sessionStartDate), step});
    m_sessions.append(std::move(session));
}

// Returns a copy, so changes made to it do not reach the history.
TimedSolvingSession SolvingHistory::currentSession() const
{
    if (const auto index = sessionIndex(m_localSessionID))
        return m_sessions.at(*index);
    if (!m_sessions.isEmpty())
        return m_sessions.last();
    return TimedSolvingSession(platform::Date(), QString());
}

std::optional<qsizetype> SolvingHistory::sessionIndex(const std::optional<QString> &sessionID) const
{
    if (!sessionID)
        return std::nullopt;
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions[i].sessionID() == *sessionID)
            return i;
    }
    return std::nullopt;
}

QHash<QString, QList<double>> SolvingHistory::stepTimesByShorthand(const QString &sessionID) const
{
    QHash<QString, QList<double>> times;
    const auto index = sessionIndex(sessionID);
    if (!index)
        return times;
    const TimedSolvingSession &session = m_sessions[*index];
    for (const TimedSolvingStep &step : session.timedSolvingSteps())
        times[step.step.shorthandDescription()].append(session.absoluteTime(step));
    return times;
}

std::optional<double> SolvingHistory::timerResetTime() const
{
    std::optional<double> latest;
    for (const TimedSolvingSession &session : m_sessions) {
        for (const TimedSolvingStep &step : session.timedSolvingSteps()) {
            if (!step.step.resetsTimer())
                continue;
            const double time = session.absoluteTime(step);
            // The first reset is taken whatever its value, because times before the reference date
            // are negative and a starting value of 0 would hide them.
            if (!latest || time > *latest)
                latest = time;
        }
    }
    return latest;
}

// Replays each session's timer steps in time order and collects the stretches in which the timer
// ran. In a session started at 1000 with a start at 0, a stop at 60, a start at 100 and a last
// step at 130, they are 1000–1060 and 1100–1130, 90 seconds. A reset at 1050 that does not itself
// start or stop the timer leaves 10 + 30 = 40.
double SolvingHistory::derivedElapsedSolvingTime() const
{
    std::vector<Interval> intervals;
    for (const TimedSolvingSession &session : m_sessions) {
        const QList<TimedSolvingStep> &steps = session.timedSolvingSteps();
        if (steps.isEmpty())
            continue;
        // Stored order need not be time order, as steps may arrive late or be moved by
        // reconcileStepTimes().
        const std::vector<qsizetype> order = indicesByTime(steps);
        // The timer starts stopped in every session; nothing carries over.
        bool running = false;
        double runningSince = 0.0;
        for (const qsizetype index : order) {
            const TimedSolvingStep &step = steps[index];
            const double time = session.absoluteTime(step);
            // A start while the timer runs falls through, so the run keeps its earlier beginning;
            // a stop while it stands still has no effect either.
            if (step.step.startsTimer() && !running) {
                running = true; // a stop in the same step is ignored
                runningSince = time;
            } else if (step.step.stopsTimer() && running) {
                intervals.push_back({runningSince, time});
                running = false;
            }
        }
        // A run without a stop ends at the session's last step of any kind, not at the present
        // moment.
        if (running)
            intervals.push_back({runningSince, session.absoluteTime(steps[order.back()])});
    }
    // Without a reset the cut-off is the lowest double, which leaves every start as it is.
    const double cutOff = timerResetTime().value_or(std::numeric_limits<double>::lowest());
    std::vector<Interval> kept;
    for (Interval interval : intervals) {
        interval.start = std::max(interval.start, cutOff);
        // Drops runs that ended by the reset, whose start now lies at or after their end, and runs
        // of no length, such as a start that is the session's last step.
        if (interval.end > interval.start)
            kept.push_back(interval);
    }
    return unionLength(std::move(kept));
}

// Counts each session from its start to its last step, pauses included, whatever the timer did.
double SolvingHistory::elapsedTimeFromStepTimes() const
{
    const double cutOff = timerResetTime().value_or(std::numeric_limits<double>::lowest());
    std::vector<Interval> spans;
    for (const TimedSolvingSession &session : m_sessions) {
        const QList<TimedSolvingStep> &steps = session.timedSolvingSteps();
        if (steps.isEmpty())
            continue;
        const auto [lowest, highest] = std::minmax_element(steps.cbegin(), steps.cend(),
            [](const TimedSolvingStep &a, const TimedSolvingStep &b) { return a.timeSinceSessionStart < b.timeSinceSessionStart; });
        const double start = session.startDate().secondsSinceReferenceDate;
        // The span begins at the session's start unless a step lies before it. With a start of
        // 500, offsets 5 and 40 give 500–540, while offsets -2 and 40 give 498–540.
        Interval span {lowest->timeSinceSessionStart > 0 ? start : start + lowest->timeSinceSessionStart, start + highest->timeSinceSessionStart};
        span.start = std::max(span.start, cutOff);
        if (span.end > span.start)
            spans.push_back(span);
    }
    return unionLength(std::move(spans));
}

bool SolvingHistory::reconcileStepTimes(const QString &sessionID, const QList<StepRecord> &stepRecords)
{
    TimedSolvingSession *session = firstSession(sessionID);
    if (!session)
        return false;

    // Sorted in a copy because the rows may come in any order, and the times queued for each text
    // below must run from earliest to latest.
    QList<StepRecord> rows = stepRecords;
    std::stable_sort(rows.begin(), rows.end(),
        [](const StepRecord &a, const StepRecord &b) { return a.timestamp.secondsSinceReferenceDate < b.timestamp.secondsSinceReferenceDate; });
    QHash<QString, QList<double>> recordedTimes;
    for (const StepRecord &row : std::as_const(rows))
        recordedTimes[row.stepData].append(row.timestamp.secondsSinceReferenceDate);

    const double start = session->startDate().secondsSinceReferenceDate;
    bool changed = false;
    // The first stored step with a text is paired with the earliest row of that text, the second
    // with the next, and so on. Steps beyond the number of rows keep their times.
    for (TimedSolvingStep &step : session->timedSolvingSteps()) {
        const auto it = recordedTimes.find(step.step.shorthandDescription());
        if (it == recordedTimes.end() || it->isEmpty())
            continue;
        // The row is used up even if the step stays put, which keeps later pairs aligned. With a
        // start of 1000 and a row at 1010 the recorded offset is 10: a step at 12.5 moves to 10,
        // while steps at 10.8 or 7 stay.
        const double recorded = it->takeFirst() - start;
        // Only steps stored later than the database says move, and only back.
        if (step.timeSinceSessionStart - recorded > 1.0) {
            step.timeSinceSessionStart = recorded;
            changed = true;
        }
    }
    return changed;
}

bool SolvingHistory::reconcileSession(const QString &sessionID, const QList<StepRecord> &stepRecords)
{
    TimedSolvingSession *session = firstSession(sessionID);
    if (!session)
        return false;
    // A reference to the session's own list, so the indices gathered below hold only as long as
    // that list is not changed; it is replaced at the very end.
    const QList<TimedSolvingStep> &steps = session->timedSolvingSteps();

    // The steps not yet claimed by a row, grouped by text and earliest first. What the two passes
    // leave here is what may be removed.
    QHash<QString, QList<qsizetype>> indicesByText;
    for (const qsizetype index : indicesByTime(steps))
        indicesByText[steps[index].step.shorthandDescription()].append(index);

    // First pass: a row takes the step with its text whose time is within 0.05 s of the row's.
    QList<const StepRecord *> setAside;
    // Close matches go first so that a step a row confirms is kept. With steps of one text at 10,
    // 20 and 30 and rows at 30 and 14, the row at 30 claims its step, the row at 14 then takes 10,
    // and 20 is surplus. Keeping the first two would have lost 30.
    for (const StepRecord &row : stepRecords) {
        const auto it = indicesByText.find(row.stepData);
        if (it == indicesByText.end() || it->isEmpty()) {
            // Storing the address is sound because stepRecords is not changed while this method
            // runs.
            setAside.append(&row);
            continue;
        }
        const auto match = std::find_if(it->begin(), it->end(),
            [&](qsizetype index) { return std::abs(session->absoluteTime(steps[index]) - row.timestamp.secondsSinceReferenceDate) < 0.05; });
        if (match == it->end())
            setAside.append(&row);
        else
            it->erase(match);
    }
    // Second pass: rows without a close match take the first step left with their text.
    for (const StepRecord *row : std::as_const(setAside)) {
        // A row that finds no step left is passed over; steps missing from the session are not
        // added.
        const auto it = indicesByText.find(row->stepData);
        if (it != indicesByText.end() && !it->isEmpty())
            it->removeFirst();
    }

    // Steps left over under a text some row carries are surplus; texts no row carries are not touched.
    QSet<qsizetype> surplus;
    // With no rows at all this set stays empty and nothing is removed, so an empty query result
    // cannot clear a session.
    QSet<QString> rowTexts;
    for (const StepRecord &row : stepRecords)
        rowTexts.insert(row.stepData);
    for (const QString &text : std::as_const(rowTexts)) {
        const auto it = indicesByText.constFind(text);
        if (it == indicesByText.cend())
            continue;
        for (const qsizetype index : *it)
            surplus.insert(index);
    }
    if (surplus.isEmpty())
        return false;

    QList<TimedSolvingStep> kept;
    kept.reserve(steps.size() - surplus.size());
    // Walks the stored positions, not the time order, so the remaining steps keep their sequence.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (!surplus.contains(i))
            kept.append(steps[i]);
    }
    session->setTimedSolvingSteps(std::move(kept));
    return true;
}

Json SolvingHistory::toJSON() const
{
    Json sessions = Json::array();
    for (const TimedSolvingSession &session : m_sessions)
        sessions.push_back(session.toJSON());
    Json json = Json::object();
    // The ordered JSON type keeps insertion order, so "t" is written before "s".
    json["t"] = m_elapsedSolvingTime;
    json["s"] = std::move(sessions);
    return json;
}

SolvingHistory SolvingHistory::fromJSON(const Json &json)
{
    // The tag constructor skips startNewSession(), so decoding adds no empty session of its own.
    // The first local step appended later opens one.
    SolvingHistory history {DecodedTag {}};
    history.m_elapsedSolvingTime = decodeMember(json, "t", decodeDouble);
    history.m_sessions = decodeMember(json, "s", [](const Json &value) {
        const Json &array = decodeArray(value);
        QList<TimedSolvingSession> sessions;
        sessions.reserve(qsizetype(array.size()));
        qsizetype index = 0;
        for (const Json &element : array) {
            sessions.append(nested(indexComponent(index++), [&] { return TimedSolvingSession::fromJSON(element); }));
        }
        return sessions;
    });
    // The local session ID stays absent, and the defaulted comparison includes it, so a history
    // that has a local session does not equal its own decoded copy.
    return history;
}
