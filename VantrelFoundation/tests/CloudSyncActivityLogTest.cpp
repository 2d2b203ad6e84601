// The sync activity log: what each recording keeps, the five most recent failures, the stored JSON form (read back
// as empty when it lacks a field always written), and the summaries failures are recorded under.

#include "ScriptedCloudDatabase.h"

#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>

#include <Platform/Core/Cloud/CloudError.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/Json.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

using State = CloudSyncActivityLog::State;
using Failure = CloudSyncActivityLog::RecentFailure;
using CloudSyncTesting::partialFailure;

// Small second counts keep the expected values readable: a date made from 12.5 shows up as 12.5 in
// the stored JSON.
platform::Date at(double seconds)
{
    return platform::Date::fromSecondsSinceReferenceDate(seconds);
}

class ActivityLog : public ::testing::Test
{
protected:
    // The key is removed as well, so each test starts from the empty state whatever the defaults
    // were opened with.
    void SetUp() override { m_defaults.removeObject(CloudSyncActivityLog::defaultsKey); }

    // Defaults with no file of their own: nothing of one test reaches the next.
    platform::UserDefaults m_defaults {u"in memory"_s};
    // Must stay below m_defaults: members are initialised in declaration order, and the log is
    // constructed from those defaults.
    CloudSyncActivityLog m_log {m_defaults};
};

TEST_F(ActivityLog, NothingStoredIsTheEmptyState)
{
    EXPECT_EQ(m_log.state(), State {});
    // A string where the log stores bytes has to read as the empty state, not as an error.
    m_defaults.setValue(CloudSyncActivityLog::defaultsKey, u"not data"_s);
    EXPECT_EQ(m_log.state(), State {});
}

TEST_F(ActivityLog, EachRecordingKeepsItsFields)
{
    m_log.recordFetchCompleted(0, 0, at(10));
    State expected;
    expected.lastFetchCompletedDate = at(10);
    EXPECT_EQ(m_log.state(), expected) << "a fetch that brought nothing leaves the last fetch with changes alone";

    // The second count is the steps. The fetch at 20 brings 4, and the empty one at 30 moves only
    // the completion date, so the date with changes stays 20 and the count stays 4.
    m_log.recordFetchCompleted(0, 4, at(20));
    m_log.recordFetchCompleted(0, 0, at(30));
    expected.lastFetchCompletedDate = at(30);
    expected.lastFetchWithRecordsDate = at(20);
    expected.lastFetchReceivedStepCount = 4;
    EXPECT_EQ(m_log.state(), expected);

    // Uploads overwrite while drops add up: 100 then 50 leaves 50 dated 41, whereas 3 and 2
    // dropped steps make 5, and each skipped puzzle adds one.
    m_log.recordStepUpload(100, at(40));
    m_log.recordStepUpload(50, at(41));
    m_log.recordPuzzleUpload(25, at(42));
    m_log.recordDroppedRemoteSteps(3);
    m_log.recordDroppedRemoteSteps(2);
    m_log.recordSkippedRemotePuzzle();
    m_log.recordSkippedRemotePuzzle();
    // `expected` still carries the fetch fields from above, so the comparison also shows that
    // upload recordings leave them untouched.
    expected.lastStepUploadDate = at(41);
    expected.lastStepUploadCount = 50;
    expected.lastPuzzleUploadDate = at(42);
    expected.lastPuzzleUploadCount = 25;
    expected.droppedRemoteStepCount = 5;
    expected.skippedRemotePuzzleCount = 2;
    EXPECT_EQ(m_log.state(), expected);
}

TEST_F(ActivityLog, KeepsTheFiveMostRecentFailuresAndMovesARepeatToTheFront)
{
    // Six different failures are one more than the log keeps, so the oldest, "failure 1", falls
    // out.
    for (int i = 1; i <= 6; ++i)
        m_log.recordFailure(u"failure "_s + QString::number(i), at(i));
    const auto summaries = [&] {
        QStringList list;
        for (const Failure &failure : m_log.state().recentFailures)
            list.append(failure.summary);
        return list;
    };
    EXPECT_EQ(summaries(), (QStringList {u"failure 6"_s, u"failure 5"_s, u"failure 4"_s, u"failure 3"_s, u"failure 2"_s}));

    // "failure 4" stands third in the list. The repeat takes it out of its place, raises its count
    // to 2 and gives it the new date; the others keep their order and none is dropped.
    m_log.recordFailure(u"failure 4"_s, at(100));
    EXPECT_EQ(summaries(), (QStringList {u"failure 4"_s, u"failure 6"_s, u"failure 5"_s, u"failure 3"_s, u"failure 2"_s}));
    EXPECT_EQ(m_log.state().recentFailures.first(), (Failure {u"failure 4"_s, 2, at(100)}));
}

TEST_F(ActivityLog, TheStoredFormIsOneJsonObjectWithAbsentDatesLeftOut)
{
    m_log.recordStepUpload(7, at(12.5));
    m_log.recordFailure(u"networkFailure: offline (4)"_s, at(13));
    const std::optional<QByteArray> stored = m_defaults.dataForKey(CloudSyncActivityLog::defaultsKey);
    ASSERT_TRUE(stored);
    // Compared byte for byte, which fixes the key order and the number format too (13 is written
    // as 13.0). Counts of zero are written, but the three dates not yet recorded have no key.
    EXPECT_EQ(*stored,
        QByteArray(R"json({"lastFetchReceivedPuzzleCount":0,"lastFetchReceivedStepCount":0,"lastStepUploadDate":12.5,"lastStepUploadCount":7,)json"
                   R"json("lastPuzzleUploadCount":0,"droppedRemoteStepCount":0,"skippedRemotePuzzleCount":0,)json"
                   R"json("recentFailures":[{"summary":"networkFailure: offline (4)","count":1,"lastDate":13.0}]})json"));
}

