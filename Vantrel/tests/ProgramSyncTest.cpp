// Two computers of one user syncing through one sync server: the real `vantrel` program on two home folders of
// its own, both pointed at the CouchDB-compatible test server and reading the password from one keyring. The
// program starts itself again on a private session bus with an unlocked keyring daemon before any test runs.

#include <tests/support/ProgramHome.h>

#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Database/SessionRecord.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/SolvingHistory.h>
#include <VantrelFoundation/Model/StepRecord.h>
#include <VantrelFoundation/Model/TimedSolvingSession.h>

#include <KTFoundation/Security/KTKeychain.h>

#include <Platform/Core/Cloud/CloudServer.h>
#include <Platform/Core/PropertyList/Json.h>

#include <CouchTestServer.h>
#include <SessionBus.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QMap>

using namespace Qt::StringLiterals;
using vantrel::test::letterSteps;
using vantrel::test::ProgramHome;

namespace
{

const bool s_onPrivateBus = vantrel::test::runOnPrivateSessionBus(vantrel::test::SessionBusServices::Keyring);

/** The library folder below a home, and the source folder the puzzle is filed in on both computers. */
const QString LibraryFolder = u"XDG_DATA_HOME/Vantrel/Puzzles"_s;
const QString SourceFolder = u"Tiny Puzzles"_s;
const QString FileName = u"Tiny.vantrel"_s;

/** Each session's steps, as their texts in index order. */
using SessionSteps = QMap<QString, QStringList>;

/** The sessions with steps the database of `home` holds for the puzzle `contentHash`. */
SessionSteps databaseSteps(const ProgramHome &home, const QString &contentHash)
{
    SessionSteps sessions;
    const auto database = PuzzleDatabase::open(QUrl::fromLocalFile(home.filePath(u"XDG_DATA_HOME/Vantrel/Puzzles.db"_s)));
    if (!database) {
        ADD_FAILURE() << "no database";
        return sessions;
    }
    for (const SessionRecord &session : database->getSessions(contentHash)) {
        QList<StepRecord> steps = database->getSteps(session.sessionID);
        std::sort(steps.begin(), steps.end(), [](const StepRecord &a, const StepRecord &b) { return a.stepIndex < b.stepIndex; });
        QStringList texts;
        for (const StepRecord &step : std::as_const(steps))
            texts.append(step.stepData);
        if (!texts.isEmpty())
            sessions.insert(session.sessionID, texts);
    }
    return sessions;
}

/** The sessions with steps a puzzle's own history holds. */
SessionSteps historySteps(const CrosswordPuzzle &puzzle)
{
    SessionSteps sessions;
    for (const TimedSolvingSession &session : puzzle.solvingHistory().sessions()) {
        QStringList texts;
        for (const TimedSolvingStep &timed : session.timedSolvingSteps())
            texts.append(timed.step.shorthandDescription());
        if (!texts.isEmpty())
            sessions.insert(session.sessionID(), texts);
    }
    return sessions;
}

/** The documents of `recordType` the server holds in `database`. */
QList<platform::Json> serverDocuments(const vantrel::test::CouchTestServer &server, const QString &database, const QString &recordType)
{
    const auto answer = server.request("GET", u'/' + database + u"/_all_docs?include_docs=true"_s);
    QList<platform::Json> documents;
    const platform::Json rows = platform::jsonArray(platform::parseJson(answer.body).value_or(platform::Json()), "rows").value_or(platform::Json());
    for (const platform::Json &row : rows) {
        platform::Json document = platform::jsonObject(row, "doc").value_or(platform::Json());
        if (platform::jsonString(document, "recordType") == recordType)
            documents.append(std::move(document));
    }
    return documents;
}

/** The sessions with steps of the puzzle `contentHash` the server holds in `database`. */
SessionSteps serverSteps(const vantrel::test::CouchTestServer &server, const QString &database, const QString &contentHash)
{
    QMap<QString, QMap<qint64, QString>> indexed;
    for (const platform::Json &step : serverDocuments(server, database, u"Step"_s)) {
        if (platform::jsonString(step, "puzzleContentHash") == contentHash)
            indexed[platform::jsonString(step, "sessionID").value_or(QString())].insert(
                platform::jsonInt(step, "stepIndex").value_or(-1), platform::jsonString(step, "stepData").value_or(QString()));
    }
    SessionSteps sessions;
    for (auto session = indexed.cbegin(); session != indexed.cend(); ++session)
        sessions.insert(session.key(), session.value().values());
    return sessions;
}

/** The puzzle window of `file` a run reported. */
QJsonObject windowOf(const ProgramHome::Run &run, const QString &file)
{
    for (const QJsonValue &window : run.report)
        if (window.toObject().value(u"file"_s).toString() == file)
            return window.toObject();
    ADD_FAILURE() << "no window of " << file.toStdString() << "; the program said: " << run.output.toStdString();
    return {};
}

/** Whether the run's own fetch of remote changes ended well ("synced" is its first line). */
bool syncedFirst(const ProgramHome::Run &run)
{
    return run.output.startsWith("synced newData\n") || run.output.startsWith("synced noData\n");
}

// A solves a little of a puzzle of its library and quits; B, which has never seen the puzzle, syncs: the puzzle
// is filed in the same source folder with A's steps in its database and its file, and opened it shows them. B
// solves on and quits; A syncs and shows both computers' letters, each step once.
/** The test server with one user and that user's database, and two computers (homes) set up to sync through it. */
class ProgramSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_onPrivateBus);
        ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
        ASSERT_TRUE(server.addUser(u"bob"_s, u"pw"_s));
        ASSERT_TRUE(server.addDatabase(database, {u"bob"_s}));
        const QUrl address = server.url(QString());
        // One keyring serves both computers here: the password is stored once.
        ASSERT_TRUE(KTKeychain::setSecureBytes("pw", VTCloudSyncSettings::keychainItemName(address), u"bob"_s, KTKeychainStoreFileBased, std::nullopt));
        const QVariantMap settings {{VTCloudSyncSettings::serverAddressDefaultKey, address.toString()}, {VTCloudSyncSettings::userNameDefaultKey, u"bob"_s},
            {VTCloudCoordinator::syncEnabledDefaultKey, true},
            // Each run shows only the puzzle it is given, which the hook types into: no window of the last run comes back.
            {u"LoadLastSaved"_s, false}};
        ASSERT_TRUE(a.writeDefaults(settings));
        ASSERT_TRUE(b.writeDefaults(settings));
    }

    vantrel::test::CouchTestServer server;
    const QString database = platform::cloudDatabaseNameForUser(u"bob"_s);
    ProgramHome a;
    ProgramHome b;
};

