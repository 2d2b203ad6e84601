// The settings window's sync server against the CouchDB-compatible test server, with the keyring held in memory:
// the address rule, Connect with a wrong and a right password, a keyring that refuses, a server not there, Sign Out.

#include "PreferencesTestSupport.h"

#include <Vantrel/App/ApplicationCloudSync.h>

#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>

#include <Platform/Core/Cloud/CloudContainer.h>
#include <Platform/Core/Cloud/CloudServer.h>
#include <Platform/Security/SecretStore.h>

#include <CouchTestServer.h>
#include <LoopbackHTTPServer.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace vantrel::test;

namespace
{

// Runs the sync part of the settings window against a local test server and reads back what the
// window, the keyring and the controller say. SetUp() puts a keyring in memory and the sync
// backend in place before the base fixture starts, and TearDown() removes them after it has ended.
// connect() fills in the fields, clicks Connect, waits for the button to be enabled again and
// returns the result line. The account's availability arrives separately from that answer, so the
// tests wait for it on its own.
class PreferencesSyncServer : public PreferencesFixture
{
protected:
    void SetUp() override
    {
        // Comes before the base fixture's SetUp(), so that whatever is set up there finds the
        // keyring in memory and not the one of the person running the tests.
        platform::SecretStore::setShared(m_keyring);
        ApplicationCloudSync::installSyncBackend();
        PreferencesFixture::SetUp();
    }
    void TearDown() override
    {
        // The window's fixture ends first, while keyring and backend are still there. Both are set
        // for the whole program, so they are then reset, or later tests would inherit them.
        PreferencesFixture::TearDown();
        platform::CloudContainer::setBackendFactory({});
        platform::SecretStore::setShared(nullptr);
    }

    /** Types into the fields, clicks Connect and waits for the result line's answer. */
    QString connect(const QString &address, const QString &user, const QString &password)
    {
        // All three fields are written at each call, so an empty password means that none was
        // typed and not that an earlier one is still there.
        outlets().syncServerField->setText(address);
        outlets().syncUserNameField->setText(user);
        outlets().syncPasswordField->setText(password);
        outlets().syncConnectButton->click();
        // The window disables Connect while it waits for the server, so an enabled button means
        // that the answer is in. Each round settles pending work, without which nothing would move
        // on. EXPECT is used because gtest's ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(waitUntil(
            [&] {
                settlePreferences();
                return outlets().syncConnectButton->isEnabled();
            },
            20000));
        settlePreferences();
        return outlets().syncResultField->text();
    }

    // Shared with SecretStore, so the test can count entries and order failures in the very store
    // the window uses. Each test has a new one, which starts empty and without failures.
    std::shared_ptr<platform::MemorySecretStore> m_keyring = std::make_shared<platform::MemorySecretStore>();
};

