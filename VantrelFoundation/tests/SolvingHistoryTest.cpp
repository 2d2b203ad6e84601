/*
 * Checks how a solving history files steps into sessions, writes and reads its JSON, derives
 * elapsed time and reconciles stored step times with rows kept elsewhere. Small builders make
 * sessions from pairs of offset and step. Inside a session a time is an offset in seconds from the
 * session's start, while append() and the rows use absolute dates, so many expectations are a
 * difference of the two. The fixture holds the clock at S, which gives sessions opened by the
 * history itself a known start. Elapsed times are checked by a table of cases, and session IDs by
 * a test of their own.
 */
#include <VantrelFoundation/Model/SolvingHistory.h>

#include <KTFoundation/Errors/KTDecodingError.h>
#include <Platform/Core/Dates/Clock.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

using Json = nlohmann::ordered_json;
using Action = SolvingStep::Action;
using platform::Date;

namespace
{

// Sums such as S + 98.5 are exact in a double, which lets offsets be compared with EXPECT_EQ.
constexpr double S = 700000000.0; // a session start, in seconds since the reference date

Date at(double seconds)
{
    return Date::fromSecondsSinceReferenceDate(seconds);
}

// The row is fixed at 0, so the column and the value alone tell two changes apart.
SolvingStep change(qint64 column, const char16_t *value)
{
    return SolvingStep(Action::change({column, 0}, QString::fromUtf16(value)));
}

const SolvingStep startTimer(Action::startTimer());
const SolvingStep stopTimer(Action::stopTimer());
const SolvingStep resetTimer(Action::resetTimer());

// Appends straight to the session's list in the order given, without sorting, so a test can store
// steps out of order or before the session's start.
TimedSolvingSession session(const char *id, double start, std::initializer_list<std::pair<double, SolvingStep>> steps)
{
    TimedSolvingSession made(at(start), QString::fromLatin1(id));
    for (const auto &[time, step] : steps)
        made.timedSolvingSteps().append(TimedSolvingStep {time, step});
    return made;
}

// Replaces the session that a new history opens by itself, so the history holds exactly the
// sessions given.
SolvingHistory historyOf(QList<TimedSolvingSession> sessions)
{
    SolvingHistory history;
    history.setSessions(std::move(sessions));
    return history;
}

// Builds the stored row of a step in session "A". Its text is the step's own shorthand, which ties
// rows to steps, and its timestamp is absolute: S + 10.01 stands for offset 10.01 in a session
// started at S.
StepRecord row(const SolvingStep &step, double timestamp)
{
    return StepRecord {std::nullopt, QStringLiteral("A"), 0, step.shorthandDescription(), at(timestamp)};
}

class SolvingHistoryTest : public testing::Test
{
protected:
    // Declared before scopedClock, which is initialised from it; members are built in this order
    // and destroyed in reverse.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(at(S));
    platform::ScopedClock scopedClock {clock};
};

} // namespace

TEST_F(SolvingHistoryTest, LocalStepsGoToTheLocalSessionAndTimerStartsOpenSessions)
{
    SolvingHistory history;
    ASSERT_EQ(history.sessions().size(), 1);
    EXPECT_EQ(history.localSessionID(), history.sessions().first().sessionID());
    // 32 hex digits and four hyphens.
    EXPECT_EQ(history.sessions().first().sessionID().size(), 36);
    EXPECT_EQ(history.sessions().first().startDate(), at(S));

    history.append(change(0, u"A"), at(S + 2.5));
    ASSERT_EQ(history.sessions().first().timedSolvingSteps().size(), 1);
    EXPECT_EQ(history.sessions().first().timedSolvingSteps().first().timeSinceSessionStart, 2.5);

    // A step whose second action starts the timer opens nothing.
    history.append(SolvingStep {Action::reset(), Action::startTimer()}, at(S + 3));
    EXPECT_EQ(history.sessions().size(), 1);

    // One that starts with it opens a new local session, started now, even if the old one were empty.
    clock->advance(10);
    // The manual clock stands at S + 10 for both the new session's start and the step, so the
    // step's offset is exactly 0.
    history.append(startTimer, clock->now());
    ASSERT_EQ(history.sessions().size(), 2);
    EXPECT_EQ(history.currentSession().sessionID(), history.sessions().last().sessionID());
    EXPECT_EQ(history.sessions().last().timedSolvingSteps().first().timeSinceSessionStart, 0.0);
    EXPECT_NE(history.sessions().first().sessionID(), history.sessions().last().sessionID());
}

