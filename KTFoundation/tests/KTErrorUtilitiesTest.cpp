/*
 * Checks how errors are built and recognised, how exceptions are raised and routed to a handler,
 * how raw numbers become log levels, and how the unimplemented stop ends the process. Errors are
 * values that keep their texts in a user info map, so most checks look at which keys are present.
 * Exceptions carry a name and a reason instead, and ktPerformSynchronously passes on just the
 * KTException kind to its handler.
 */
#include <KTFoundation/Errors/KTDebugLog.h>
#include <KTFoundation/Errors/KTErrorUtilities.h>
#include <KTFoundation/Errors/KTException.h>
#include <KTFoundation/Errors/KTUnimplemented.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using platform::Error;

TEST(KTErrorUtilities, TitleAndDescriptionGoToTheirKeys)
{
    const Error error = ktErrorWithDomain(u"test.domain"_s, 7, u"Could not open"_s, u"The file %1 is locked."_s.arg(u"Grille ü.puz"_s));
    EXPECT_EQ(error.domain(), u"test.domain"_s);
    EXPECT_EQ(error.code(), 7);
    // Exactly two entries: the title under the description key and the longer text under the
    // recovery suggestion key.
    EXPECT_EQ(error.userInfo().size(), 2);
    EXPECT_EQ(error.localizedDescription(), u"Could not open"_s);
    EXPECT_EQ(error.localizedRecoverySuggestion(), u"The file Grille ü.puz is locked."_s);
}

TEST(KTErrorUtilities, AbsentTitleAndEmptyDescriptionLeaveTheirKeysOut)
{
    EXPECT_TRUE(ktErrorWithDomain(u"d"_s, 1, std::nullopt, QString()).userInfo().isEmpty());
    // An empty title is still a title.
    const Error emptyTitle = ktErrorWithDomain(u"d"_s, 1, QString(), QString());
    EXPECT_TRUE(emptyTitle.userInfo().contains(Error::LocalizedDescriptionKey));
    // The two texts are treated differently: an empty title is stored, but an empty description is
    // left out.
    EXPECT_FALSE(emptyTitle.userInfo().contains(Error::LocalizedRecoverySuggestionKey));
}

TEST(KTErrorUtilities, GivenUserInfoIsKeptAndItsTitleAndDescriptionReplaced)
{
    // Both standard keys are already filled, so the test can tell replacing from keeping, and
    // "extra" shows that unrelated entries survive.
    const QVariantMap given {{u"extra"_s, 42}, {Error::LocalizedDescriptionKey, u"old title"_s}, {Error::LocalizedRecoverySuggestionKey, u"old"_s}};
    const Error error = ktErrorWithDomain(u"d"_s, 2, given, u"new title"_s, u"new"_s);
    EXPECT_EQ(error.userInfo().value(u"extra"_s).toInt(), 42);
    EXPECT_EQ(error.localizedDescription(), u"new title"_s);
    EXPECT_EQ(error.localizedRecoverySuggestion(), u"new"_s);

    // Without title or description the given values stay.
    const Error kept = ktErrorWithDomain(u"d"_s, 2, given, std::nullopt, QString());
    EXPECT_EQ(kept.userInfo(), given);
}

TEST(KTErrorUtilities, DescriptionOnlyForm)
{
    const Error error = ktErrorWithDomain(u"d"_s, 3, u"Nothing to print"_s);
    // With a single text, that text takes the description key, which holds the title in the longer
    // form. Unlike an empty title, an empty text here adds no key.
    EXPECT_EQ(error.userInfo(), (QVariantMap {{Error::LocalizedDescriptionKey, u"Nothing to print"_s}}));
    EXPECT_TRUE(ktErrorWithDomain(u"d"_s, 3, QString()).userInfo().isEmpty());
}

TEST(KTErrorUtilities, SimpleError)
{
    const Error error = ktSimpleErrorWithDescription(u"Oops"_s);
    EXPECT_EQ(error.domain(), u"com.fenwary.KTUIKit.simpleError"_s);
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.localizedDescription(), u"Oops"_s);
}

