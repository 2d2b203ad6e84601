#pragma once

// Sync tests of a library against the CouchDB-compatible test server on this computer, with the user "bob" (password
// "pw") and his database; the server is shared by the tests of one suite.

#include "CloudSyncLibraryTestSupport.h"

#include <Platform/Cloud/CouchRecordStore.h>
#include <Platform/Core/Cloud/CloudServer.h>
#include <Platform/Core/PropertyList/Json.h>

#include <CouchTestServer.h>

namespace CloudSyncTesting
{

/** `Library` (a SyncLibraryTest) whose coordinator's record store is bob's database on the test server. */
template<typename Library>
class CouchServerTest : public Library
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new vantrel::test::CouchTestServer();
        // A user is made once: the server refuses to make him again.
        s_hasUser = s_server->isRunning() && s_server->addUser(QStringLiteral("bob"), QStringLiteral("pw"));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->isRunning()) << s_server->errorString().toStdString();
        ASSERT_TRUE(s_hasUser);
        // Every test starts with an empty database.
        s_server->request("DELETE", u'/' + databaseName());
        ASSERT_TRUE(s_server->addDatabase(databaseName(), {QStringLiteral("bob")}));
        Library::SetUp();
    }

    /** Where the coordinator reaches the server. */
    virtual QUrl serverAddress() const { return s_server->url(QString()); }

    std::shared_ptr<platform::CloudDatabase> makeStore() override
    {
        platform::CouchServerConfiguration configuration;
        configuration.address = serverAddress();
        configuration.userName = QStringLiteral("bob");
        configuration.passwordProvider = [] { return std::optional<QString>(QStringLiteral("pw")); };
        return std::make_shared<platform::CouchCloudDatabase>(VTCloudSyncBackend::containerIdentifier, configuration);
    }

    static QString databaseName() { return platform::cloudDatabaseNameForUser(QStringLiteral("bob")); }

    /** The document as the server holds it; null when it has none. */
    platform::Json document(const QString &id) const
    {
        const auto answer = s_server->request("GET", u'/' + databaseName() + u'/' + id + QStringLiteral("?attachments=true"));
        if (answer.status != 200)
            return nullptr;
        return platform::parseJson(answer.body).value_or(platform::Json());
    }

    /** Stores these documents (JSON texts; a "_rev" they name is left out) in bob's database, as another computer would. */
    static void upload(const QList<QByteArray> &documents)
    {
        platform::Json docs = platform::Json::array();
        for (const QByteArray &document : documents) {
            platform::Json parsed = platform::parseJson(document).value_or(platform::Json::object());
            parsed.erase("_rev");
            docs.push_back(std::move(parsed));
        }
        const auto answer = s_server->request("POST", u'/' + databaseName() + QStringLiteral("/_bulk_docs"), platform::serializeJson({{"docs", docs}}));
        ASSERT_EQ(answer.status, 201) << answer.body.toStdString();
    }

    static inline vantrel::test::CouchTestServer *s_server = nullptr;
    static inline bool s_hasUser = false;
};

} // namespace CloudSyncTesting
