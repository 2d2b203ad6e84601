// The coordinator against the CouchDB-compatible test server on this computer: a filed puzzle goes up as a document
// with its file attached, and steps typed into the library go up as Session and Step documents half a second after
// the last one (virtual time), after which their rows count as uploaded.

#include "CloudSyncLibraryTestSupport.h"

#include <Platform/Cloud/CouchRecordStore.h>
#include <Platform/Core/Cloud/CloudServer.h>
#include <Platform/Core/PropertyList/Json.h>

#include <CouchTestServer.h>

#include <QTemporaryDir>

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
        s_userAdded = false;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->isRunning()) << s_server->errorString().toStdString();
        // One server for the suite: the user once, and a database of its own for each test.
        if (!s_userAdded) {
            s_userAdded = s_server->addUser(u"bob"_s, u"pw"_s);
            ASSERT_TRUE(s_userAdded);
        }
        const QString database = platform::cloudDatabaseNameForUser(u"bob"_s);
        if (s_server->request("GET", u'/' + database).status == 200)
            s_server->request("DELETE", u'/' + database);
        ASSERT_TRUE(s_server->addDatabase(database, {u"bob"_s}));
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
    static inline bool s_userAdded = false;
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

// Another computer's Puzzle records as the server delivers them (the file's bytes attached), applied to this library:
// the same puzzle filed on both computers keeps this computer's file and row under the one record, and another
// puzzle under a name this computer uses for its own is filed beside it.
TEST_F(SyncServer, PuzzlesFiledOnAnotherComputerKeepThisOnesFileAndRowOrGoBesideAnotherPuzzle)
{
    using namespace PuzzleLibraryTesting;
    m_archive->registerSource(daily());
    const auto shared = smallPuzzle(u"Shared"_s, 2026, 3, 5);
    const auto theirs = smallPuzzle(u"Theirs"_s, 2026, 3, 6, u"WXYZ"_s);
    const auto ours = smallPuzzle(u"Ours"_s, 2026, 3, 6, u"QRST"_s);
    const auto rowOf = [](const CrosswordPuzzle &puzzle, const QString &fileName) {
        PuzzleRecord row = PuzzleDatabaseTesting::puzzle('a', u"daily-id"_s);
        row.contentHash = puzzle.contentHash();
        row.title = puzzle.title();
        row.localFileName = fileName;
        return row;
    };
    const QString sharedName = u"Daily (3-5-26).vantrel"_s;

    // The other computer filed "Shared" and "Theirs" (under the name this one gives "Ours") and sent them up.
    QTemporaryDir elsewhere;
    const auto fileElsewhere = [&](const CrosswordPuzzle &puzzle) {
        const QString path = elsewhere.filePath(puzzle.title() + u".vantrel"_s);
        EXPECT_TRUE(writeBytes(path, nativeBytes(puzzle)));
        return QUrl::fromLocalFile(path);
    };
    const std::shared_ptr<platform::CloudDatabase> otherComputer = makeStore();
    auto signedIn = otherComputer->checkAccount(); // reads the password
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return signedIn.isFinished(); }, 30000));
    auto sent = otherComputer->modifyRecords({m_coordinator->makePuzzleRecord(rowOf(*shared, sharedName), fileElsewhere(*shared)),
        m_coordinator->makePuzzleRecord(rowOf(*theirs, u"Other.vantrel"_s), fileElsewhere(*theirs))});
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return sent.isFinished(); }, 30000));
    ASSERT_FALSE(sent.result().error);

    // This computer filed "Shared" (and solved a little of it) and "Ours", and sends them up: "Shared" is there already.
    const auto solved = CrosswordPuzzleDocument::fromVantrelJSONData(nativeBytes(*shared));
    solved->programmaticSetUserAnswer(u"S"_s, GridPosition {0, 0});
    ASSERT_TRUE(writeBytes(folderPath(u"Daily/"_s + sharedName), nativeBytes(*solved)));
    ASSERT_TRUE(writeBytes(folderPath(u"Daily/Other.vantrel"_s), nativeBytes(*ours)));
    db().insertPuzzle(rowOf(*shared, sharedName));
    db().insertPuzzle(rowOf(*ours, u"Other.vantrel"_s));
    m_coordinator->uploadPuzzleIfEnabled(rowOf(*shared, sharedName), QUrl::fromLocalFile(folderPath(u"Daily/"_s + sharedName)));
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return unsyncedCount() == 1; }, 30000));
    const QString serverRevision = platform::jsonString(document(shared->contentHash()), "_rev").value_or(QString());
    EXPECT_FALSE(serverRevision.isEmpty());

    // The other computer's records come back as the fetch receives them.
    auto fetched = otherComputer->fetchRecords({{shared->contentHash(), m_coordinator->zoneID()}, {theirs->contentHash(), m_coordinator->zoneID()}});
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return fetched.isFinished(); }, 30000));
    for (const platform::CloudRecordResult &result : fetched.result()) {
        ASSERT_TRUE(result.record);
        EXPECT_EQ(m_coordinator->applyRemotePuzzleRecord(*result.record, db()), VTCloudSyncCoordinator::RemotePuzzleOutcome::applied);
    }

    EXPECT_EQ(readBytes(folderPath(u"Daily/"_s + sharedName)), nativeBytes(*solved)) << "this computer's file and progress stay";
    EXPECT_EQ(db().getPuzzle(shared->contentHash())->localFileName, sharedName);
    PuzzleDatabaseTesting::RawConnection raw(databasePath());
    EXPECT_EQ(raw.value(u"SELECT cloudRecordChangeTag FROM Puzzle WHERE contentHash = '"_s + shared->contentHash() + u"'"_s), serverRevision);
    EXPECT_EQ(readBytes(folderPath(u"Daily/Other.vantrel"_s)), nativeBytes(*ours));
    EXPECT_EQ(db().getPuzzle(theirs->contentHash())->localFileName, u"Other 2.vantrel"_s);
    EXPECT_EQ(readBytes(folderPath(u"Daily/Other 2.vantrel"_s)), nativeBytes(*theirs));
    EXPECT_EQ(db().getPuzzle(ours->contentHash())->localFileName, u"Other.vantrel"_s);
}

} // namespace
