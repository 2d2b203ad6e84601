// Exclusive access to the library folder: nesting, errors, two archives, time-outs against another process.

#include "ClaimHoldingProcess.h"
#include "HeldClaim.h"
#include "PuzzleArchiveTestSupport.h"
#include "TestPrinters.h"

#include <VantrelFoundation/Archive/PuzzleArchiveError.h>

#include <KTFoundation/Errors/KTErrorUtilities.h>

#include <Platform/Core/Dates/Clock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace PuzzleArchiveTesting;
using namespace Qt::StringLiterals;

namespace
{

// The error a call threw, as the platform reports it; nothing when it returned normally.
std::optional<platform::Error> errorOf(const std::function<void()> &call)
{
    // Only platform::ErrorException is turned into a return value. Another exception type, such as
    // std::runtime_error, passes through to the caller, and on the thread started by startCall()
    // it would end the process.
    try {
        call();
    } catch (const platform::ErrorException &exception) {
        return exception.error();
    }
    return std::nullopt;
}

using PuzzleArchiveExclusiveAccess = ArchiveTest;

TEST_F(PuzzleArchiveExclusiveAccess, NestedCallsRunAtOnceWithTheSameURLs)
{
    const auto archive = makeArchive();
    QList<QUrl> outer, inner;
    archive->performWithExclusiveAccess(10, [&](const QUrl &reading, const QUrl &writing) {
        outer = {reading, writing};
        // Inside the claim the archive hands out the very pair the handler received. That pair is
        // what a nested call can reuse.
        EXPECT_EQ(archive->coordinatedURLs(), (std::pair {reading, writing}));
        // No time at all: a second claim would be refused, so this proves none is made.
        archive->performWithExclusiveAccess(0, [&](const QUrl &r, const QUrl &w) { inner = {r, w}; });
    });
    EXPECT_EQ(outer, (QList<QUrl> {libraryURL(), libraryURL()}));
    EXPECT_EQ(inner, outer);
    // The pair lives no longer than the outer call. If it stayed behind, a later call would run as
    // if nested, with no claim held.
    EXPECT_EQ(archive->coordinatedURLs(), std::nullopt);
    EXPECT_TRUE(archive->coordinatedURLsKey().startsWith(u"com.fenwary.PuzzleArchive.coordinatedURLs."_s));
}

TEST_F(PuzzleArchiveExclusiveAccess, AHandlerErrorReachesTheCallerAndANewClaimFollows)
{
    const auto archive = makeArchive();
    EXPECT_THROW(archive->performWithExclusiveAccess(10, [](const QUrl &, const QUrl &) { throw std::runtime_error("disk full"); }), std::runtime_error);
    EXPECT_EQ(archive->coordinatedURLs(), std::nullopt);
    bool ran = false;
    // A time-out of 0 works here only if the failed call gave up its claim on the way out. The
    // check above rules out the other explanation, a leftover pair that would make this call a
    // nested one.
    archive->performWithExclusiveAccess(0, [&](const QUrl &, const QUrl &) { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(PuzzleArchiveExclusiveAccess, TwoArchivesNeverShareTheirPair)
{
    const auto first = makeArchive();
    const auto second = makeArchive();
    // This archive has a folder of its own, so its claim does not collide with the one on the
    // library folder.
    const auto other = PuzzleArchive::make(QUrl::fromLocalFile(m_dir.filePath(u"Other/Puzzles"_s)), {});
    EXPECT_NE(first->coordinatedURLsKey(), second->coordinatedURLsKey());
    std::optional<platform::Error> sameFolder;
    QUrl otherURL;
    first->performWithExclusiveAccess(10, [&](const QUrl &, const QUrl &) {
        EXPECT_EQ(second->coordinatedURLs(), std::nullopt);
        // The second archive takes a claim of its own, which the first one's holds off.
        sameFolder
            = errorOf([&] { second->performWithExclusiveAccess(0, [](const QUrl &, const QUrl &) { FAIL() << "ran inside another archive's claim"; }); });
        // Zero time again, this time with success: claims hold each other off by folder, not by
        // being asked for on the same thread.
        other->performWithExclusiveAccess(0, [&](const QUrl &reading, const QUrl &) { otherURL = reading; });
    });
    ASSERT_TRUE(sameFolder);
    EXPECT_TRUE(ktIsUserCancelledError(*sameFolder));
    EXPECT_EQ(otherURL, other->localSolvingFolder());
}

TEST_F(PuzzleArchiveExclusiveAccess, HalfASecondIsNoWait)
{
    const auto archive = makeArchive();
    // A claim on a folder inside the library is enough to hold off a claim on the library itself.
    vantrel::test::HeldClaim inside(QUrl::fromLocalFile(libraryURL().toLocalFile() + u"/Source"_s), true);
    const auto error
        = errorOf([&] { archive->performWithExclusiveAccess(0.5, [](const QUrl &, const QUrl &) { FAIL() << "ran while a claim inside was held"; }); });
    // Released only after the call has returned, so the claim was held for the whole attempt.
    inside.release();
    ASSERT_TRUE(error);
    EXPECT_TRUE(ktIsUserCancelledError(*error));
}

class PuzzleArchiveAnotherProcess : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        m_archive = makeArchive();
        m_other = std::make_unique<vantrel::test::ClaimHoldingProcess>(QStringLiteral(VANTREL_FILE_COORDINATOR_HELPER), u"write"_s, libraryURL().toLocalFile());
        // Without this wait the archive could get its claim before the other process holds one,
        // and nothing would be blocked.
        ASSERT_TRUE(m_other->waitUntilClaimed());
    }
    // Starts a call with the usual time-out on another thread and waits until its claim is blocked.
    void startCall()
    {
        m_caller = std::thread([this] {
            m_error = errorOf(
                [this] { m_archive->performWithExclusiveAccess(PuzzleArchive::exclusiveAccessTimeout, [this](const QUrl &, const QUrl &) { m_ran = true; }); });
        });
        // The clock may be advanced only once the claim waits. A claim that began waiting after
        // the advance would count its ten seconds from the later time and never reach them.
        vantrel::test::waitForWaitingClaims(1);
    }

    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(5000));
    // Declared after m_clock, which its initialiser uses. Both are in place before SetUp() makes
    // the archive.
    platform::ScopedClock m_scoped {m_clock};
    std::shared_ptr<RecordingArchive> m_archive;
    std::unique_ptr<vantrel::test::ClaimHoldingProcess> m_other;
    // Each test joins this thread before it reads m_error, which is a plain member written on the
    // thread.
    std::thread m_caller;
    std::atomic<bool> m_ran = false;
    std::optional<platform::Error> m_error;
};

TEST_F(PuzzleArchiveAnotherProcess, TimesOutAfterTenSecondsOfVirtualTime)
{
    startCall();
    // From 5000 the time-out falls at 5010: at 5009 the claim still waits, and one more second
    // ends it.
    m_clock->advance(9);
    EXPECT_EQ(platform::FileCoordinator::waitingClaimCount(), 1);
    m_clock->advance(1);
    m_caller.join();
    EXPECT_FALSE(m_ran);
    ASSERT_TRUE(m_error);
    EXPECT_EQ(m_error->domain(), KTCocoaErrorDomain);
    EXPECT_EQ(m_error->code(), KTUserCancelledErrorCode);
}

TEST_F(PuzzleArchiveAnotherProcess, RunsWhenTheOtherPartyFinishesInTime)
{
    startCall();
    // Five of the ten seconds have passed, so the release comes in time and the waiting call goes
    // ahead.
    m_clock->advance(5);
    m_other->release();
    m_caller.join();
    EXPECT_TRUE(m_ran);
    EXPECT_FALSE(m_error);
}

} // namespace