TEST_F(SolvingHistoryTest, StepsFiledUnderASessionIDUseThatSessionsStart)
{
    SolvingHistory history;
    const QString local = *history.localSessionID();
    // Keeps the local session in front, so the local ID still names a session in the list.
    history.setSessions({history.sessions().first(), session("REMOTE", S - 100, {})});

    // REMOTE started at S - 100, so a step at S + 10 lies 110 seconds in; the start passed here, S
    // - 50, would have given 60.
    history.append(change(1, u"B"), QStringLiteral("REMOTE"), at(S - 50), at(S + 10));
    EXPECT_EQ(history.sessions()[1].timedSolvingSteps().first().timeSinceSessionStart, 110.0); // its own start, not the given one

    // An ID not in the list opens a session with the start passed in: S + 25 less S + 20 gives
    // offset 5.
    history.append(change(2, u"C"), QStringLiteral("NEW"), at(S + 20), at(S + 25));
    ASSERT_EQ(history.sessions().size(), 3);
    EXPECT_EQ(history.sessions()[2].sessionID(), QStringLiteral("NEW"));
    EXPECT_EQ(history.sessions()[2].startDate(), at(S + 20));
    EXPECT_EQ(history.sessions()[2].timedSolvingSteps().first().timeSinceSessionStart, 5.0);
    // Filing steps under other IDs leaves the local session current, even though NEW is now last
    // in the list.
    EXPECT_EQ(history.localSessionID(), local);
    EXPECT_EQ(history.currentSession().sessionID(), local);

    EXPECT_EQ(history.sessionIndex(QStringLiteral("NEW")), 2);
    EXPECT_EQ(history.sessionIndex(QStringLiteral("nope")), std::nullopt);
    EXPECT_EQ(history.sessionIndex(std::nullopt), std::nullopt);
}

TEST_F(SolvingHistoryTest, StepTimesByShorthandAreAbsoluteAndInStoredOrder)
{
    // Both copies of the change share one key, and their times stay in stored order, S + 5 before
    // S + 1. The stop step's key is a single backslash.
    const SolvingHistory history = historyOf({session("A", S, {{5, change(0, u"A")}, {1, change(0, u"A")}, {2, stopTimer}})});
    const auto times = history.stepTimesByShorthand(QStringLiteral("A"));
    EXPECT_EQ(times.size(), 2);
    EXPECT_EQ(times.value(QStringLiteral("e@(0/0:A)")), (QList<double> {S + 5, S + 1}));
    EXPECT_EQ(times.value(QStringLiteral("\\")), (QList<double> {S + 2}));
    EXPECT_TRUE(history.stepTimesByShorthand(QStringLiteral("B")).isEmpty());
}

TEST_F(SolvingHistoryTest, JsonFormAndDecodedHistoryHasNoLocalSession)
{
    SolvingHistory history(42.5);
    history.setSessions({session("11111111-2222-3333-4444-555555555555", 700000000.25, {{12.3456, change(3, u"A")}, {-0.001, startTimer}})});
    // Compared as text, so the order of the members counts as well. Step times are cut down to
    // hundredths towards the lower value: 12.3456 becomes 12.34 and -0.001 becomes -0.01. The
    // session's start keeps its full fraction.
    EXPECT_EQ(history.toJSON().dump(),
        R"j({"t":42.5,"s":[{"id":"11111111-2222-3333-4444-555555555555","t":700000000.25,"s":[{"t":12.34,"s":{"a":["e@(3/0:A)"]}},)j"
        R"j({"t":-0.01,"s":{"a":["/"]}}]}]})j");

    // The JSON has no member for the local session, which is why a decoded history has none until
    // a step opens one.
    SolvingHistory decoded = Json::parse(history.toJSON().dump()).get<SolvingHistory>();
    EXPECT_EQ(decoded.localSessionID(), std::nullopt);
    EXPECT_EQ(decoded.elapsedSolvingTime(), 42.5);
    EXPECT_EQ(decoded.currentSession().sessionID(), QStringLiteral("11111111-2222-3333-4444-555555555555"));
    EXPECT_EQ(decoded.sessions().first().timedSolvingSteps()[0].timeSinceSessionStart, 12.34);

    // The first step after loading opens a new session.
    decoded.append(change(1, u"B"), at(S + 1));
    EXPECT_EQ(decoded.sessions().size(), 2);
    EXPECT_EQ(decoded.currentSession().timedSolvingSteps().size(), 1);
}

