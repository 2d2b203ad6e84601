// The coordinator against the CouchDB-compatible test server on this computer: a filed puzzle goes up as a document
// with its file attached, and steps typed into the library go up as Session and Step documents half a second after
// the last one (virtual time), after which their rows count as uploaded. Through the loopback server's forwarding
// mode, the wire then breaks during uploads, or garbage comes back instead of the server's answer.

#include "CouchSyncTestSupport.h"

#include <VantrelFoundation/Archive/LibraryFiles.h>

#include <Platform/Core/Files/AtomicFile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

using namespace Qt::StringLiterals;
using CloudSyncTesting::numberedPuzzle;
using vantrel::test::ScriptedResponse;
using vantrel::test::WireFault;
using Work = VTCloudSyncCoordinator::RetryableWork;

namespace
{

/** The library's row of `puzzle`, filed as `fileName` in the folder of the source `sourceID`. */
PuzzleRecord rowOf(const CrosswordPuzzle &puzzle, const QString &fileName, const QString &sourceID = u"daily-id"_s)
{
    PuzzleRecord row = PuzzleDatabaseTesting::puzzle('a', sourceID);
    row.contentHash = puzzle.contentHash();
    row.title = puzzle.title();
    row.localFileName = fileName;
    return row;
}

class SyncServer : public CloudSyncTesting::CouchServerTest<CloudSyncTesting::SyncLibraryTest>
{
protected:
    /** The server's documents of `recordType` by id, each with its revision. */
    std::map<QString, QString> documentsOfType(const QString &recordType) const
    {
        const auto answer = s_server->request("GET", u'/' + databaseName() + u"/_all_docs?include_docs=true"_s);
        std::map<QString, QString> result;
        const platform::Json rows = platform::jsonArray(platform::parseJson(answer.body).value_or(platform::Json()), "rows").value_or(platform::Json());
        for (const platform::Json &row : rows) {
            const platform::Json doc = platform::jsonObject(row, "doc").value_or(platform::Json());
            if (platform::jsonString(doc, "recordType") == recordType)
                result[platform::jsonString(doc, "_id").value_or(QString())] = platform::jsonString(doc, "_rev").value_or(QString());
        }
        return result;
    }

    /** Runs `work` on a thread of its own until it ends, the clock moving as advanceClockUntil() moves it. */
    void runPassingWithEvents(const std::function<void()> &work)
    {
        auto running = std::async(std::launch::async, work);
        advanceClockUntil([&] { return running.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
        running.get();
    }
    /** Moves the clock to the pending retry of `work`, then on until `done` holds. */
    void runRetryUntil(Work work, const std::function<bool()> &done)
    {
        const std::optional<platform::Date> due = m_coordinator->scheduledRetryDate(work);
        ASSERT_TRUE(due) << "no retry pending";
        m_clock->setNow(due->addingSeconds(clockStep));
        advanceClockUntil(done);
    }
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

TEST_F(SyncServer, TwoLibrariesOfOneUserShareThePuzzleAndKeepTheirOwnSessions)
{
    // A second library in a folder of its own (its database beside it), with its own record store for the same user.
    QTemporaryDir otherHome;
    ASSERT_TRUE(otherHome.isValid());
    const auto other = PuzzleArchive::make(QUrl::fromLocalFile(otherHome.filePath(u"Puzzles"_s)), {});
    PuzzleLibraryTesting::settle();
    other->activateDatabase();
    PuzzleLibraryTesting::settle();
    ASSERT_TRUE(other->puzzleDatabase());
    PuzzleDatabase &otherDb = *other->puzzleDatabase();
    auto otherCoordinator = VTCloudSyncCoordinator::make(other, makeStore());
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return otherCoordinator->lastKnownAccountStatus().has_value(); }));

