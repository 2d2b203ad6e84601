// The coordinator against the CouchDB-compatible test server on this computer: a filed puzzle goes up as a document
// with its file attached, and steps typed into the library go up as Session and Step documents half a second after
// the last one (virtual time), after which their rows count as uploaded.

#include "CloudSyncLibraryTestSupport.h"

#include <Platform/Cloud/CouchRecordStore.h>
#include <Platform/Core/Cloud/CloudServer.h>
#include <Platform/Core/PropertyList/Json.h>

#include <CouchTestServer.h>

using namespace Qt::StringLiterals;
using CloudSyncTesting::numberedPuzzle;

namespace
{

class SyncServer : public CloudSyncTesting::SyncLibraryTest
{
protected:
    static void SetUpTestSuite() { s_server = new vantrel::test::CouchTestServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->isRunning()) << s_server->errorString().toStdString();
        ASSERT_TRUE(s_server->addUser(u"bob"_s, u"pw"_s));
        ASSERT_TRUE(s_server->addDatabase(platform::cloudDatabaseNameForUser(u"bob"_s), {u"bob"_s}));
        SyncLibraryTest::SetUp();
    }

    std::shared_ptr<platform::CloudDatabase> makeStore() override
    {
        platform::CouchServerConfiguration configuration;
        configuration.address = s_server->url(u""_s);
        configuration.userName = u"bob"_s;
        configuration.passwordProvider = [] { return std::optional<QString>(u"pw"_s); };
        return std::make_shared<platform::CouchCloudDatabase>(VTCloudSyncBackend::containerIdentifier, configuration);
    }

    /** The document as the server holds it; null when it has none. */
    platform::Json document(const QString &id) const
    {
        const auto answer = s_server->request("GET", u"/userdb-626f62/"_s + id + u"?attachments=true"_s);
        if (answer.status != 200)
            return nullptr;
        return platform::parseJson(answer.body).value_or(platform::Json());
    }

    static inline vantrel::test::CouchTestServer *s_server = nullptr;
};

TEST_F(SyncServer, AFiledPuzzleAndTheStepsTypedIntoItReachTheServer)
{
    addPuzzles(1, 1);
    m_coordinator->uploadPuzzleIfEnabled(numberedPuzzle(1), *m_archive->localFileURL(numberedPuzzle(1)));
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return unsyncedCount() == 0; }, 30000));
    const platform::Json puzzle = document(numberedPuzzle(1).contentHash);
    ASSERT_TRUE(puzzle.is_object());
    EXPECT_EQ(platform::jsonString(puzzle, "recordType"), u"Puzzle"_s);
    EXPECT_EQ(platform::jsonString(puzzle, "title"), u"Puzzle 1"_s);
    const std::optional<platform::Json> attachments = platform::jsonObject(puzzle, "_attachments");
    ASSERT_TRUE(attachments && attachments->contains("puzzleData"));
    EXPECT_EQ(platform::jsonData((*attachments)["puzzleData"], "data"), QByteArray("puzzle 1"));
    EXPECT_EQ(changeTag(1), platform::jsonString(puzzle, "_rev"));

    addSteps(u"s1"_s, 1, 3);
    m_coordinator->scheduleStepUpload();
    m_clock->advance(0.4);
    EXPECT_FALSE(vantrel::test::waitUntil([&] { return pendingSteps() == 0; }, 200));
    m_clock->advance(0.2);
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return pendingSteps() == 0; }, 30000));
    const platform::Json session = document(u"s1"_s);
    EXPECT_EQ(platform::jsonString(session, "recordType"), u"Session"_s);
    EXPECT_EQ(platform::jsonString(session, "puzzleContentHash"), numberedPuzzle(1).contentHash);
    const platform::Json step = document(u"s1_2"_s);
    EXPECT_EQ(platform::jsonString(step, "recordType"), u"Step"_s);
    EXPECT_EQ(platform::jsonInt(step, "stepIndex"), 2);
    EXPECT_EQ(platform::jsonString(step, "stepData"), u"c0,0:A"_s);
}

} // namespace