TEST_F(ProgramSync, TwoComputersOfOneUserSolveOnePuzzleAndEachShowsTheOthersSteps)
{
    const QString folder = LibraryFolder + u'/' + SourceFolder;
    ASSERT_TRUE(QDir().mkpath(a.filePath(folder)));
    const QString fileA = a.filePath(folder + u'/' + FileName);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_PUZZLE_DATA_DIR "/native-older.vantrel"), fileA));
    QFile::setPermissions(fileA, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A opens the puzzle, types and quits: the quit waits for the upload.
    const ProgramHome::Run typedOnA = a.run({fileA}, {{u"VANTREL_TEST_TYPE"_s, u"AB"_s}});
    const auto stepsOfA = letterSteps(windowOf(typedOnA, fileA));
    ASSERT_EQ(stepsOfA.size(), 2) << typedOnA.output.toStdString();
    const auto puzzleOnA = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(fileA));
    ASSERT_TRUE(puzzleOnA);
    const QString hash = puzzleOnA->contentHash();
    const QList<platform::Json> puzzlesUploaded = serverDocuments(server, database, u"Puzzle"_s);
    ASSERT_EQ(puzzlesUploaded.size(), 1) << "the puzzle did not go up";
    EXPECT_EQ(platform::jsonString(puzzlesUploaded.first(), "_id"), hash);
    const SessionSteps uploadedByA = serverSteps(server, database, hash);
    QStringList lettersUploaded;
    for (const QStringList &steps : uploadedByA)
        for (const QString &step : steps)
            if (step.startsWith(u"e@"_s))
                lettersUploaded.append(step);
    ASSERT_EQ(lettersUploaded.size(), 2) << "the steps did not go up";

    // B syncs (it opens a puzzle of its own: a start with nothing to open waits on the welcome window): the puzzle
    // is filed as A filed it, its sessions and steps stored and written into the file.
    const QString ownPuzzle = b.filePath(u"Own.vantrel"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_PUZZLE_DATA_DIR "/native-minimal.vantrel"), ownPuzzle));
    QFile::setPermissions(ownPuzzle, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const ProgramHome::Run syncedOnB = b.run({ownPuzzle}, {{u"VANTREL_TEST_SYNC"_s, u"1"_s}});
    EXPECT_TRUE(syncedFirst(syncedOnB)) << syncedOnB.output.toStdString();
    const QString fileB = b.filePath(folder + u'/' + FileName);
    const auto puzzleOnB = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(fileB));
    ASSERT_TRUE(puzzleOnB) << "the puzzle was not filed in the same source folder";
    EXPECT_EQ(puzzleOnB->contentHash(), hash);
    EXPECT_EQ(databaseSteps(b, hash), uploadedByA);
    EXPECT_EQ(historySteps(*puzzleOnB), uploadedByA);

    // B opens it: A's letters and steps.
    const QJsonObject openedOnB = windowOf(b.run({fileB}, {}), fileB);
    EXPECT_EQ(letterSteps(openedOnB), stepsOfA);
    for (const auto &[square, letter] : stepsOfA)
        EXPECT_EQ(vantrel::test::entryAt(openedOnB, square), letter) << square.toStdString();

    // B solves on and quits.
    const QJsonObject typedOnB = windowOf(b.run({fileB}, {{u"VANTREL_TEST_TYPE"_s, u"C"_s}}), fileB);
    const auto stepsOfBoth = letterSteps(typedOnB);
    ASSERT_EQ(stepsOfBoth.size(), 3);
    EXPECT_EQ(stepsOfBoth.mid(0, 2), stepsOfA);

    // A syncs and opens the puzzle: both computers' letters, each step once.
    const ProgramHome::Run syncedOnA = a.run({fileA}, {{u"VANTREL_TEST_SYNC"_s, u"1"_s}});
    EXPECT_TRUE(syncedFirst(syncedOnA)) << syncedOnA.output.toStdString();
    const QJsonObject reopenedOnA = windowOf(syncedOnA, fileA);
    EXPECT_EQ(letterSteps(reopenedOnA), stepsOfBoth);
    EXPECT_EQ(reopenedOnA.value(u"entries"_s), typedOnB.value(u"entries"_s));
    EXPECT_EQ(vantrel::test::entryAt(reopenedOnA, stepsOfBoth.last().first), u"C"_s) << "B's letter";
    EXPECT_EQ(vantrel::test::entryAt(reopenedOnA, stepsOfA.last().first), u"B"_s) << "A's letter";
}

