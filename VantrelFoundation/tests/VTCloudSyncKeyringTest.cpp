// The sync password in the desktop keyring itself (libsecret), on a private session bus with an unlocked keyring
// daemon: the program starts itself again there before any test runs.

#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Security/SecretStore.h>

#include <SessionBus.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// Runs while the program's globals are initialised, so before main. The answer is kept because a
// global initialiser cannot fail a test: SetUp asserts it and ends before it makes a store.
const bool s_onPrivateBus = vantrel::test::runOnPrivateSessionBus(vantrel::test::SessionBusServices::Keyring);

class SyncPasswordInTheKeyring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_onPrivateBus);
        m_keyring = platform::makeLibsecretSecretStore();
        ASSERT_TRUE(m_keyring);
        // The VTCloudSyncSettings calls below take no store as an argument, so the one under test
        // has to be the shared one before the first of them runs.
        platform::SecretStore::setShared(m_keyring);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so these calls must
        // also work when no store was installed.
        platform::UserDefaults::standard().removeObject(VTCloudSyncSettings::serverAddressDefaultKey);
        platform::UserDefaults::standard().removeObject(VTCloudSyncSettings::userNameDefaultKey);
        platform::SecretStore::setShared(nullptr);
    }

    std::shared_ptr<platform::SecretStore> m_keyring;
};

TEST_F(SyncPasswordInTheKeyring, IsStoredReadReplacedAndRemovedPerServerAndUser)
{
    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org:6984/couchdb"_s), u"bob"_s));
    EXPECT_FALSE(VTCloudSyncSettings::storedPassword());
    ASSERT_TRUE(VTCloudSyncSettings::storePassword(u"pässword ☃"_s));
    EXPECT_EQ(VTCloudSyncSettings::storedPassword(), u"pässword ☃"_s);
    // Made while bob at couch.example.org is set and kept for the whole test. It looks the
    // password up at each call, which is why it answers "second" after the replacement below.
    const auto readPassword = VTCloudSyncSettings::passwordReader();
    EXPECT_EQ(readPassword(), u"pässword ☃"_s);
    ASSERT_TRUE(VTCloudSyncSettings::storePassword(u"second"_s));
    EXPECT_EQ(readPassword(), u"second"_s) << "a new password replaces the old one";

    // Another user of the same server, and the same user of another server, have passwords of their own.
    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org:6984/couchdb"_s), u"alice"_s));
    EXPECT_FALSE(VTCloudSyncSettings::storedPassword());
    ASSERT_TRUE(VTCloudSyncSettings::storePassword(u"alice's"_s));
    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://other.example.org"_s), u"bob"_s));
    EXPECT_FALSE(VTCloudSyncSettings::storedPassword());
    // The settings now name bob at other.example.org, who has no password, yet the reader still
    // answers for the server and user it was made under.
    EXPECT_EQ(readPassword(), u"second"_s);

    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org:6984/couchdb"_s), u"bob"_s));
    // Takes no account and acts on the server and user set at that moment, hence the switch back
    // to bob just before.
    VTCloudSyncSettings::removeStoredPassword();
    EXPECT_FALSE(VTCloudSyncSettings::storedPassword());
    EXPECT_FALSE(readPassword());
    ASSERT_TRUE(VTCloudSyncSettings::setServer(QUrl(u"https://couch.example.org:6984/couchdb"_s), u"alice"_s));
    EXPECT_EQ(VTCloudSyncSettings::storedPassword(), u"alice's"_s) << "only bob's password went";
    // TearDown clears the address and the user name but no password, so alice's is removed here
    // while she is still the user set.
    VTCloudSyncSettings::removeStoredPassword();
}

} // namespace
