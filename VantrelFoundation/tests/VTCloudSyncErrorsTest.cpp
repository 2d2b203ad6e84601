// How sync reads the record store's failures: the retry-after asked for, codes found at any depth, failures made
// entirely of one code, and the description summaries carry.

#include "ScriptedCloudDatabase.h"

#include <VantrelFoundation/Sync/VTCloudSyncErrors.h>

#include <Platform/Core/Cloud/CloudError.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Code = platform::CloudErrorCode;
using CloudSyncTesting::cloudFailure;
using CloudSyncTesting::partialFailure;

namespace
{

// An error of another domain whose code, 7, is also the number of requestRateLimited: reading the
// code without the domain would take it for throttling.
const platform::Error elsewhere = platform::Error::withDescription(u"Elsewhere"_s, 7, u"Not the store."_s);

struct RetryCase
{
    const char *name;
    platform::Error error;
    // No value means that the failure does not ask for a wait, which differs from a wait of zero.
    std::optional<double> interval;
};

class RetryAfter : public ::testing::TestWithParam<RetryCase>
{
};

TEST_P(RetryAfter, IsAskedByThrottlingCodesAndTheLargestOfAPartialFailure)
{
    EXPECT_EQ(VTCloudSyncErrors::retryAfterInterval(GetParam().error), GetParam().interval);
}

// A throttling code without a value gives 5 s, also when nested. A network failure gives nothing
// even though it carries a 9, because the code decides first. Of 3 and 12 in a partial failure, 12
// is taken, so that the longest request is honoured.
INSTANTIATE_TEST_SUITE_P(Errors, RetryAfter,
    ::testing::Values(RetryCase {"RateLimitedWithItsValue", cloudFailure(Code::requestRateLimited, 30), 30.0},
        RetryCase {"ServiceUnavailableWithoutAValue", cloudFailure(Code::serviceUnavailable), 5.0},
        RetryCase {"ZoneBusy", cloudFailure(Code::zoneBusy, 2), 2.0}, RetryCase {"NetworkFailureNever", cloudFailure(Code::networkFailure, 9), std::nullopt},
        RetryCase {"PartialTakesTheLargest",
            partialFailure({cloudFailure(Code::requestRateLimited, 3), cloudFailure(Code::requestRateLimited, 12), cloudFailure(Code::unknownItem)}), 12.0},
        RetryCase {"PartialWithoutThrottling", partialFailure({cloudFailure(Code::unknownItem), cloudFailure(Code::permissionFailure)}), std::nullopt},
        RetryCase {"NestedPartial", partialFailure({partialFailure({cloudFailure(Code::serviceUnavailable)})}), 5.0},
        RetryCase {"AnotherDomain", elsewhere, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SyncErrors, CodesAreFoundAtAnyDepth)
{
    // The numbers of zoneNotFound and userDeletedZone, the two answers that make the coordinator
    // forget its zone.
    const QSet<long> zoneGone {26, 28};
    EXPECT_TRUE(VTCloudSyncErrors::errorContainsCode(cloudFailure(Code::userDeletedZone), zoneGone));
    EXPECT_TRUE(
        VTCloudSyncErrors::errorContainsCode(partialFailure({cloudFailure(Code::unknownItem), partialFailure({cloudFailure(Code::zoneNotFound)})}), zoneGone));
    EXPECT_FALSE(VTCloudSyncErrors::errorContainsCode(partialFailure({cloudFailure(Code::unknownItem)}), zoneGone));
    // The number matches but the domain is not the store's, so it does not count.
    EXPECT_FALSE(VTCloudSyncErrors::errorContainsCode(platform::Error(u"Elsewhere"_s, 26), zoneGone));
}

TEST(SyncErrors, EntirelyOneCodeNeedsEveryPartialErrorAndAtLeastOne)
{
    const long unknown = static_cast<long>(Code::unknownItem);
    EXPECT_TRUE(VTCloudSyncErrors::errorIsEntirely(cloudFailure(Code::unknownItem), unknown));
    // The partial failures themselves are looked through; what counts is that the errors inside
    // them all have the code.
    EXPECT_TRUE(
        VTCloudSyncErrors::errorIsEntirely(partialFailure({cloudFailure(Code::unknownItem), partialFailure({cloudFailure(Code::unknownItem)})}), unknown));
    EXPECT_FALSE(VTCloudSyncErrors::errorIsEntirely(partialFailure({cloudFailure(Code::unknownItem), cloudFailure(Code::networkFailure)}), unknown));
    // An empty partial failure holds no error of another code, so a plain check of all its errors
    // would say true; it has to say false.
    EXPECT_FALSE(VTCloudSyncErrors::errorIsEntirely(partialFailure({}), unknown));
    EXPECT_FALSE(VTCloudSyncErrors::errorIsEntirely(platform::Error(u"Elsewhere"_s, unknown), unknown));
}

TEST(SyncErrors, DescriptionsKeepTheServersWordsAndEndWithTheCode)
{
    // Errors from other domains keep their text as it is, without a code at the end.
    EXPECT_EQ(VTCloudSyncErrors::errorDescription(elsewhere), u"Not the store."_s);
    // The lead-in that names the record is cut at the first "to server: ". The second one belongs
    // to the server's own words and stays, so cutting at the last would leave just "x".
    EXPECT_EQ(
        VTCloudSyncErrors::errorDescription(cloudFailure(Code::quotaExceeded, {}, u"Error saving record <Puzzle a> to server: Quota exceeded to server: x"_s)),
        u"Quota exceeded to server: x (25)"_s);
    // Without the lead-in at the start nothing is cut, although the text contains "to server: ".
    EXPECT_EQ(
        VTCloudSyncErrors::errorDescription(cloudFailure(Code::quotaExceeded, {}, u"Quota exceeded to server: x"_s)), u"Quota exceeded to server: x (25)"_s);
    // The lead-in is incomplete here, with no "to server: " to cut at, so the whole text is kept
    // and the code added.
    EXPECT_EQ(VTCloudSyncErrors::errorDescription(cloudFailure(Code::quotaExceeded, {}, u"Error saving record"_s)), u"Error saving record (25)"_s);
}

} // namespace