// A puzzle opened from a file outside the library (a download in the home folder): A types into it and quits; the
// puzzle goes up from that file ahead of its steps, so B files it. B opens its own copy of the same file: the steps
// fetched for it show in B's window, and B's file then holds the other computer's session.
TEST_F(ProgramSync, APuzzleOpenedFromOutsideTheLibraryReachesTheOtherComputerWithItsSteps)
{
    const auto homeCopy = [](const ProgramHome &home) {
        const QString path = home.filePath(u"Home.vantrel"_s);
        EXPECT_TRUE(QFile::copy(QStringLiteral(VANTREL_PUZZLE_DATA_DIR "/native-older.vantrel"), path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    };

    const QString fileA = homeCopy(a);
    const ProgramHome::Run typedOnA = a.run({fileA}, {{u"VANTREL_TEST_TYPE"_s, u"AB"_s}});
    const auto stepsOfA = letterSteps(windowOf(typedOnA, fileA));
    ASSERT_EQ(stepsOfA.size(), 2) << typedOnA.output.toStdString();
    const QString hash = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(fileA))->contentHash();
    const QList<platform::Json> puzzles = serverDocuments(server, database, u"Puzzle"_s);
    ASSERT_EQ(puzzles.size(), 1) << "the puzzle did not go up";
    EXPECT_EQ(platform::jsonString(puzzles.first(), "_id"), hash);
    EXPECT_EQ(platform::jsonString(puzzles.first(), "localFileName"), u"Home.vantrel"_s);
    // The file's own earlier session, and A's.
    const SessionSteps uploadedByA = serverSteps(server, database, hash);
    ASSERT_EQ(uploadedByA, historySteps(*CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(fileA)))) << "the steps did not go up";

    // B opens its own copy and syncs: A's letters show in its window, and its file keeps A's session.
    const QString fileB = homeCopy(b);
    const ProgramHome::Run syncedOnB = b.run({fileB}, {{u"VANTREL_TEST_SYNC"_s, u"1"_s}});
    EXPECT_TRUE(syncedFirst(syncedOnB)) << syncedOnB.output.toStdString();
    const QJsonObject windowOfB = windowOf(syncedOnB, fileB);
    EXPECT_EQ(letterSteps(windowOfB), stepsOfA);
    for (const auto &[square, letter] : stepsOfA)
        EXPECT_EQ(vantrel::test::entryAt(windowOfB, square), letter) << square.toStdString();
    // (Besides the session of entries found in the file that B's own opening recorded.)
    const SessionSteps inFileB = historySteps(*CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(fileB)));
    for (auto session = uploadedByA.cbegin(); session != uploadedByA.cend(); ++session)
        EXPECT_EQ(inFileB.value(session.key()), session.value()) << session.key().toStdString();

    // B's library filed the puzzle too, from A's file.
    QStringList filed;
    QDirIterator library(b.filePath(LibraryFolder), {u"Home.vantrel"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (library.hasNext())
        filed.append(library.next());
    ASSERT_EQ(filed.size(), 1);
    EXPECT_EQ(CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(filed.first()))->contentHash(), hash);
}

