// The contract on the store in memory, and the failure branches only that store can produce.

#include "KeychainTestStore.h"

#include <KTFoundation/Security/KTKeychain.h>

#include <Platform/Core/Dates/Clock.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::MemorySecretStore;
using platform::SecretStore;

namespace
{
std::shared_ptr<MemorySecretStore> s_current;
} // namespace

std::shared_ptr<platform::SecretStore> keychaintest::makeStore()
{
    // A clock that stands still unless a test moves it, so "the same second" is exact.
    static platform::ScopedClock clock(std::make_shared<platform::ManualClock>(platform::Date::fromSecondsSinceReferenceDate(7e8 + 0.25)));
    s_current = std::make_shared<MemorySecretStore>();
    return s_current;
}

namespace
{

class KeychainFailures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keychaintest::makeStore();
        store = s_current;
        SecretStore::setShared(store);
    }
    void TearDown() override { SecretStore::setShared(nullptr); }

    SecretStore::Identity identity(int storeNumber) const { return {u"Daily"_s, u"ann"_s, storeNumber, QString()}; }

    std::shared_ptr<MemorySecretStore> store;
};

} // namespace

TEST_F(KeychainFailures, LabelsAndWriteFailures)
{
    EXPECT_TRUE(KTKeychain::setSecureBytes("one", u"Daily"_s, u"ann"_s, 0, std::nullopt));
    EXPECT_EQ(store->label(identity(0)), u"Daily"_s);

    struct Case
    {
        const char *name;
        MemorySecretStore::Operation operation;
        QByteArray expected;
    };
    const Case cases[] = {
        {"search fails: nothing written", MemorySecretStore::Operation::Search, "one"},
        {"update fails: the old secret stays", MemorySecretStore::Operation::Update, "one"},
    };
    for (const Case &c : cases) {
        store->setFailure(c.operation, SecretStore::Status::Failure);
        EXPECT_FALSE(KTKeychain::setSecureBytes("two", u"Daily"_s, u"ann"_s, 0, std::nullopt)) << c.name;
        store->setFailure(c.operation, std::nullopt);
        EXPECT_EQ(KTKeychain::secureDataForItemName(u"Daily"_s, u"ann"_s), c.expected) << c.name;
    }
    store->setFailure(MemorySecretStore::Operation::Add, SecretStore::Status::Failure);
    EXPECT_FALSE(KTKeychain::setSecureBytes("x", u"Other"_s, u"ann"_s, 0, std::nullopt));
    store->setFailure(MemorySecretStore::Operation::Search, SecretStore::Status::Failure);
    EXPECT_FALSE(KTKeychain::secureDataForItemName(u"Daily"_s, u"ann"_s)) << "a failed read reads as absent";
}

TEST_F(KeychainFailures, MigrationBranches)
{
    // The newer store's copy is newer by a whole second: the classic copy goes, the newer store's data stays.
    store->add(identity(1), "newer", u"Daily"_s);
    store->add(identity(0), "classic", u"Daily"_s);
    store->setModificationDate(identity(0), platform::Date::fromSecondsSinceReferenceDate(100.9));
    store->setModificationDate(identity(1), platform::Date::fromSecondsSinceReferenceDate(101.0));
    EXPECT_EQ(KTKeychain::secureDataForItemName(u"Daily"_s, u"ann"_s, 1), QByteArray("newer"));
    EXPECT_EQ(store->count(), 1u);

    // Within the same whole second the classic copy wins, even when it is a fraction older.
    store->add(identity(0), "classic", u"Daily"_s);
    store->setModificationDate(identity(0), platform::Date::fromSecondsSinceReferenceDate(101.1));
    store->setModificationDate(identity(1), platform::Date::fromSecondsSinceReferenceDate(101.9));
    EXPECT_EQ(KTKeychain::secureDataForItemName(u"Daily"_s, u"ann"_s, 1), QByteArray("classic"));
    EXPECT_EQ(store->count(), 1u);
    store->remove(identity(1));

    // Moving over fails: the classic data is answered and its copy stays.
    store->add(identity(0), "classic", u"Daily"_s);
    store->setFailure(MemorySecretStore::Operation::Add, SecretStore::Status::Failure);
    EXPECT_EQ(KTKeychain::migrateFileBasedData("classic", 1, u"Daily"_s, u"ann"_s, std::nullopt), QByteArray("classic"));
    EXPECT_EQ(store->count(), 1u);
    // The newer store already holds the item: its data is answered and the classic copy goes.
    store->setFailure(MemorySecretStore::Operation::Add, std::nullopt);
    store->add(identity(1), "already", u"Daily"_s);
    EXPECT_EQ(KTKeychain::migrateFileBasedData("classic", 1, u"Daily"_s, u"ann"_s, std::nullopt), QByteArray("already"));
    EXPECT_EQ(store->count(), 1u);

    EXPECT_TRUE(KTKeychain::removeFileBasedCopyOfItemName(u"Nothing"_s, u"ann"_s, std::nullopt));
    store->setFailure(MemorySecretStore::Operation::Remove, SecretStore::Status::Failure);
    EXPECT_FALSE(KTKeychain::removeFileBasedCopyOfItemName(u"Daily"_s, u"ann"_s, std::nullopt));
}
