// The store review link: its address, that nothing opens without an identifier or a host, and its titles.

#include <KTUIKit/Application/KTAppStoreReviewRedirect.h>

#include <Platform/Core/Defaults/UserDefaults.h>

#include <gtest/gtest.h>

#include <QObject>

using namespace Qt::StringLiterals;

namespace
{

// Checks the review link at three points: the function that builds the address, the object that
// opens it, and the titles shown for it. The builder gives no address when either part is empty.
// The object gets an opener that only records, so the test can see that nothing was opened without
// starting another program.
TEST(KTAppStoreReviewRedirect, TheAddressNeedsAnIdentifierAndAHost)
{
    EXPECT_EQ(
        KTAppStoreReviewRedirect::writeReviewURL(u"1234567"_s, u"store.example"_s), QUrl(u"macappstore://store.example/app/id1234567?action=write-review"_s));
    EXPECT_EQ(KTAppStoreReviewRedirect::writeReviewURL(u""_s, u"store.example"_s), std::nullopt);
    EXPECT_EQ(KTAppStoreReviewRedirect::writeReviewURL(u"1234567"_s, u""_s), std::nullopt);
}

TEST(KTAppStoreReviewRedirect, OpensNothingWithoutAnIdentifierOrAHost)
{
    KTAppStoreReviewRedirect redirect;
    QList<QUrl> opened;
    redirect.setURLOpener([&opened](const QUrl &url) { opened.append(url); });
    EXPECT_EQ(redirect.appStoreItemIdentifier(), std::nullopt) << "the main bundle names no store item";
    redirect.showWriteReviewPage(nullptr);
    // With a host now set, the missing identifier alone has to stop the opening. The defaults are
    // shared state, so the host is removed again below.
    platform::UserDefaults::standard().setValue(KTAppStoreReviewRedirect::appStoreHostDefaultsKey, u"store.example"_s);
    QObject sender;
    redirect.showWriteReviewPage(&sender);
    platform::UserDefaults::standard().removeObject(KTAppStoreReviewRedirect::appStoreHostDefaultsKey);
    EXPECT_TRUE(opened.isEmpty());
}

TEST(KTAppStoreReviewRedirect, TitlesNameTheApplicationWhenItHasAName)
{
    EXPECT_EQ(KTAppStoreReviewRedirect::localizedRateAndReviewTitle(), u"Rate and Review"_s);
    EXPECT_EQ(KTAppStoreReviewRedirect::localizedApplicationSpecificRateAndReviewTitle(u"Vantrel"_s), u"Rate and Review Vantrel"_s);
    // An empty name gives the plain title, with no space left at its end.
    EXPECT_EQ(KTAppStoreReviewRedirect::localizedApplicationSpecificRateAndReviewTitle(u""_s), u"Rate and Review"_s);
}

} // namespace