struct StoredCase
{
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char *name;
    const char *json;
    bool readable;
};

class StoredForm : public ActivityLog, public ::testing::WithParamInterface<StoredCase>
{
};

TEST_P(StoredForm, IsReadOnlyWithEveryFieldAlwaysWritten)
{
    m_defaults.setValue(CloudSyncActivityLog::defaultsKey, QByteArray(GetParam().json));
    const State state = m_log.state();
    // Readable is judged by differing from the empty state, so a readable case needs at least one
    // field that is not at its default.
    EXPECT_EQ(state != State {}, GetParam().readable);
    // The next recording replaces an unreadable value with what it writes.
    m_log.recordSkippedRemotePuzzle();
    // For the complete value the count goes from 6 to 7; for an unreadable one it starts again
    // from 0 and becomes 1.
    EXPECT_EQ(m_log.state().skippedRemotePuzzleCount, state.skippedRemotePuzzleCount + 1);
}

// Has no braces and no comma at either end, so that a case can close the object at once or append
// `recentFailures`. The dates are left out on purpose of the complete case: they are optional.
#define COUNTS                                                                                                                                                 \
    R"("lastFetchReceivedPuzzleCount":1,"lastFetchReceivedStepCount":2,"lastStepUploadCount":3,"lastPuzzleUploadCount":4,)"                                    \
    R"("droppedRemoteStepCount":5,"skippedRemotePuzzleCount":6)"
// One malformed entry among the failures makes the whole value unreadable, just as a missing count
// does; nothing is salvaged from the rest.
INSTANTIATE_TEST_SUITE_P(Values, StoredForm,
    ::testing::Values(StoredCase {"Complete", "{" COUNTS R"(,"recentFailures":[]})", true}, StoredCase {"WithoutRecentFailures", "{" COUNTS "}", false},
        StoredCase {"WithoutACount", R"({"lastFetchReceivedPuzzleCount":1,"recentFailures":[]})", false},
        StoredCase {"AFailureWithoutItsDate", "{" COUNTS R"(,"recentFailures":[{"summary":"x","count":1}]})", false}, StoredCase {"NotJson", "{", false},
        StoredCase {"AnArray", "[]", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ActivityLogSummaries, NameTheCodeOrGroupThePartialErrors)
{
    using Code = platform::CloudErrorCode;
    const auto cloud = [](Code code) { return platform::cloudError(code, u"The sync server said no."_s); };
    // Code 3 would be networkUnavailable in a cloud error. Here the domain differs, so the summary
    // is the bare description without name or number.
    const platform::Error other = platform::Error::withDescription(u"Elsewhere"_s, 3, u"A disk failed."_s);

    EXPECT_EQ(CloudSyncActivityLog::failureSummary(other), u"A disk failed."_s);
    EXPECT_EQ(CloudSyncActivityLog::failureSummary(cloud(Code::networkFailure)), u"networkFailure: The sync server said no. (4)"_s);
    EXPECT_EQ(CloudSyncActivityLog::failureSummary(cloud(Code::serverRecordChanged)), u"code14: The sync server said no. (14)"_s);
    // Partial errors are counted by name, the largest group first, and errors that are not cloud
    // errors fall under "other".
    EXPECT_EQ(CloudSyncActivityLog::failureSummary(partialFailure({cloud(Code::zoneNotFound), other, cloud(Code::zoneNotFound)})),
        u"partialFailure: zoneNotFound × 2, other × 1"_s);
    EXPECT_EQ(CloudSyncActivityLog::failureSummary(partialFailure({cloud(Code::zoneNotFound), other, cloud(Code::limitExceeded)})),
        u"partialFailure: code27 × 1, other × 1, zoneNotFound × 1"_s)
        << "equal counts in name order";
    // With no partial errors to group, the summary takes the ordinary form of name, description
    // and code.
    EXPECT_EQ(CloudSyncActivityLog::failureSummary(partialFailure({})), u"partialFailure: Some records failed. (2)"_s);
}

TEST(ActivityLogSummaries, CodeNames)
{
    // 13, 14, 27 and -1 have no name of their own and fall back to "code" and the number, so an
    // unknown or negative code still yields a usable label.
    const std::pair<long, const char *> names[] = {{1, "internalError"}, {3, "networkUnavailable"}, {7, "requestRateLimited"}, {13, "code13"}, {14, "code14"},
        {15, "serverRejectedRequest"}, {26, "zoneNotFound"}, {27, "code27"}, {28, "userDeletedZone"}, {32, "managedAccountRestricted"},
        {36, "accountTemporarilyUnavailable"}, {-1, "code-1"}};
    for (const auto &[code, name] : names)
        EXPECT_EQ(CloudSyncActivityLog::errorCodeName(code), QString::fromLatin1(name)) << code;
}

} // namespace
