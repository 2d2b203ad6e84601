// What KTKeychain promises on any secret store; run on the store in memory and on the desktop keyring.

#include "KeychainTestStore.h"

#include <KTFoundation/Security/KTKeychain.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// KTKeychain is called through static functions that take no store, so the fixture installs one as
// the shared store before each test and takes it away afterwards. It also keeps its own pointer,
// to count items without going through KTKeychain.
class KeychainContract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = keychaintest::makeStore();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null store.
        ASSERT_TRUE(store);
        platform::SecretStore::setShared(store);
        // Every test works on items of its own.
        prefix = u"Vantrel test "_s + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + u": "_s;
    }
    void TearDown() override { platform::SecretStore::setShared(nullptr); }

    size_t itemCount(const QString &itemName)
    {
        std::vector<platform::SecretStore::Item> matches;
        store->search(itemName, std::nullopt, std::nullopt, QString(), &matches);
        return matches.size();
    }

    std::shared_ptr<platform::SecretStore> store;
    QString prefix;
};

} // namespace

TEST_F(KeychainContract, WritingAddsThenUpdatesInPlace)
{
    const QString item = prefix + u"Daily"_s;
    EXPECT_TRUE(KTKeychain::setSecureBytes("first", item, u"ann"_s, KTKeychainStoreFileBased, std::nullopt));
    // Same item and same account, so the value is replaced. If a second item were added, the count
    // below would be 2.
    EXPECT_TRUE(KTKeychain::setSecureBytes("second", item, u"ann"_s, KTKeychainStoreFileBased, std::nullopt));
    EXPECT_EQ(itemCount(item), 1u);
    EXPECT_EQ(KTKeychain::secureDataForItemName(item, u"ann"_s), QByteArray("second"));
    // The account is part of the key: bob gets nothing, not ann's value.
    EXPECT_FALSE(KTKeychain::secureDataForItemName(item, u"bob"_s));

    // The search answers every account of an item name.
    KTKeychain::setSecureString(u"b"_s, item, u"bob"_s);
    EXPECT_EQ(itemCount(item), 2u);
    KTKeychain::removeSecureItemName(item, u"ann"_s);
    KTKeychain::removeSecureItemName(item, u"bob"_s);
    // Removing an account that was never stored is allowed and changes nothing.
    KTKeychain::removeSecureItemName(item, u"nobody"_s);
    EXPECT_EQ(itemCount(item), 0u);
}

TEST_F(KeychainContract, StringsAndBytes)
{
    const QString item = prefix + u"Text"_s;
    KTKeychain::setSecureString(u"pässwörd ✓ שלום"_s, item, u"ann"_s);
    EXPECT_EQ(KTKeychain::secureStringForItemName(item, u"ann"_s), u"pässwörd ✓ שלום"_s);
    // The length is given because the data contains a zero byte, where a plain literal would end.
    // FF FE is not valid UTF-8, so reading it as a string gives nothing, while reading it as data
    // returns all four bytes.
    KTKeychain::setSecureData(QByteArray("\xFF\xFE\x00x", 4), item, u"ann"_s);
    EXPECT_FALSE(KTKeychain::secureStringForItemName(item, u"ann"_s));
    EXPECT_EQ(KTKeychain::secureDataForItemName(item, u"ann"_s), QByteArray("\xFF\xFE\x00x", 4));
    KTKeychain::setSecureString(std::nullopt, item, u"ann"_s);
    EXPECT_EQ(KTKeychain::secureDataForItemName(item, u"ann"_s), QByteArray("\xFF\xFE\x00x", 4)) << "an absent string writes nothing";
    KTKeychain::removeSecureItemName(item, u"ann"_s);
}

