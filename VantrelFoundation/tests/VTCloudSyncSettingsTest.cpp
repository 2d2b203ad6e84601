// Where Vantrel syncs: the server's address rule, the stored server and user, and the password in the keyring.

#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>
#include <VantrelFoundation/Sync/VTCloudSyncBackend.h>

#include <Platform/Core/Cloud/CloudContainer.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Security/SecretStore.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// Exercises the stored sync settings, and the backend that reads them, against an in-memory
// keyring and a record store whose account answer is set by hand. Both the user defaults and the
// shared secret store are process-wide, so the fixture clears the two default keys and swaps the
// keyring around each test. A server has to be set before anything else works, because the
// password entry, the sync target and the account check all depend on the stored address and user.
class SyncServerSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before as well as after, because a server left over from elsewhere would make
        // the first "not configured" checks fail.
        clear();
        platform::SecretStore::setShared(m_keyring);
    }
    void TearDown() override
    {
        clear();
        // Gives up the test's keyring, so that its passwords and any scripted failure do not reach
        // whatever runs next in the process.
        platform::SecretStore::setShared(nullptr);
    }
    static void clear()
    {
        platform::UserDefaults::standard().removeObject(VTCloudSyncSettings::serverAddressDefaultKey);
        platform::UserDefaults::standard().removeObject(VTCloudSyncSettings::userNameDefaultKey);
    }

    // GoogleTest builds a new fixture object for each test, so every test starts with an empty
    // keyring. The concrete type is kept because the tests call setFailure on it.
    std::shared_ptr<platform::MemorySecretStore> m_keyring = std::make_shared<platform::MemorySecretStore>();
};

TEST(SyncServerAddress, HttpsOrHttpToThisComputerOnly)
{
    const struct
    {
        const char *address;
        bool acceptable;
    } cases[] = {
        {"https://couch.example.org", true},
        {"https://couch.example.org:6984/couchdb/", true},
        {"HTTPS://Couch.Example.org", true},
        {"http://127.0.0.1:5984", true},
        {"http://[::1]:5984", true},
        {"http://localhost:5984/", true},
        {"http://couch.example.org", false},
        {"http://127.0.0.2:5984", false},
        {"http://sub.localhost:5984", false},
        {"ftp://couch.example.org", false},
        {"https://bob:pw@couch.example.org", false},
        {"https://bob@couch.example.org", false},
        {"https://couch.example.org/?db=x", false},
        {"https://couch.example.org/#x", false},
        {"https:///path", false},
        {"couch.example.org", false},
        {"", false},
    };
    // The address is streamed into the message so that a failing row names itself.
    for (const auto &entry : cases)
        EXPECT_EQ(VTCloudSyncSettings::isAcceptableServerAddress(QUrl(QString::fromUtf8(entry.address))), entry.acceptable) << entry.address;
}

TEST_F(SyncServerSettings, ConfiguredOnlyWithAnAcceptableAddressAndAUserName)
{
    EXPECT_FALSE(VTCloudSyncSettings::isConfigured());
    EXPECT_TRUE(VTCloudSyncSettings::syncTarget().isEmpty());
    // One call has a good user and a bad address, the next a good address and no user, so each
    // half of the rule is tested alone.
    EXPECT_FALSE(VTCloudSyncSettings::setServer(QUrl(u"http://couch.example.org"_s), u"bob"_s));
    EXPECT_FALSE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org"_s), u""_s));
    EXPECT_FALSE(VTCloudSyncSettings::isConfigured());

    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org/couchdb/"_s), u"bob"_s));
    EXPECT_TRUE(VTCloudSyncSettings::isConfigured());
    // The trailing slash is dropped on storing, so the target below can be joined with a single
    // slash.
    EXPECT_EQ(VTCloudSyncSettings::serverAddress(), QUrl(u"https://couch.example.org/couchdb"_s));
    // The database name is the user name's bytes in hex: b is 62 and o is 6f, so "bob" gives
    // userdb-626f62.
    EXPECT_EQ(VTCloudSyncSettings::syncTarget(), u"https://couch.example.org/couchdb/userdb-626f62"_s);

    // An address stored by hand that breaks the rule counts as none.
    platform::UserDefaults::standard().setValue(VTCloudSyncSettings::serverAddressDefaultKey, u"http://couch.example.org"_s);
    // The user name "bob" is still stored, so only a check of the address on reading can make this
    // false.
    EXPECT_FALSE(VTCloudSyncSettings::isConfigured());
    EXPECT_TRUE(VTCloudSyncSettings::serverAddress().isEmpty());
}

