// Subscription credentials against the keyring in memory, and credential-reset links.

#include <VantrelFoundation/Sources/PuzzleSource.h>
#include <VantrelFoundation/Sources/PuzzleSourceCredentials.h>

#include <KTFoundation/Security/KTKeychain.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Security/SecretStore.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Credentials = PuzzleSourceCredentials;

namespace
{

std::shared_ptr<PuzzleSource> source(const QString &name, const QString &identifier, std::optional<QString> displayName = std::nullopt)
{
    auto s = PuzzleSource::puzzleSourceWithName(name, u"https://example.com/%Y.puz"_s, PuzzleSource::EveryDay);
    s->setUniqueIdentifier(identifier);
    s->setConfiguredDisplayName(displayName);
    return s;
}

QString nameOf(const std::optional<Credentials> &credentials)
{
    return credentials ? credentials->keychainItemName : u"none"_s;
}

class PuzzleSourceCredentialsTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::SecretStore::setShared(m_store); }
    void TearDown() override
    {
        platform::SecretStore::setShared(nullptr);
        for (const QString &key : {u"InkubatorUsername"_s, u"NewYorkTimesCookie"_s})
            defaults.removeObject(key);
    }

    std::shared_ptr<platform::MemorySecretStore> m_store = std::make_shared<platform::MemorySecretStore>();
    platform::UserDefaults defaults {u"com.fenwary.vantrel.credentials-test"_s};
};

} // namespace