TEST(KTErrorUtilities, UserCancelledIsRecognisedByDomainAndCodeOnly)
{
    const Error cancelled = ktUserCancelledError();
    EXPECT_TRUE(cancelled.userInfo().isEmpty());
    EXPECT_TRUE(ktIsUserCancelledError(cancelled));
    // The added text makes this error's user info differ from that of ktUserCancelledError, yet it
    // is still recognised. The two cases below each change one of domain and code, and either
    // change is enough to fail.
    EXPECT_TRUE(ktIsUserCancelledError(ktErrorWithDomain(u"NSCocoaErrorDomain"_s, 3072, u"Cancelled"_s)));
    EXPECT_FALSE(ktIsUserCancelledError(Error(u"other"_s, 3072)));
    EXPECT_FALSE(ktIsUserCancelledError(Error(u"NSCocoaErrorDomain"_s, 3071)));
}

TEST(KTException, ProgrammerErrorCarriesNameAndReason)
{
    try {
        ktRaiseProgrammerErrorExceptionWithDescription(u"subclass must override"_s);
        // Reached if the call returns. Without it the test would pass with none of the checks in
        // the handler having run.
        FAIL() << "did not throw";
    } catch (const KTException &exception) {
        EXPECT_EQ(exception.name(), KTProgrammerErrorExceptionName);
        EXPECT_EQ(exception.reason(), u"subclass must override"_s);
        EXPECT_TRUE(exception.userInfo().isEmpty());
        // what() joins the name and the reason with a colon, so the text also pins the value of
        // the name constant.
        EXPECT_STREQ(exception.what(), "Application Logic Error: subclass must override");
    }
}

TEST(KTException, PerformSynchronouslyHandsKitExceptionsToTheHandler)
{
    bool ran = false;
    QString handled;
    ktPerformSynchronously(
        [&] {
            ran = true;
            throw KTException(u"Name"_s, u"Reason"_s);
        },
        [&](const KTException &exception) { handled = exception.reason(); });
    // Getting here shows that the exception was consumed and the call returned normally.
    EXPECT_TRUE(ran);
    EXPECT_EQ(handled, u"Reason"_s);

    bool handlerCalled = false;
    ktPerformSynchronously([] {}, [&](const KTException &) { handlerCalled = true; });
    EXPECT_FALSE(handlerCalled);

    // Another exception type passes through to the caller and leaves the handler untouched, so
    // callers still have to catch those themselves.
    EXPECT_THROW(ktPerformSynchronously([] { throw std::runtime_error("other"); }, [&](const KTException &) { handlerCalled = true; }), std::runtime_error);
    EXPECT_FALSE(handlerCalled);
}

TEST(KTDebugLog, LevelsFromRawValues)
{
    EXPECT_EQ(ktDebugLogLevelFromRawValue(5), KTDebugLogLevel::standard);
    EXPECT_EQ(ktDebugLogLevelFromRawValue(10), KTDebugLogLevel::high);
    // A number between two levels is not rounded to a neighbour; it has no level.
    EXPECT_EQ(ktDebugLogLevelFromRawValue(7), std::nullopt);
    EXPECT_EQ(ktDebugLogLevelFromRawValue(0), std::nullopt);
    // Nothing is compared for these two calls: they show that number and text arguments are
    // accepted and that the calls return.
    KTDebugLog(u"%1"_s, 1);
    KTDebugLogVerbose(KTDebugLogLevel::high, u"%1 %2"_s, 1, u"two"_s);
}

TEST(KTUnimplementedDeathTest, StopsWithItsMessage)
{
    // Runs the death test in a freshly started copy of the test program instead of a bare fork,
    // which is more reliable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The call ends its process, so it runs in the child. The pattern is a regular expression
    // matched against the child's error output, hence the escaped parentheses.
    EXPECT_DEATH(ktUnimplemented(u"print(_:)"_s, u"PuzzleView"_s), "print\\(_:\\) in PuzzleView has not been implemented");
}