TEST_F(SolvingHistoryTest, StoredStepTimesSurviveRepeatedSaves)
{
    // Two-decimal times can fall just short of a whole number of hundredths in binary: 0.29 * 100
    // gives 28.999999999999996, and a bare floor would store 0.28. The negative values check the
    // same on the other side of zero.
    for (const double time : {0.29, 0.57, 1.13, 4.35, 8.2, 12.34, 1234.56, -0.29, -2.01}) {
        Json json = TimedSolvingStep {time, stopTimer};
        // Each pass decodes the stored time and writes it again, as loading and saving a file
        // would.
        for (int save = 0; save < 3; ++save)
            json = Json(json.get<TimedSolvingStep>());
        EXPECT_EQ(json["t"].get<double>(), time) << time;
    }
}

TEST_F(SolvingHistoryTest, DecodingFillsOptionalMembersAndFailsOnRequiredOnes)
{
    // A missing ID and a null ID each get a fresh one, and a missing step list reads as empty. The
    // start time "t" is given in both sessions because it is required.
    const SolvingHistory decoded = Json::parse(R"j({"t":0,"s":[{"t":5},{"id":null,"t":6,"s":[]}]})j").get<SolvingHistory>();
    ASSERT_EQ(decoded.sessions().size(), 2);
    EXPECT_EQ(decoded.sessions()[0].sessionID().size(), 36);
    EXPECT_NE(decoded.sessions()[0].sessionID(), decoded.sessions()[1].sessionID());
    EXPECT_TRUE(decoded.sessions()[0].timedSolvingSteps().isEmpty());
    EXPECT_EQ(decoded.sessions()[0].startDate(), at(5));
    // An empty session list is valid, and decoding does not add a session to it.
    EXPECT_TRUE(Json::parse(R"j({"t":0,"s":[]})j").get<SolvingHistory>().sessions().isEmpty());

    struct Case
    {
        const char *json;
        QStringList path;
    };
    // A missing member is reported at the object that lacks it, so a session without "t" ends at
    // "Index 0". A member of the wrong type is reported at its own key, as with "id" set to 7. An
    // unreadable action text is traced all the way down to its place in the step's "a" list.
    const Case cases[] = {
        {R"j({"s":[]})j", {}},
        {R"j({"t":0})j", {}},
        {R"j({"t":"0","s":[]})j", {QStringLiteral("t")}},
        {R"j({"t":0,"s":[{"id":"X"}]})j", {QStringLiteral("s"), QStringLiteral("Index 0")}},
        {R"j({"t":0,"s":[{"id":7,"t":0}]})j", {QStringLiteral("s"), QStringLiteral("Index 0"), QStringLiteral("id")}},
        {R"j({"t":0,"s":[{"t":0,"s":[{"t":1}]}]})j", {QStringLiteral("s"), QStringLiteral("Index 0"), QStringLiteral("s"), QStringLiteral("Index 0")}},
        {R"j({"t":0,"s":[{"t":0,"s":[{"t":1,"s":{"a":["e@(1)"]}}]}]})j",
            {QStringLiteral("s"), QStringLiteral("Index 0"), QStringLiteral("s"), QStringLiteral("Index 0"), QStringLiteral("s"), QStringLiteral("a"),
                QStringLiteral("Index 0")}},
    };
    for (const Case &c : cases) {
        try {
            (void)Json::parse(c.json).get<SolvingHistory>();
            // Records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.json << " decoded";
        } catch (const KTDecodingError &error) {
            EXPECT_EQ(error.codingPath(), c.path) << c.json << ": " << error.what();
        }
    }
}

namespace
{

// The two expected values can differ: timerTime follows the timer actions, while stepTimeSpan
// looks at when steps happened. A session with no timer start has 0 for the first and may have any
// span for the second.
struct TimeCase
{
    const char *name;
    QList<TimedSolvingSession> sessions;
    double timerTime;
    double stepTimeSpan;
};

} // namespace

class SolvingHistoryTimeTest : public testing::TestWithParam<TimeCase>
{
};

TEST_P(SolvingHistoryTimeTest, TimerAndStepSpans)
{
    const SolvingHistory history = historyOf(GetParam().sessions);
    EXPECT_DOUBLE_EQ(history.derivedElapsedSolvingTime(), GetParam().timerTime);
    EXPECT_DOUBLE_EQ(history.elapsedTimeFromStepTimes(), GetParam().stepTimeSpan);
}

