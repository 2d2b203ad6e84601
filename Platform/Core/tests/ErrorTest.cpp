/*
 * Checks what an error tells its readers: its description, its failure reason and the error
 * beneath it, and that an exception can carry it unchanged.
 */
#include <Platform/Core/Errors/Error.h>

#include <gtest/gtest.h>

using platform::Error;

TEST(Error, DescriptionFallsBackToDomainAndCode)
{
    // With no description given, the text is made from domain and code. Only their presence is
    // checked, so the wording around them may change.
    const Error bare(QStringLiteral("TestDomain"), 7);
    EXPECT_TRUE(bare.localizedDescription().contains(QStringLiteral("TestDomain")));
    EXPECT_TRUE(bare.localizedDescription().contains(QStringLiteral("7")));

    const Error described = Error::withDescription(QStringLiteral("TestDomain"), 7, QStringLiteral("The file is damaged."), QStringLiteral("Bad header."));
    EXPECT_EQ(described.localizedDescription(), QStringLiteral("The file is damaged."));
    EXPECT_EQ(described.localizedFailureReason(), QStringLiteral("Bad header."));
}

TEST(Error, UnderlyingErrorRoundTripsThroughUserInfo)
{
    const Error inner = Error::withDescription(QStringLiteral("Inner"), 1, QStringLiteral("inner"));
    // The inner error must come back equal to what was put in, and an error given none reports
    // none.
    const Error outer = Error(QStringLiteral("Outer"), 2).withUnderlyingError(inner);
    ASSERT_TRUE(outer.underlyingError().has_value());
    EXPECT_EQ(*outer.underlyingError(), inner);
    EXPECT_FALSE(inner.underlyingError().has_value());
}

TEST(Error, ExceptionCarriesTheError)
{
    const Error error = Error::withDescription(QStringLiteral("D"), 3, QStringLiteral("Nope"));
    try {
        throw platform::ErrorException(error);
    } catch (const std::exception &e) {
        // The catch is by reference, which keeps the full exception type, so the cast can still
        // reach the carried error.
        EXPECT_STREQ(e.what(), "Nope");
        EXPECT_EQ(dynamic_cast<const platform::ErrorException &>(e).error(), error);
    }
}