    addPuzzles(1, 1);
    otherDb.insertPuzzle(numberedPuzzle(1));
    QDir().mkpath(otherHome.filePath(u"Puzzles/SOURCE-1"_s));
    QFile file(otherHome.filePath(u"Puzzles/SOURCE-1/p1.puz"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("puzzle 1 elsewhere");
    file.close();
    runPassingWithEvents([&] { m_coordinator->uploadPendingPuzzles(); });
    runPassingWithEvents([&] { otherCoordinator->uploadPendingPuzzles(); });
    const QString rev = platform::jsonString(document(numberedPuzzle(1).contentHash), "_rev").value_or(QString());
    ASSERT_TRUE(rev.startsWith(u"1-"_s));
    EXPECT_EQ(changeTag(1), rev);
    EXPECT_TRUE(otherDb.unsyncedPuzzles().isEmpty());
    PuzzleDatabaseTesting::RawConnection otherRaw(other->databaseURL().toLocalFile());
    EXPECT_EQ(otherRaw.value(u"SELECT cloudRecordChangeTag FROM Puzzle"_s), rev) << "the second library took the server's revision";

    // Each library's own session goes up beside the other's.
    addSteps(u"here"_s, 1, 2);
    otherDb.insertSession(SessionRecord {u"there"_s, numberedPuzzle(1).contentHash, platform::Date::fromSecondsSinceReferenceDate(1000),
        platform::Date::fromSecondsSinceReferenceDate(1000), 10});
    for (int i = 0; i < 3; ++i)
        otherDb.insertStep(PuzzleDatabaseTesting::step(u"there"_s, i, 3000 + i), false);
    runPassingWithEvents([&] { m_coordinator->uploadPendingSteps(); });
    runPassingWithEvents([&] { otherCoordinator->uploadPendingSteps(); });
    EXPECT_EQ(pendingSteps(), 0);
    EXPECT_TRUE(otherDb.unsyncedSteps(100).isEmpty());
    EXPECT_EQ(documentsOfType(u"Session"_s).size(), 2u);
    EXPECT_EQ(documentsOfType(u"Step"_s).size(), 5u);

    // Switched away and back: the steps count as pending again, and those on the server are confirmed, not written twice.
    otherRaw.exec(u"UPDATE Step SET uploadState = 0"_s);
    ASSERT_EQ(otherDb.unsyncedSteps(100).size(), 3);
    runPassingWithEvents([&] { otherCoordinator->uploadPendingSteps(); });
    EXPECT_TRUE(otherDb.unsyncedSteps(100).isEmpty());
    const auto steps = documentsOfType(u"Step"_s);
    EXPECT_EQ(steps.size(), 5u);
    for (const auto &[id, stepRev] : steps)
        EXPECT_TRUE(stepRev.startsWith(u"1-"_s)) << id.toStdString();
    EXPECT_EQ(otherCoordinator->consecutiveFailures(Work::stepUpload), 0);
    CloudSyncTesting::releaseCoordinator(otherCoordinator);
}

// The same server behind the loopback server's forwarding mode, whose faults each test scripts.
class SyncServerWire : public SyncServer
{
protected:
    SyncServerWire()
    {
        if (s_server->isRunning())
            m_wire.forwardTo(s_server->url(u""_s));
    }
    QUrl serverAddress() const override { return m_wire.url(u""_s); }

    static inline const QByteArray BulkPath = "/userdb-626f62/_bulk_docs";
    vantrel::test::LoopbackHTTPServer m_wire;
};

// A request dropped before any answer is sent again once by the network layer on a new connection: a drop that
// the coordinator is to see drops both sends.
struct DropCase
{
    const char *name;
    std::vector<WireFault> secondPageFaults;
};

class StepsOnABrokenWire : public SyncServerWire, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(StepsOnABrokenWire, NothingIsLostOrDoubledAndTheRetryCompletesTheUpload)
{
    addUploadedPuzzle(1);
    addSteps(u"s1"_s, 1, 250);
    std::vector<WireFault> faults {WireFault::pass()};
    faults.insert(faults.end(), GetParam().secondPageFaults.begin(), GetParam().secondPageFaults.end());
    m_wire.addFaults("POST", BulkPath, faults);
    runPassingWithEvents([&] { m_coordinator->uploadPendingSteps(); });
    EXPECT_EQ(pendingSteps(), 150) << "only the first page confirmed";
    EXPECT_EQ(retryDelay(Work::stepUpload), 15.0);

    runRetryUntil(Work::stepUpload, [&] { return pendingSteps() == 0 && retryDelay(Work::stepUpload) < 0; });
    EXPECT_EQ(pendingSteps(), 0);
    const auto steps = documentsOfType(u"Step"_s);
    EXPECT_EQ(steps.size(), 250u);
    for (const auto &[id, rev] : steps)
        EXPECT_TRUE(rev.startsWith(u"1-"_s)) << id.toStdString() << " was written more than once: " << rev.toStdString();
    EXPECT_EQ(documentsOfType(u"Session"_s).size(), 1u);
    PuzzleDatabaseTesting::RawConnection raw(databasePath());
    EXPECT_EQ(raw.value(u"SELECT COUNT(*) FROM Step"_s), u"250"_s) << "no step row doubled";
}

INSTANTIATE_TEST_SUITE_P(Drops, StepsOnABrokenWire,
    ::testing::Values(DropCase {"DroppedBeforeForwarding", {WireFault::dropBeforeForwarding(), WireFault::dropBeforeForwarding()}},
        DropCase {"DroppedAfterTheServerStoredIt", {WireFault::dropAfterForwarding(), WireFault::dropAfterForwarding()}},
        DropCase {"CutMidAnswer", {WireFault::cutAnswerAfter(300)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SyncServerWire, APuzzleSavedButNeverConfirmedIsMarkedWithTheServersRevisionByTheRetry)
{
    addPuzzles(1, 1);
    const QString id = numberedPuzzle(1).contentHash;
    m_wire.addFaults("PUT", "/userdb-626f62/" + id.toLatin1(), {WireFault::dropAfterForwarding(), WireFault::dropAfterForwarding()});
    m_coordinator->uploadPuzzleIfEnabled(numberedPuzzle(1), *m_archive->localFileURL(numberedPuzzle(1)));
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return retryDelay() == 15.0; }, 30000));
    EXPECT_EQ(unsyncedCount(), 1);
    const QString stored = platform::jsonString(document(id), "_rev").value_or(QString());
    ASSERT_TRUE(stored.startsWith(u"1-"_s)) << "the server stored the dropped save";

    runRetryUntil(Work::puzzleUpload, [&] { return unsyncedCount() == 0; });
    EXPECT_EQ(changeTag(1), stored);
    EXPECT_EQ(platform::jsonString(document(id), "_rev"), stored) << "the retry did not write it again";
}

// ---- Garbage instead of the server's answer ----------------------------------------------------------------------

struct GarbageCase
{
    const char *name;
    /** The answer to a "_bulk_docs" that carried the documents `ids`, in order. */
    std::function<ScriptedResponse(const QStringList &ids)> bulk;
    /** The answer to the save of the one document `id`; nothing where the garbage has no single-save form. */
    std::function<std::optional<ScriptedResponse>(const QString &id)> single;
    /** The start of the failure's summary in the activity log. */
    const char *failure;
};

ScriptedResponse json(const QByteArray &body)
{
    return ScriptedResponse::text(201, body, "application/json");
}

ScriptedResponse jsonOf(const QString &body)
{
    return json(body.toUtf8());
}

ScriptedResponse cutShort(ScriptedResponse response)
{
    response.declaredLength = response.body.size() + 100;
    return response;
}

QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

const char *const Unreadable = "internalError";
const char *const Broken = "networkFailure";

/** A case whose garbage is the same whatever was sent, for batches and single saves alike. */
GarbageCase sameForAll(const char *name, const ScriptedResponse &answer, const char *failure)
{
    return {name, [answer](const QStringList &) { return answer; }, [answer](const QString &) { return std::optional(answer); }, failure};
}

/** One "_bulk_docs" result a line for each of `ids`, `result` naming the id as %1. */
ScriptedResponse resultsFor(const QStringList &ids, const QString &result)
{
    QStringList results;
    for (const QString &id : ids)
        results.append(result.arg(id));
    return jsonOf(u'[' + results.join(u',') + u']');
}

const QString Saved = uR"({"ok":true,"id":"%1","rev":"1-a"})"_s;
const QString SavedWithoutRev = uR"({"ok":true,"id":"%1"})"_s;

const GarbageCase garbageCases[] = {
    sameForAll("HTMLPage", ScriptedResponse::text(200, "<html><body>It works!</body></html>", "text/html"), Unreadable),
    sameForAll("EmptyArray", json("[]"), Unreadable),
    {"ResultsWithoutIDs", [](const QStringList &ids) { return resultsFor(ids, uR"({"ok":true,"rev":"1-a"})"_s); },
        [](const QString &) { return std::optional<ScriptedResponse>(); }, Unreadable},
    {"ResultsForIDsNotSent", [](const QStringList &) { return resultsFor({u"stranger"_s}, Saved); },
        [](const QString &) { return std::optional<ScriptedResponse>(); }, Unreadable},
    {"OneResultMissing", [](const QStringList &ids) { return resultsFor(ids.first(ids.size() - 1), Saved); },
        [](const QString &) { return std::optional<ScriptedResponse>(); }, Unreadable},
    {"OkWithoutRev", [](const QStringList &ids) { return resultsFor(ids, SavedWithoutRev); },
        [](const QString &id) { return std::optional(jsonOf(SavedWithoutRev.arg(id))); }, Unreadable},
    {"TruncatedBody", [](const QStringList &ids) { return cutShort(resultsFor(ids, Saved)); },
        [](const QString &id) { return std::optional(cutShort(jsonOf(Saved.arg(id)))); }, Broken},
    sameForAll("NestedTenThousandDeep", json(nested(10000)), Unreadable),
    // Made when sent, not when the program starts.
    {"PastTheBound", [](const QStringList &) { return json(QByteArray(65 * 1024 * 1024, ' ')); },
        [](const QString &) { return std::optional(json(QByteArray(65 * 1024 * 1024, ' '))); }, Broken},
};

class GarbageAnswers : public SyncServerWire, public ::testing::WithParamInterface<GarbageCase>
{
protected:
    /** How often the activity log recorded a failure of the case's kind. */
    qint64 failuresLogged() const
    {
        qint64 count = 0;
        for (const auto &failure : CloudSyncActivityLog::shared().state().recentFailures)
            count += failure.summary.startsWith(QString::fromLatin1(GetParam().failure)) ? failure.count : 0;
        return count;
    }
};

TEST_P(GarbageAnswers, NothingCountsAsUploadedAndARetryFollows)
{
    const GarbageCase &c = GetParam();
    addPuzzles(1, 3);
    addUploadedPuzzle(4);
    addSteps(u"s1"_s, 4, 2);

    if (const auto single = c.single(numberedPuzzle(1).contentHash)) {
        SCOPED_TRACE("a single save");
        m_wire.addFaults("PUT", "/userdb-626f62/", {WireFault::answer(*single)});
        m_coordinator->uploadPuzzleIfEnabled(numberedPuzzle(1), *m_archive->localFileURL(numberedPuzzle(1)));
        ASSERT_TRUE(vantrel::test::waitUntil([&] { return retryDelay() > 0; }, 60000));
        EXPECT_EQ(unsyncedCount(), 3);
        EXPECT_EQ(failuresLogged(), 1);
        m_coordinator->resetRetryState(Work::puzzleUpload);
    }
    {
        SCOPED_TRACE("a puzzle pass");
        const QStringList ids {numberedPuzzle(1).contentHash, numberedPuzzle(2).contentHash, numberedPuzzle(3).contentHash};
        const qint64 before = failuresLogged();
        m_wire.addFaults("POST", BulkPath, {WireFault::answer(c.bulk(ids))});
        runPassingWithEvents([&] { m_coordinator->uploadPendingPuzzles(); });
        EXPECT_EQ(unsyncedCount(), 3);
        EXPECT_EQ(changeTag(1), u"NULL"_s);
        EXPECT_EQ(failuresLogged(), before + 1);
        EXPECT_EQ(retryDelay(), 15.0);
    }
    {
        SCOPED_TRACE("a step pass");
        const qint64 before = failuresLogged();
        m_wire.addFaults("POST", BulkPath, {WireFault::answer(c.bulk({u"s1"_s, u"s1_0"_s, u"s1_1"_s}))});
        runPassingWithEvents([&] { m_coordinator->uploadPendingSteps(); });
        EXPECT_EQ(pendingSteps(), 2);
        EXPECT_EQ(failuresLogged(), before + 1);
        EXPECT_EQ(retryDelay(Work::stepUpload), 15.0);
    }
    EXPECT_TRUE(documentsOfType(u"Step"_s).empty()) << "the step pass's request never reached the server";
}

INSTANTIATE_TEST_SUITE_P(Answers, GarbageAnswers, ::testing::ValuesIn(garbageCases), [](const auto &info) { return std::string(info.param.name); });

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

// The same puzzle filed and solved on both computers before either synced: the server keeps one record of it with
// one revision, which both rows take; each computer keeps its own file under its own name; and each computer's
// session arrives on the other, in its database and written into its file.
TEST_F(SyncServer, ThePuzzleFiledOnBothComputersBeforeSyncingKeepsEachFileAndRowAndBringsEachComputersSessionToTheOther)
{
    using namespace PuzzleLibraryTesting;
    const auto puzzle = smallPuzzle(u"Shared"_s, 2026, 3, 5);
    const QString hash = puzzle->contentHash();

    QTemporaryDir otherHome;
    ASSERT_TRUE(otherHome.isValid());
    const auto other = PuzzleArchive::make(QUrl::fromLocalFile(otherHome.filePath(u"Puzzles"_s)), {});
    settle();
    other->activateDatabase();
    settle();
    ASSERT_TRUE(other->puzzleDatabase());
    const auto otherCoordinator = VTCloudSyncCoordinator::make(other, makeStore());
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return otherCoordinator->lastKnownAccountStatus().has_value(); }));