TEST_F(PuzzleSourceCredentialsTest, DescriptionsOfASource)
{
    struct Case
    {
        QString identifier;
        QString expected;
    };
    const Case cases[] = {
        {PuzzleSource::kAVClubCrypticUniqueID, u"Vantrel: American Values Club"_s},
        {PuzzleSource::kAVClubClassicUniqueID, u"Vantrel: American Values Club"_s},
        {PuzzleSource::kNewYorkTimesMiniUniqueID, u"Vantrel: New York Times Cookies"_s},
        {PuzzleSource::kInkubatorUniqueID, u"Vantrel: The Inkubator"_s},
        {PuzzleSource::kCrosswordNationUniqueID, u"Vantrel: Crossword Nation"_s},
        {PuzzleSource::kOrluneCrosswordsUniqueID, u"Vantrel: Orlune's Crosswords"_s},
        {PuzzleSource::kOrluneMinisUniqueID, u"none"_s},
        {u"5F1C2D9E-0000-4000-8000-000000000001"_s, u"none"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nameOf(Credentials::forSource(*source(u"Any"_s, c.identifier))), c.expected) << c.identifier.toStdString();
    EXPECT_EQ(nameOf(Credentials::forSourceWithUniqueIdentifier(PuzzleSource::kAVClubCrypticUniqueID)), u"none"_s);
    EXPECT_EQ(Credentials::all().size(), 5);
    EXPECT_EQ(Credentials::newYorkTimes().legacyKeychainItemNames(),
        (QStringList {u"Vantrel: New York Times Premium"_s, u"Vantrel: New York Times"_s, u"Vantrel: NYT"_s, u"Vantrel: NY Times"_s}));
    EXPECT_EQ(Credentials::avClub().legacyKeychainItemNames(), (QStringList {u"Vantrel: AV Club"_s, u"Vantrel: AVCX"_s}));
    EXPECT_EQ(Credentials::inkubator().legacyKeychainItemNames(), QStringList {u"Vantrel: Inkubator"_s});
    EXPECT_TRUE(Credentials::crosswordNation().legacyKeychainItemNames().isEmpty());
    EXPECT_EQ(Credentials::orluneCrosswords().legacyKeychainItemNames().size(), 3);
}

TEST_F(PuzzleSourceCredentialsTest, MatchingANameOrSource)
{
    const QList<std::shared_ptr<PuzzleSource>> listed {
        source(u"Daily Puzzle"_s, u"5F1C2D9E-0000-4000-8000-000000000001"_s, u"The Inkubator"_s),
        source(u"Weekly"_s, PuzzleSource::kCrosswordNationUniqueID, u"The Inkubator"_s),
    };
    struct Case
    {
        const char *name;
        QString sourceName;
        QList<std::shared_ptr<PuzzleSource>> among;
        QString expected;
    };
    const Case cases[] = {
        {"LowerCaseAndSpacing", u"  new york   times "_s, {}, u"Vantrel: New York Times Cookies"_s},
        {"TypographicApostrophe", u"orlune\u2019s crosswords"_s, {}, u"Vantrel: Orlune's Crosswords"_s},
        {"LeftQuoteAndTabs", u"Orlune\u2018s\tCrosswords"_s, {}, u"Vantrel: Orlune's Crosswords"_s},
        {"AsciiApostrophe", u"Orlune's Crosswords"_s, {}, u"Vantrel: Orlune's Crosswords"_s},
        {"FullWidthLetters", u"\uFF2E\uFF39\uFF34"_s, {}, u"Vantrel: New York Times Cookies"_s},
        {"Diacritics", u"Crossword N\u00E1tion"_s, {}, u"Vantrel: Crossword Nation"_s},
        {"Empty", QString(), {}, u"none"_s},
        {"OnlyWhiteSpace", u" \t\n "_s, {}, u"none"_s},
        {"Unknown", u"Morning Grid"_s, {}, u"none"_s},
        // The first listed source of that display name has no credentials and is passed over; the second decides
        // before the publications' own names are consulted.
        {"ListedSourceDecides", u"the inkubator"_s, listed, u"Vantrel: Crossword Nation"_s},
        {"ListedSourceByName", u"WEEKLY"_s, listed, u"Vantrel: Crossword Nation"_s},
        {"ListedWithoutCredentialsFallsBackToNames", u"The Inkubator"_s, {listed.first()}, u"Vantrel: The Inkubator"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nameOf(Credentials::matching(c.sourceName, c.among)), c.expected) << c.name;
}

TEST_F(PuzzleSourceCredentialsTest, ALegacyPasswordMovesToTheCurrentItem)
{
    KTKeychain::setSecureString(u"hunter2"_s, u"Vantrel: AVCX"_s, u"ann"_s);
    KTKeychain::setSecureString(u"other"_s, u"Vantrel: AVCX"_s, u"bob"_s);
    const Credentials &avClub = Credentials::avClub();
    EXPECT_EQ(avClub.storedPassword(u"ann"_s), u"hunter2"_s);
    EXPECT_EQ(KTKeychain::secureStringForItemName(u"Vantrel: American Values Club"_s, u"ann"_s), u"hunter2"_s);
    EXPECT_FALSE(KTKeychain::secureStringForItemName(u"Vantrel: AVCX"_s, u"ann"_s));
    EXPECT_EQ(KTKeychain::secureStringForItemName(u"Vantrel: AVCX"_s, u"bob"_s), u"other"_s);
    EXPECT_EQ(avClub.storedKeychainAccountNames(), QStringList {u"ann"_s});
    EXPECT_FALSE(avClub.storedPassword(u"carl"_s));

    // A copy that cannot be written leaves the legacy item and still answers.
    m_store->setFailure(platform::MemorySecretStore::Operation::Add, platform::SecretStore::Status::Failure);
    EXPECT_EQ(avClub.storedPassword(u"bob"_s), u"other"_s);
    EXPECT_EQ(KTKeychain::secureStringForItemName(u"Vantrel: AVCX"_s, u"bob"_s), u"other"_s);
}

TEST_F(PuzzleSourceCredentialsTest, WhatIsStoredAndItsRemoval)
{
    const Credentials &inkubator = Credentials::inkubator();
    const Credentials &newYorkTimes = Credentials::newYorkTimes();
    EXPECT_FALSE(inkubator.hasStoredCredentials(defaults));
    EXPECT_FALSE(inkubator.hasLinkedAccount(defaults));

    // A user name alone counts as stored, but links no account.
    defaults.setValue(u"InkubatorUsername"_s, u"ann"_s);
    EXPECT_TRUE(inkubator.hasStoredCredentials(defaults));
    EXPECT_FALSE(inkubator.hasLinkedAccount(defaults));

    // An item only under a legacy name links an account but is not stored credentials.
    defaults.removeObject(u"InkubatorUsername"_s);
    KTKeychain::setSecureString(u"old"_s, u"Vantrel: Inkubator"_s, u"ann"_s);
    EXPECT_FALSE(inkubator.hasStoredCredentials(defaults));
    EXPECT_TRUE(inkubator.hasLinkedAccount(defaults));

    // The older cookie in the defaults is both.
    defaults.setValue(u"NewYorkTimesCookie"_s, u"NYT-S=1"_s);
    EXPECT_TRUE(newYorkTimes.hasStoredCredentials(defaults));
    EXPECT_TRUE(newYorkTimes.hasLinkedAccount(defaults));

    KTKeychain::setSecureString(u"secret"_s, u"Vantrel: The Inkubator"_s, u"ann"_s);
    KTKeychain::setSecureString(u"secret2"_s, u"Vantrel: The Inkubator"_s, u"bob"_s);
    defaults.setValue(u"InkubatorUsername"_s, u"ann"_s);
    EXPECT_TRUE(inkubator.hasStoredCredentials(defaults));
    inkubator.removeStoredCredentials(defaults);
    EXPECT_TRUE(inkubator.storedKeychainAccountNames().isEmpty());
    EXPECT_FALSE(defaults.objectForKey(u"InkubatorUsername"_s).isValid());
    EXPECT_FALSE(inkubator.hasStoredCredentials(defaults));
    // Legacy items are left alone.
    EXPECT_EQ(KTKeychain::secureStringForItemName(u"Vantrel: Inkubator"_s, u"ann"_s), u"old"_s);

    newYorkTimes.removeStoredCredentials(defaults);
    EXPECT_FALSE(defaults.objectForKey(u"NewYorkTimesCookie"_s).isValid());
}

TEST(PuzzleSourceCredentialResetRequest, Links)
{
    struct Case
    {
        const char *name;
        QString link;
        std::optional<std::optional<QString>> expected; // outer: a request; inner: its name
    };
    const Case cases[] = {
        {"PercentEncodedSpaces", u"vantrel://reset-auth?source=%20The%20Inkubator%0A%20"_s, std::optional<QString>(u"The Inkubator"_s)},
        {"AllUpperCase", u"VANTREL://RESET-AUTH?SOURCE=THE%20INKUBATOR"_s, std::optional<QString>(u"THE INKUBATOR"_s)},
        {"NoQuery", u"vantrel://reset-auth"_s, std::optional<QString>()},
        {"EmptyValue", u"vantrel://reset-auth?source=%20%20"_s, std::optional<QString>()},
        {"OtherItem", u"vantrel://reset-auth?name=Inkubator"_s, std::optional<QString>()},
        {"FirstSourceCounts", u"vantrel://reset-auth?source=NYT&source=AVCX"_s, std::optional<QString>(u"NYT"_s)},
        {"WithoutHostThePathCounts", u"vantrel:reset-auth?source=AVCX"_s, std::optional<QString>(u"AVCX"_s)},
        {"OtherHost", u"vantrel://open-puzzle?source=AVCX"_s, std::nullopt},
        {"OtherScheme", u"https://reset-auth?source=AVCX"_s, std::nullopt},
        {"NoScheme", u"reset-auth?source=AVCX"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto request = PuzzleSourceCredentialResetRequest::fromURL(QUrl(c.link));
        ASSERT_EQ(request.has_value(), c.expected.has_value()) << c.name;
        if (request) {
            EXPECT_EQ(request->sourceName, *c.expected) << c.name;
        }
    }
    EXPECT_EQ(PuzzleSourceCredentialResetRequest::urlScheme, u"vantrel"_s);
}