TEST_F(SyncServerSettings, PasswordLivesInTheKeyringUnderTheServersOrigin)
{
    EXPECT_FALSE(VTCloudSyncSettings::storePassword(u"pw"_s)) << "stored without a server";
    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org:6984/couchdb"_s), u"bob"_s));
    // The entry is named by scheme, host and port. The path /couchdb is left out.
    EXPECT_EQ(VTCloudSyncSettings::keychainItemName(VTCloudSyncSettings::serverAddress()), u"Vantrel Sync https://couch.example.org:6984"_s);
    EXPECT_FALSE(VTCloudSyncSettings::storedPassword());

    ASSERT_TRUE(VTCloudSyncSettings::storePassword(u"pässword"_s));
    EXPECT_EQ(VTCloudSyncSettings::storedPassword(), u"pässword"_s);
    // The identity is spelled out instead of built with keychainItemName, so a change to the name
    // or the account under which passwords are kept shows up here.
    const platform::SecretStore::Identity identity {u"Vantrel Sync https://couch.example.org:6984"_s, u"bob"_s, 0, {}};
    EXPECT_TRUE(m_keyring->label(identity));
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(VTCloudSyncSettings::userNameDefaultKey).toString().contains(u"pässword"_s));

    // The configuration reads the password of its own server and user, even after the settings change.
    const auto readPassword = VTCloudSyncSettings::passwordReader();
    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://other.example.org"_s), u"bob"_s));
    EXPECT_EQ(readPassword(), u"pässword"_s);
    // The user is still bob, but the origin differs, so the first server's password must not be
    // offered to the second.
    EXPECT_FALSE(VTCloudSyncSettings::storedPassword());

    // Removal acts on the current server, so the first one has to be set again before its entry
    // can go.
    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org:6984/couchdb"_s), u"bob"_s));
    VTCloudSyncSettings::removeStoredPassword();
    EXPECT_FALSE(VTCloudSyncSettings::storedPassword());
    // The reader remembers which server and user it belongs to, not the password itself: it looks
    // in the keyring at each call and now finds nothing.
    EXPECT_FALSE(readPassword());

    // A keyring that refuses is told, not taken for a stored password.
    m_keyring->setFailure(platform::MemorySecretStore::Operation::Add, platform::SecretStore::Status::Failure);
    EXPECT_FALSE(VTCloudSyncSettings::storePassword(u"pw"_s));
}

// A record store whose account check the test chooses.
class ScriptedDatabase : public platform::CloudDatabase
{
public:
    ScriptedDatabase()
        : CloudDatabase(VTCloudSyncBackend::containerIdentifier, Scope::Private)
    {
    }
    bool isAvailable() const override { return true; }
    // Answers with a finished future, so result() in the test returns without an event loop.
    QFuture<platform::CloudAccountCheck> checkAccount() override
    {
        ++questions;
        return QtFuture::makeReadyFuture(platform::CloudAccountCheck {status, std::nullopt});
    }

    platform::CloudAccountStatus status = platform::CloudAccountStatus::available;
    // Lets a test tell a store that was never asked from one that was asked and said no.
    int questions = 0;
};

class ScriptedContainer : public platform::CloudContainer
{
public:
    explicit ScriptedContainer(std::shared_ptr<ScriptedDatabase> database)
        : CloudContainer(VTCloudSyncBackend::containerIdentifier)
        , m_database(std::move(database))
    {
    }
    // Hands out the test's own database, so the status and the counter the test holds are the ones
    // the backend meets.
    std::shared_ptr<platform::CloudDatabase> privateCloudDatabase() override { return m_database; }

private:
    std::shared_ptr<ScriptedDatabase> m_database;
};

TEST_F(SyncServerSettings, TheBackendIsSignedOutUntilAServerIsConfiguredAndThenAsksTheStore)
{
    const auto database = std::make_shared<ScriptedDatabase>();
    // The factory holds the shared database, so questions add up in one counter however many
    // containers are made.
    platform::CloudContainer::setBackendFactory([database](const QString &) { return std::make_shared<ScriptedContainer>(database); });
    VTCloudSyncBackend backend;
    // The scripted status is "available" at this point, so this answer can come only from the
    // missing server.
    EXPECT_EQ(backend.accountAvailability().result(), VTCloudCoordinator::AccountAvailability::notSignedIn);
    EXPECT_EQ(database->questions, 0) << "a store asked before a server was configured";

    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org"_s), u"bob"_s));
    using Status = platform::CloudAccountStatus;
    using Availability = VTCloudCoordinator::AccountAvailability;
    const std::pair<Status, Availability> cases[] = {
        {Status::available, Availability::available},
        {Status::noAccount, Availability::notSignedIn},
        {Status::restricted, Availability::unavailable},
        {Status::temporarilyUnavailable, Availability::unavailable},
        {Status::couldNotDetermine, Availability::unavailable},
    };
    for (const auto &[status, availability] : cases) {
        database->status = status;
        EXPECT_EQ(backend.accountAvailability().result(), availability) << int(status);
    }
    // Five statuses, five questions: an earlier answer is not reused.
    EXPECT_EQ(database->questions, 5);
    EXPECT_EQ(backend.makeCoordinator(nullptr), nullptr);
    // The factory is process-wide and would otherwise go on handing out this test's database.
    platform::CloudContainer::setBackendFactory({});
}

} // namespace