    struct Computer
    {
        PuzzleArchive &archive;
        VTCloudSyncCoordinator &coordinator;
        QString fileName;
        QString sessionID;
        SolvingStep step;
        QString path() const { return archive.localSolvingFolder().toLocalFile() + u"/SOURCE-1/"_s + fileName; }
        PuzzleDatabase &database() const { return *archive.puzzleDatabase(); }
    };
    const Computer here {*m_archive, *m_coordinator, u"Daily (3-5-26).vantrel"_s, u"here"_s, SolvingStep(SolvingStep::Action::change({0, 0}, u"A"_s))};
    const Computer there {*other, *otherCoordinator, u"Shared.vantrel"_s, u"there"_s, SolvingStep(SolvingStep::Action::change({1, 1}, u"D"_s))};

    // Each files the puzzle under its own name and solves a square of it, as typing leaves it: the step in the
    // file's history and pending in the database.
    double time = 1000;
    for (const Computer *computer : {&here, &there}) {
        const auto solved = CrosswordPuzzleDocument::fromVantrelJSONData(nativeBytes(*puzzle));
        const platform::Date start = platform::Date::fromSecondsSinceReferenceDate(time);
        const platform::Date stepDate = start.addingSeconds(5);
        solved->replaySolvingStep(computer->step, computer->sessionID, start, stepDate);
        ASSERT_TRUE(writeBytes(computer->path(), nativeBytes(*solved)));
        PuzzleRecord row = PuzzleDatabaseTesting::puzzle('a');
        row.contentHash = hash;
        row.title = puzzle->title();
        row.localFileName = computer->fileName;
        computer->database().insertPuzzle(row);
        computer->database().insertSession(SessionRecord {computer->sessionID, hash, start, stepDate, 5});
        computer->database().insertStep(StepRecord {std::nullopt, computer->sessionID, 0, computer->step.shorthandDescription(), stepDate}, false);
        time += 1000;
    }