// A timer left running counts to its session's last step, so TwoSessions gives 20 + 10. A reset
// discards all earlier time, previous sessions included, leaving 5 to 10 of the second session. A
// session's step span runs from its start, or from an earlier negative step, to its last step, and
// overlaps count once: S to S + 65 and S + 30 to S + 80 merge into 80 seconds, and a step at -3
// makes that 83.
INSTANTIATE_TEST_SUITE_P(Histories, SolvingHistoryTimeTest,
    testing::Values(TimeCase {"Empty", {}, 0, 0},
        TimeCase {"TwoSessions",
            {session("1", S, {{0, startTimer}, {10, change(0, u"A")}, {20, stopTimer}}), session("2", S + 50, {{0, startTimer}, {10, change(1, u"B")}})}, 30,
            30},
        TimeCase {"ResetInSecondSession",
            {session("1", S, {{0, startTimer}, {10, change(0, u"A")}, {20, stopTimer}}),
                session("2", S + 50, {{0, startTimer}, {5, resetTimer}, {10, change(1, u"B")}})},
            5, 5},
        TimeCase {"StepsOutOfOrderAreSortedByTime", {session("1", S, {{20, stopTimer}, {0, startTimer}, {10, change(0, u"A")}})}, 20, 20},
        TimeCase {
            "StopInTheStartingStepIsIgnored", {session("1", S, {{0, SolvingStep {Action::startTimer(), Action::stopTimer()}}, {8, change(0, u"A")}})}, 8, 8},
        TimeCase {"SecondStartWhileRunningChangesNothing", {session("1", S, {{0, startTimer}, {4, startTimer}, {6, stopTimer}, {9, stopTimer}})}, 6, 9},
        TimeCase {"TimerDoesNotCarryAcrossSessions", {session("1", S, {{0, startTimer}}), session("2", S + 10, {{5, stopTimer}})}, 0, 5},
        TimeCase {"OverlappingSessionsCountOnce",
            {session("1", S, {{5, change(0, u"A")}, {65, change(0, u"B")}}), session("2", S + 30, {{10, change(1, u"A")}, {50, change(1, u"B")}})}, 0, 80},
        TimeCase {"NegativeStepTimeStartsTheSpanEarlier",
            {session("1", S, {{5, change(0, u"A")}, {65, change(0, u"B")}, {-3, change(0, u"C")}}),
                session("2", S + 30, {{10, change(1, u"A")}, {50, change(1, u"B")}})},
            0, 83},
        TimeCase {"SingleStepAtZeroAddsNothing", {session("1", S, {{0, change(0, u"A")}})}, 0, 0},
        TimeCase {
            "TouchingIntervalsMerge", {session("1", S, {{0, startTimer}, {10, stopTimer}}), session("2", S + 10, {{0, startTimer}, {10, stopTimer}})}, 20, 20}),
    [](const testing::TestParamInfo<TimeCase> &info) { return std::string(info.param.name); });

TEST_F(SolvingHistoryTest, TimerResetTimeIsTheLatestReset)
{
    EXPECT_FALSE(historyOf({session("1", S, {{1, startTimer}})}).hasTimerReset());
    // The resets fall at S + 30, S + 1 and S + 7, so the latest is neither the last one stored nor
    // in the last session.
    const SolvingHistory history = historyOf({session("1", S, {{30, resetTimer}, {1, resetTimer}}), session("2", S + 5, {{2, resetTimer}})});
    EXPECT_EQ(history.timerResetTime(), S + 30);
}

TEST_F(SolvingHistoryTest, ReconcileStepTimesMovesOnlyLateStepsBack)
{
    // The first step is stored 1.5 seconds after its row (100.0 against 98.5) and moves. The
    // second is 0.5 late and the third 10 early, so both stay.
    SolvingHistory history = historyOf({session("A", S, {{100.0, change(0, u"A")}, {101.0, change(1, u"B")}, {50.0, change(2, u"C")}})});
    const QList<StepRecord> rows {row(change(1, u"B"), S + 100.5), row(change(0, u"A"), S + 98.5), row(change(2, u"C"), S + 60.0)};
    EXPECT_TRUE(history.reconcileStepTimes(QStringLiteral("A"), rows));
    const auto &steps = history.sessions().first().timedSolvingSteps();
    EXPECT_EQ(steps[0].timeSinceSessionStart, 98.5);
    EXPECT_EQ(steps[1].timeSinceSessionStart, 101.0); // only half a second late: stays
    EXPECT_EQ(steps[2].timeSinceSessionStart, 50.0); // never moves later
    // The result tells whether anything changed. The same rows find nothing left to move, and an
    // unknown session ID has nothing to change.
    EXPECT_FALSE(history.reconcileStepTimes(QStringLiteral("A"), rows));
    EXPECT_FALSE(history.reconcileStepTimes(QStringLiteral("unknown"), rows));
}