TEST_F(PreferencesSyncServer, ConnectStoresTheServerAndPasswordAndSignOutForgetsThem)
{
    CouchTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    ASSERT_TRUE(server.addUser(u"bob"_s, u"pw"_s));
    // The database is made beforehand with bob as its member, because Connect reports success only
    // when the account can use its sync database.
    ASSERT_TRUE(server.addDatabase(platform::cloudDatabaseNameForUser(u"bob"_s), {u"bob"_s}));
    const QString address = server.url(u""_s).toString();
    controller->updateUserInterface();
    settlePreferences();
    EXPECT_EQ(outlets().cloudAccountStatusField->text(), u"To sync, enter your sync server, user name and password below."_s);
    EXPECT_FALSE(outlets().syncPuzzlesCheckbox->isEnabled());

    // The address rule comes first: nothing is stored for an address that breaks it.
    EXPECT_TRUE(connect(u"http://couch.example.org"_s, u"bob"_s, u"pw"_s).startsWith(u"Enter the sync server’s address"_s));
    EXPECT_FALSE(VTCloudSyncSettings::isConfigured());
    EXPECT_EQ(m_keyring->count(), 0u);

    EXPECT_EQ(connect(address, u"bob"_s, u"wrong"_s), u"The server refused the user name or password."_s);
    EXPECT_TRUE(outlets().cloudAccountStatusField->isHidden()) << "the answer explains instead";
    // The field is emptied even after a refusal, so the password does not remain in the window.
    EXPECT_TRUE(outlets().syncPasswordField->text().isEmpty()) << "a typed password stays in its field";
    // The account's state is asked for in the background, like the answer above.
    EXPECT_TRUE(waitUntil([&] {
        settlePreferences();
        return controller->cloudAccountAvailability() == VTCloudCoordinator::AccountAvailability::unavailable;
    }));

    EXPECT_EQ(connect(address, u"bob"_s, u"pw"_s), u"Connected as bob."_s);
    EXPECT_EQ(VTCloudSyncSettings::storedPassword(), u"pw"_s);
    // The field itself stays empty; its placeholder tells the user that a password is stored.
    EXPECT_EQ(outlets().syncPasswordField->placeholderText(), u"Stored in your keyring"_s);
    EXPECT_TRUE(waitUntil([&] {
        settlePreferences();
        return controller->cloudAccountAvailability() == VTCloudCoordinator::AccountAvailability::available;
    }));
    EXPECT_TRUE(outlets().syncPuzzlesCheckbox->isEnabled());
    EXPECT_TRUE(outlets().cloudAccountStatusField->isHidden());
    // Without a typed password the stored one is used.
    EXPECT_EQ(connect(address, u"bob"_s, u""_s), u"Connected as bob."_s);

    outlets().syncSignOutButton->click();
    EXPECT_TRUE(waitUntil([&] {
        settlePreferences();
        return controller->cloudAccountAvailability() == VTCloudCoordinator::AccountAvailability::notSignedIn;
    }));
    // Signing out has to delete the password from the keyring and not just clear the user name.
    EXPECT_EQ(m_keyring->count(), 0u);
    EXPECT_TRUE(VTCloudSyncSettings::userName().isEmpty());
    EXPECT_TRUE(outlets().syncUserNameField->text().isEmpty());
    EXPECT_EQ(outlets().syncServerField->text(), address) << "the address stays, to connect again";
    EXPECT_FALSE(outlets().syncPuzzlesCheckbox->isEnabled());

    // A server that is not there, and a keyring that refuses.
    EXPECT_TRUE(connect(u"http://127.0.0.1:1"_s, u"bob"_s, u"pw"_s).startsWith(u"The sync server could not be reached: "_s));
    // Storing may add an entry or update an existing one. Both are made to fail, so the result
    // does not depend on which is tried.
    m_keyring->setFailure(platform::MemorySecretStore::Operation::Add, platform::SecretStore::Status::Failure);
    m_keyring->setFailure(platform::MemorySecretStore::Operation::Update, platform::SecretStore::Status::Failure);
    // carol has no account on this server, yet the answer is about the keyring: its refusal has to
    // end Connect before the server can turn her down.
    EXPECT_EQ(connect(address, u"carol"_s, u"pw"_s), u"Vantrel could not store the password in your keyring."_s);
}

// An account the server accepts whose sync database cannot be used: Connect says so instead of "Connected".
TEST_F(PreferencesSyncServer, ConnectSaysWhenTheSyncDatabaseIsMissingOrClosedToTheAccount)
{
    CouchTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    const QString address = server.url(u""_s).toString();
    const QString cannotUse = u"The account works, but Vantrel cannot use its sync database: "_s;
    const struct
    {
        const char *name;
        QString user;
        std::optional<QStringList> databaseMembers; // nothing: no database
        // The beginning of the expected result line. For dave just the common opening is given,
        // since the rest is the server's own reason.
        QString answer;
    } cases[] = {
        {"missing, and the account may not create databases", u"carol"_s, std::nullopt,
            cannotUse + u"The sync database "_s + platform::cloudDatabaseNameForUser(u"carol"_s) + u" does not exist and this account may not create it."_s},
        {"there, but for other users only", u"dave"_s, QStringList {u"erin"_s}, cannotUse},
        {"there, and the account's", u"frank"_s, QStringList {u"frank"_s}, u"Connected as frank."_s},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The account exists with the right password in each row, so a failure can come only from
        // the database. Each row has its own user and therefore its own database name.
        ASSERT_TRUE(server.addUser(row.user, u"pw"_s));
        // No value means that no database is made, which differs from an empty list: that would
        // make one without members.
        if (row.databaseMembers) {
            ASSERT_TRUE(server.addDatabase(platform::cloudDatabaseNameForUser(row.user), *row.databaseMembers));
        }
        const QString answer = connect(address, row.user, u"pw"_s);
        EXPECT_TRUE(answer.startsWith(row.answer)) << answer.toStdString();
        // Applies to dave's row, where the prefix alone would also match a line that breaks off
        // after the colon. carol's expected text already contains the reason.
        if (row.answer == cannotUse) {
            EXPECT_GT(answer.size(), cannotUse.size()) << "the server's reason follows";
        }
    }
}

} // namespace