    for (const Computer *computer : {&here, &there}) {
        runPassingWithEvents([&] { computer->coordinator.uploadPendingPuzzles(); });
        runPassingWithEvents([&] { computer->coordinator.uploadPendingSteps(); });
        EXPECT_TRUE(computer->database().unsyncedPuzzles().isEmpty());
    }
    const auto puzzles = documentsOfType(u"Puzzle"_s);
    ASSERT_EQ(puzzles.size(), 1u);
    const QString revision = puzzles.begin()->second;
    for (const Computer *computer : {&here, &there}) {
        QFuture<VTCloudCoordinator::RemoteFetchResult> fetched = computer->coordinator.fetchRemoteChanges();
        advanceClockUntil([&] { return fetched.isFinished(); });
        EXPECT_EQ(fetched.result(), VTCloudCoordinator::RemoteFetchResult::newData) << computer->sessionID.toStdString();
    }

    for (const Computer *computer : {&here, &there}) {
        SCOPED_TRACE(computer->sessionID.toStdString());
        const std::optional<PuzzleRecord> row = computer->database().getPuzzle(hash);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->localFileName, computer->fileName);
        EXPECT_EQ(QDir(QFileInfo(computer->path()).path()).entryList({u"*.vantrel"_s}, QDir::Files), QStringList {computer->fileName})
            << "a second file of the puzzle";
        PuzzleDatabaseTesting::RawConnection raw(computer->archive.databaseURL().toLocalFile());
        EXPECT_EQ(raw.value(u"SELECT cloudRecordChangeTag FROM Puzzle"_s), revision);
        EXPECT_EQ(raw.value(u"SELECT COUNT(*) FROM Puzzle"_s), u"1"_s);