// The diagnostics report with a sync server configured: it makes its own store on the main thread, reads the password
// before it asks for the sync database, and says what the server answered; beside a running Vantrel that syncs, it
// says that syncing runs.
TEST(ProgramSyncDiagnostics, ReportsTheConfiguredServerAsItAnswers)
{
    ASSERT_TRUE(s_onPrivateBus);
    vantrel::test::CouchTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    ASSERT_TRUE(server.addUser(u"bob"_s, u"pw"_s));
    ASSERT_TRUE(server.addDatabase(platform::cloudDatabaseNameForUser(u"bob"_s), {u"bob"_s}));
    const QUrl address = server.url(QString());
    const QUrl nobody(u"https://127.0.0.1:9"_s);
    for (const QUrl &origin : {address, nobody})
        ASSERT_TRUE(KTKeychain::setSecureBytes("pw", VTCloudSyncSettings::keychainItemName(origin), u"bob"_s, KTKeychainStoreFileBased, std::nullopt));

    const struct
    {
        const char *name;
        QString address;
        bool besideARunningVantrel;
        QStringList lines;
    } cases[] = {
        {"a server that is not there", nobody.toString(), false,
            {u"Sync enabled: yes"_s, u"Sync running: no"_s, u"Sync database: unavailable (networkFailure: "_s}},
        {"the test server", address.toString(), false,
            {u"Sync enabled: yes"_s, u"Sync running: no"_s, u"Account status: available"_s, u"Account hash: 81b637d8fcd2"_s, u"Sync database: found"_s}},
        {"the test server, beside a running Vantrel", address.toString(), true,
            {u"Sync running: yes"_s, u"Account status: available"_s, u"Sync database: found"_s}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        ProgramHome home;
        ASSERT_TRUE(home.writeDefaults({{VTCloudSyncSettings::serverAddressDefaultKey, row.address}, {VTCloudSyncSettings::userNameDefaultKey, u"bob"_s},
            {VTCloudCoordinator::syncEnabledDefaultKey, true}, {u"LoadLastSaved"_s, false}}));
        QProcess running;
        if (row.besideARunningVantrel) {
            const QString puzzle = home.filePath(u"Own.vantrel"_s);
            ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_PUZZLE_DATA_DIR "/native-minimal.vantrel"), puzzle));
            QFile::setPermissions(puzzle, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            home.start(running, {puzzle}, {{u"VANTREL_TEST_SYNC"_s, u"1"_s}, {u"VANTREL_TEST_TYPE"_s, u"A"_s}});
            QByteArray output;
            QDeadlineTimer deadline(vantrel::test::RunTimeoutMilliseconds);
            while (!output.contains("typed 1\n") && !deadline.hasExpired() && running.state() != QProcess::NotRunning) {
                running.waitForReadyRead(100);
                output += running.readAllStandardOutput();
            }
            ASSERT_TRUE(output.startsWith("synced ") && !output.startsWith("synced off")) << output.toStdString();
            ASSERT_TRUE(output.contains("typed 1\n")) << output.toStdString();
        }
        QByteArray errors;
        const QString report = home.syncDiagnostics(false, &errors);
        if (row.besideARunningVantrel) {
            running.kill();
            running.waitForFinished();
        }
        for (const QString &line : row.lines)
            EXPECT_TRUE(report.contains(u'\n' + line)) << line.toStdString() << " not in:\n" << report.toStdString();
        EXPECT_FALSE(report.contains(u"notAuthenticated"_s)) << report.toStdString();
        EXPECT_FALSE(errors.contains("QObject")) << errors.toStdString();
    }
}

} // namespace