TEST_F(SolvingHistoryTest, ReconcileStepTimesTakesRowsOfOneTextInTimeOrder)
{
    // Two identical steps, both stored late; the rows arrive in any order.
    SolvingHistory history = historyOf({session("A", S, {{20.0, change(0, u"A")}, {40.0, change(0, u"A")}})});
    // In time order the row at 10 goes to the step at 20 and the row at 30 to the step at 40.
    // Paired in order of arrival, the first step would face 30 and stay at 20.
    EXPECT_TRUE(history.reconcileStepTimes(QStringLiteral("A"), {row(change(0, u"A"), S + 30.0), row(change(0, u"A"), S + 10.0)}));
    EXPECT_EQ(history.sessions().first().timedSolvingSteps()[0].timeSinceSessionStart, 10.0);
    EXPECT_EQ(history.sessions().first().timedSolvingSteps()[1].timeSinceSessionStart, 30.0);
}

TEST_F(SolvingHistoryTest, ReconcileSessionRemovesSurplusCopies)
{
    const SolvingStep a = change(0, u"A");
    const SolvingStep check(Action::check({{0, 0}}));
    // Two copies of one change face a single row at 10.01; the copy at 10.00 is nearer and stays,
    // the one at 10.03 goes. The check stays although its row is half a second off, and the last
    // change stays although no row has its text.
    SolvingHistory history = historyOf({session("A", S, {{10.00, a}, {10.03, a}, {12.0, check}, {13.0, change(1, u"B")}})});
    EXPECT_TRUE(history.reconcileSession(QStringLiteral("A"), {row(a, S + 10.01), row(check, S + 12.5)}));
    const auto &steps = history.sessions().first().timedSolvingSteps();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0].timeSinceSessionStart, 10.00);
    EXPECT_EQ(steps[1].step, check);
    EXPECT_EQ(steps[2].step, change(1, u"B"));
}

TEST_F(SolvingHistoryTest, ReconcileSessionPrefersCloseMatchesOverOrder)
{
    // The row at 10.03 must take the second copy, so the first (unmatched by time) is the surplus one.
    const SolvingStep a = change(0, u"A");
    // The row at 10.01 is 0.02 from the second copy and 5.01 from the first. Pairing by order
    // would keep the step at 5.0.
    SolvingHistory history = historyOf({session("A", S, {{5.0, a}, {10.03, a}})});
    EXPECT_TRUE(history.reconcileSession(QStringLiteral("A"), {row(a, S + 10.01)}));
    ASSERT_EQ(history.sessions().first().timedSolvingSteps().size(), 1);
    EXPECT_EQ(history.sessions().first().timedSolvingSteps().first().timeSinceSessionStart, 10.03);
}

TEST_F(SolvingHistoryTest, ReconcileSessionLeavesMatchingSessionsAlone)
{
    const SolvingStep a = change(0, u"A");
    const SolvingHistory original = historyOf({session("A", S, {{10.0, a}, {11.0, stopTimer}})});
    SolvingHistory history = original;
    // The rows come in the opposite order to the steps, which alone must not count as a
    // difference.
    EXPECT_FALSE(history.reconcileSession(QStringLiteral("A"), {row(stopTimer, S + 11.0), row(a, S + 10.0)}));
    EXPECT_EQ(history, original);
    // An empty row list removes nothing; it is not taken to mean that every step is surplus.
    EXPECT_FALSE(history.reconcileSession(QStringLiteral("A"), {}));
    EXPECT_FALSE(history.reconcileSession(QStringLiteral("B"), {row(a, S + 10.0)}));
    EXPECT_EQ(history, original);
}

TEST(SolvingSessionIDTest, NewSessionsTakeDistinctRandomUUIDsInUpperCase)
{
    // The third group starts with 4, the version of random UUIDs, and the fourth with 8, 9, A or
    // B, the standard variant.
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = makeSolvingSessionID();
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        const QUuid uuid = QUuid::fromString(id);
        EXPECT_EQ(uuid.version(), QUuid::Random);
        EXPECT_EQ(uuid.variant(), QUuid::DCE);
        // QUuid writes lower case, so its text is raised before it is compared with the ID.
        EXPECT_EQ(uuid.toString(QUuid::WithoutBraces).toUpper(), id);
        seen.insert(id);
    }
    // A repeated ID would collapse in the set and leave the count below 1000.
    EXPECT_EQ(seen.size(), 1000);
}