        const auto file = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(computer->path()));
        ASSERT_TRUE(file);
        for (const Computer *solver : {&here, &there}) {
            const QList<StepRecord> steps = computer->database().getSteps(solver->sessionID);
            ASSERT_EQ(steps.size(), 1) << solver->sessionID.toStdString();
            EXPECT_EQ(steps[0].stepData, solver->step.shorthandDescription());
            const TimedSolvingSession *session = nullptr;
            for (const TimedSolvingSession &candidate : file->solvingHistory().sessions())
                if (candidate.sessionID() == solver->sessionID)
                    session = &candidate;
            ASSERT_TRUE(session) << solver->sessionID.toStdString() << " is not in the file";
            ASSERT_EQ(session->timedSolvingSteps().size(), 1);
            EXPECT_EQ(session->timedSolvingSteps()[0].step, solver->step);
        }
        EXPECT_EQ(file->userEnteredAnswer({0, 0}), u"A"_s);
        EXPECT_EQ(file->userEnteredAnswer({1, 1}), u"D"_s);
    }
    otherCoordinator->stop();
}

// A puzzle from the other computer that cannot be written here (its folder is read-only) stops nothing: it is noted
// and passed over, the rest of the changes is stored and the change token moves on; at the next start it comes again,
// with its steps.
TEST_F(SyncServer, APuzzleThatCannotBeWrittenHereIsPassedOverAndComesAgainAtTheNextStart)
{
    using namespace PuzzleLibraryTesting;
    m_archive->registerSource(daily());
    const auto blocked = smallPuzzle(u"Blocked"_s, 2026, 3, 5);
    const auto open = smallPuzzle(u"Open"_s, 2026, 3, 6, u"WXYZ"_s);
    // This computer files both, solves a square of each and sends everything up.
    ASSERT_TRUE(writeBytes(folderPath(u"Daily/Blocked.vantrel"_s), nativeBytes(*blocked)));
    ASSERT_TRUE(writeBytes(folderPath(u"SOURCE-1/Open.vantrel"_s), nativeBytes(*open)));
    db().insertPuzzle(rowOf(*blocked, u"Blocked.vantrel"_s));
    db().insertPuzzle(rowOf(*open, u"Open.vantrel"_s, u"SOURCE-1"_s));
    for (const auto &[session, hash] : {std::pair {u"b"_s, blocked->contentHash()}, std::pair {u"o"_s, open->contentHash()}}) {
        db().insertSession(
            SessionRecord {session, hash, platform::Date::fromSecondsSinceReferenceDate(1000), platform::Date::fromSecondsSinceReferenceDate(1000), 5});
        db().insertStep(PuzzleDatabaseTesting::step(session, 0, 2000), false);
    }
    runPassingWithEvents([&] { m_coordinator->uploadPendingPuzzles(); });
    runPassingWithEvents([&] { m_coordinator->uploadPendingSteps(); });
    ASSERT_EQ(pendingSteps(), 0);

    // The other computer's folder of that source cannot be written to (for the superuser too, whom permissions do
    // not bind).
    QTemporaryDir otherHome;
    ASSERT_TRUE(otherHome.isValid());
    const QString blockedFolder = otherHome.filePath(u"Puzzles/daily-id"_s);
    ASSERT_TRUE(QDir().mkpath(blockedFolder));
    QFile::setPermissions(blockedFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    LibraryFiles::setWriteFailureForTesting([blockedFolder](const QString &path) -> std::optional<platform::Error> {
        if (QFileInfo(path).path() == blockedFolder)
            return platform::Error::withDescription(platform::POSIXErrorDomain, EACCES, u"Permission denied"_s);
        return std::nullopt;
    });
    const auto other = PuzzleArchive::make(QUrl::fromLocalFile(otherHome.filePath(u"Puzzles"_s)), {});
    settle();
    other->activateDatabase();
    settle();
    ASSERT_TRUE(other->puzzleDatabase());
    PuzzleDatabase &otherDb = *other->puzzleDatabase();
    const auto fetchThere = [&](VTCloudSyncCoordinator &coordinator) {
        QFuture<VTCloudCoordinator::RemoteFetchResult> fetched = coordinator.fetchRemoteChanges();
        advanceClockUntil([&] { return fetched.isFinished(); });
        return fetched.result();
    };
    auto otherCoordinator = VTCloudSyncCoordinator::make(other, makeStore());
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return otherCoordinator->lastKnownAccountStatus().has_value(); }));
    EXPECT_EQ(fetchThere(*otherCoordinator), VTCloudCoordinator::RemoteFetchResult::newData);
    EXPECT_TRUE(otherDb.getPuzzle(open->contentHash())) << "the rest of the changes is stored";
    EXPECT_EQ(otherDb.getSteps(u"o"_s).size(), 1);
    EXPECT_FALSE(otherDb.getPuzzle(blocked->contentHash()));
    EXPECT_TRUE(otherDb.getSteps(u"b"_s).isEmpty());
    EXPECT_TRUE(otherDb.loadServerChangeToken(VTCloudCoordinator::puzzleZoneChangeTokenKey)) << "the change token moved on";
    CloudSyncActivityLog::State activity = CloudSyncActivityLog::shared().state();
    ASSERT_EQ(activity.remotePuzzlesNotWritten.size(), 1);
    EXPECT_EQ(activity.remotePuzzlesNotWritten.at(0).contentHash, blocked->contentHash());
    EXPECT_EQ(activity.remotePuzzlesNotWritten.at(0).name, u"daily-id/Blocked.vantrel"_s);
    const qsizetype failuresBefore = activity.recentFailures.size();
    EXPECT_EQ(fetchThere(*otherCoordinator), VTCloudCoordinator::RemoteFetchResult::noData) << "nothing is fetched again before the next start";
    EXPECT_EQ(CloudSyncActivityLog::shared().state().recentFailures.size(), failuresBefore);

    // The next start, with the folder writable again: the puzzle comes, and its steps with it.
    LibraryFiles::setWriteFailureForTesting({});
    QFile::setPermissions(blockedFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    CloudSyncTesting::releaseCoordinator(otherCoordinator);
    otherCoordinator = VTCloudSyncCoordinator::make(other, makeStore());
    ASSERT_TRUE(vantrel::test::waitUntil([&] { return otherCoordinator->lastKnownAccountStatus().has_value(); }));
    (void)fetchThere(*otherCoordinator);
    ASSERT_TRUE(otherDb.getPuzzle(blocked->contentHash()));
    EXPECT_EQ(CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(blockedFolder + u"/Blocked.vantrel"_s))->contentHash(), blocked->contentHash());
    EXPECT_EQ(otherDb.getSteps(u"b"_s).size(), 1);
    EXPECT_TRUE(CloudSyncActivityLog::shared().state().remotePuzzlesNotWritten.isEmpty());
    CloudSyncTesting::releaseCoordinator(otherCoordinator);
}

} // namespace