TEST_F(KeychainContract, AnOlderClassicCopyMovesIntoTheNewerStore)
{
    const QString item = prefix + u"Moved"_s;
    KTKeychain::setSecureData("old", item, u"ann"_s, KTKeychainStoreFileBased);
    // The last argument limits the read to the store that is named. This has to come before the
    // plain read below, since that one moves the item.
    EXPECT_FALSE(KTKeychain::secureDataForItemName(item, u"ann"_s, KTKeychainStoreDataProtection, std::nullopt, true));
    // Finds nothing in the newer store, falls back to the classic copy, returns it and moves it.
    // The next two lines show both halves of the move: the item is now in the newer store and gone
    // from the classic one.
    EXPECT_EQ(KTKeychain::secureDataForItemName(item, u"ann"_s, KTKeychainStoreDataProtection), QByteArray("old"));
    EXPECT_EQ(KTKeychain::secureDataForItemName(item, u"ann"_s, KTKeychainStoreDataProtection, std::nullopt, true), QByteArray("old"));
    EXPECT_FALSE(KTKeychain::secureDataForItemName(item, u"ann"_s, KTKeychainStoreFileBased, std::nullopt, true));
    EXPECT_EQ(KTKeychain::secureDataForItemName(item, u"ann"_s, KTKeychainStoreDataProtection), QByteArray("old"));

    // Writing into the newer store removes a classic copy; the short forms never touch the newer store.
    KTKeychain::setSecureData("classic", item, u"ann"_s);
    EXPECT_EQ(KTKeychain::secureDataForItemName(item, u"ann"_s), QByteArray("classic"));
    KTKeychain::setSecureData("newer", item, u"ann"_s, KTKeychainStoreDataProtection);
    // The short read looks only in the classic store, whose copy was removed by the write just
    // above.
    EXPECT_FALSE(KTKeychain::secureDataForItemName(item, u"ann"_s));
    KTKeychain::removeSecureItemName(item, u"ann"_s, KTKeychainStoreDataProtection);
    EXPECT_EQ(itemCount(item), 0u);
}

TEST_F(KeychainContract, ACopyOfTheSameSecondWins)
{
    // Both copies are written within one second (on the manual clock of the store in memory, exactly so).
    const QString item = prefix + u"Same second"_s;
    // The newer store has to be written first. In the other order this write would remove the
    // classic copy and leave nothing to compare.
    KTKeychain::setSecureData("newer", item, u"ann"_s, KTKeychainStoreDataProtection);
    KTKeychain::setSecureData("classic", item, u"ann"_s, KTKeychainStoreFileBased);
    // With equal times the classic copy wins: its value is returned and replaces the one in the
    // newer store, as the two reads that follow confirm.
    EXPECT_EQ(KTKeychain::secureDataForItemName(item, u"ann"_s, KTKeychainStoreDataProtection), QByteArray("classic"));
    EXPECT_EQ(KTKeychain::secureDataForItemName(item, u"ann"_s, KTKeychainStoreDataProtection, std::nullopt, true), QByteArray("classic"));
    EXPECT_FALSE(KTKeychain::secureDataForItemName(item, u"ann"_s, KTKeychainStoreFileBased, std::nullopt, true));
    KTKeychain::removeSecureItemName(item, u"ann"_s, KTKeychainStoreDataProtection);
}

TEST_F(KeychainContract, NamedKeychainsNarrowOnlyTheClassicStore)
{
    const QString item = prefix + u"Named"_s;
    KTKeychain::setSecureData("in named", item, u"ann"_s, KTKeychainStoreFileBased, u"Work"_s);
    // A classic read that names no keychain does not find an item stored in a named one; the same
    // name must be given to read it and to remove it.
    EXPECT_FALSE(KTKeychain::secureDataForItemName(item, u"ann"_s));
    EXPECT_EQ(KTKeychain::secureDataForItemName(item, u"ann"_s, KTKeychainStoreFileBased, u"Work"_s), QByteArray("in named"));
    KTKeychain::removeSecureItemName(item, u"ann"_s, KTKeychainStoreFileBased, u"Work"_s);
    EXPECT_EQ(itemCount(item), 0u);
}

TEST_F(KeychainContract, AccountsOfAnItemNameAreListed)
{
    const QString name = prefix + u"Publication"_s;
    EXPECT_TRUE(KTKeychain::accountNamesForItemName(name).isEmpty());
    KTKeychain::setSecureString(u"one"_s, name, u"ann"_s);
    KTKeychain::setSecureString(u"two"_s, name, u"bob@example.com"_s);
    // Belongs to a different item name, so carl must not show up in the list.
    KTKeychain::setSecureString(u"other"_s, prefix + u"Another"_s, u"carl"_s);
    // Held in the newer store under the same item name. It is listed only when that store is asked
    // for, and the short form leaves dora out.
    KTKeychain::setSecureString(u"newer"_s, name, u"dora"_s, KTKeychainStoreDataProtection);
    QStringList accounts = KTKeychain::accountNamesForItemName(name);
    // Sorted because the order in which a store lists its accounts is not part of what is checked.
    accounts.sort();
    EXPECT_EQ(accounts, (QStringList {u"ann"_s, u"bob@example.com"_s}));
    EXPECT_EQ(KTKeychain::accountNamesForItemName(name, KTKeychainStoreDataProtection), QStringList {u"dora"_s});
    KTKeychain::removeSecureItemName(name, u"ann"_s);
    EXPECT_EQ(KTKeychain::accountNamesForItemName(name), QStringList {u"bob@example.com"_s});
}
