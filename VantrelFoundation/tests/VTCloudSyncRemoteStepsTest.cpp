// Steps stored from other computers brought into the puzzle: offered to the open documents on the main thread, else
// written into the library file in its own format (never into a format without a writer), session by session in
// order, with the completion columns refreshed from the file.

#include "CloudSyncLibraryTestSupport.h"
#include "PuzzleDatabaseTestSupport.h"
#include "PuzzleLibraryTestSupport.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/RemoteSolvingStep.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <gtest/gtest.h>

#include <future>

using namespace Qt::StringLiterals;
using namespace PuzzleLibraryTesting;
using CloudSyncTesting::SyncLibraryTest;

namespace RemoteStepTesting
{

// Runs fetched solving steps through the sync coordinator's replay and checks the traces it
// leaves: the offers posted to open documents, the bytes of the puzzle file, the puzzle's database
// row and the log. A test files a puzzle, stores a session with its steps, then replays the stored
// records. That order matters, because filing sets the content hash to which the next stored
// session is tied. The fixture's observer records each offer and plays the open document when a
// test names an open file or puzzle; otherwise the offer goes unclaimed and the replay turns to
// the file. Steps are stored and compared as shorthand text, so one helper makes both the input
// and the expected values.
QString change(int column, int row, const QString &letter)
{
    return SolvingStep(SolvingStep::Action::change({column, row}, letter)).shorthandDescription();
}

/** What one post of "RemoteStepsReceivedNotification" carried. */
struct Offer
{
    // Empty when the puzzle has no file in the library; the offer then identifies the puzzle by
    // its content hash alone.
    QUrl url;
    QString sessionID;
    QStringList steps;
    bool onMainThread = false;
};

class RemoteSteps : public SyncLibraryTest
{
protected:
    void SetUp() override
    {
        SyncLibraryTest::SetUp();
        // Delivery on the posting thread makes the handler run where the post was made, so the
        // recorded thread is the poster's own and the reply flags are set during the post.
        m_observer = platform::NotificationCenter::defaultCenter().addObserver(PuzzleNotification::remoteStepsReceived(), nullptr,
            platform::NotificationCenter::Delivery::PostingThread, [this](const platform::Notification &notification) {
                const QVariantMap &info = notification.userInfo;
                Offer offer {
                    info.value(u"object"_s).toUrl(), info.value(PuzzleNotificationKey::sessionID()).toString(), {}, platform::MainQueue::isMainThread()};
                // The steps are kept in the order the notification carries them, which is what the
                // ordering test compares.
                for (const RemoteSolvingStep &step : info.value(PuzzleNotificationKey::steps()).value<QList<RemoteSolvingStep>>())
                    offer.steps.append(step.step.shorthandDescription());
                m_offers.append(offer);
                // Stands for a document showing that file, as the puzzle document's observer does.
                // Or a document of the puzzle opened from a file outside the library: it takes them, holding no file named.
                if (m_openPuzzle && info.value(PuzzleNotificationKey::contentHash()).toString() == *m_openPuzzle)
                    info.value(PuzzleNotificationKey::handled()).value<std::shared_ptr<RemoteReplayFlag>>()->setValue(true);
                // The flags travel as shared pointers, so setting them here is visible to the
                // poster. A document showing the file sets both: the steps are taken, and the file
                // is open and so left to that document. The branch above sets the first flag
                // alone.
                if (m_openFile && offer.url == *m_openFile) {
                    info.value(PuzzleNotificationKey::handled()).value<std::shared_ptr<RemoteReplayFlag>>()->setValue(true);
                    info.value(PuzzleNotificationKey::fileIsOpen()).value<std::shared_ptr<RemoteReplayFlag>>()->setValue(true);
                }
            });
    }

    /** A 2 × 2 puzzle filed in the library as `fileName` with `bytes` (native by default), with its row. */
    QUrl filePuzzle(const QString &fileName, std::optional<QByteArray> bytes = std::nullopt)
    {
        const QString path = folderPath(u"SOURCE-1/"_s + fileName);
        EXPECT_TRUE(writeBytes(path, bytes ? *bytes : nativeBytes(*m_puzzle)));
        const QUrl url = QUrl::fromLocalFile(path);
        PuzzleRecord row = PuzzleDatabaseTesting::puzzle('a');
        // The hash is taken from the file as parsed back, not from m_puzzle, so the row matches
        // whatever bytes and format the caller passed.
        row.contentHash = CrosswordPuzzle::fromLocalURL(url)->contentHash();
        row.localFileName = fileName;
        // Zero even when the bytes already hold answers, so a later refresh from the file shows up
        // as a change.
        row.percentComplete = 0;
        db().insertPuzzle(row);
        // Each call overwrites the hash. With two puzzles, the sessions of the first must be
        // stored before the second is filed, or they would be tied to the wrong one.
        m_hash = row.contentHash;
        return url;
    }
    /** The session's row and its steps stored as fetched; answers the stored steps, as the page store hands them on. */
    QList<StepRecord> storeSession(const QString &sessionID, const QList<std::pair<qint64, QString>> &steps, double firstTime)
    {
        db().insertSession(SessionRecord {
            sessionID, m_hash, platform::Date::fromSecondsSinceReferenceDate(firstTime - 10), platform::Date::fromSecondsSinceReferenceDate(firstTime), 0});
        QList<StepRecord> stored;
        double time = firstTime;
        for (const auto &[index, data] : steps) {
            // Times rise in list order, whatever the indexes say. A list with indexes 5, 3, 4 and
            // a first time of 1000 gets times 1000, 1001, 1002, so a replay sorted by time would
            // differ from one sorted by index.
            stored.append(PuzzleDatabaseTesting::step(sessionID, index, time++, data));
            db().insertStep(stored.last(), true);
        }
        return stored;
    }
    void replay(const QList<StepRecord> &steps) { m_coordinator->replayNewRemoteSteps(steps, db()); }
    // Parses the file on disk anew, so the checks see what was really written and not the
    // in-memory m_puzzle.
    std::shared_ptr<CrosswordPuzzle> reread(const QUrl &url) { return CrosswordPuzzle::fromLocalURL(url); }

    std::shared_ptr<CrosswordPuzzle> m_puzzle = smallPuzzle(u"Replayed"_s, 2026, 3, 5);
    QString m_hash;
    // While this and m_openPuzzle are unset, the observer claims nothing, which stands for no
    // document being open.
    std::optional<QUrl> m_openFile;
    // Compared with the content hash in the offer, not with a file name.
    std::optional<QString> m_openPuzzle;
    QList<Offer> m_offers;
    // Declared last, so it is destroyed before the members the handler uses.
    platform::ObserverToken m_observer;
};

// ---- Order ---------------------------------------------------------------------------------------------------------

TEST_F(RemoteSteps, SessionsGoInTheOrderOfTheirEarliestStepAndStepsInIndexOrder)
{
    const QUrl url = filePuzzle(u"Grid.vantrel"_s);
    // The later session goes into the fetched list first, so arrival order alone would give the
    // wrong result.
    QList<StepRecord> fetched = storeSession(u"later-session"_s, {{0, change(1, 1, u"D"_s)}}, 5000);
    fetched += storeSession(u"earlier-session"_s, {{5, change(0, 1, u"C"_s)}, {3, change(0, 0, u"A"_s)}, {4, change(1, 0, u"B"_s)}}, 1000);
    LogLines log;
    replay(fetched);

    ASSERT_EQ(m_offers.size(), 2);
    EXPECT_EQ(m_offers[0].sessionID, u"earlier-session"_s);
    // Stored as indexes 5, 3, 4 with the letters C, A, B; sorted by index they become 3, 4, 5 and
    // the letters A, B, C.
    EXPECT_EQ(m_offers[0].steps, (QStringList {change(0, 0, u"A"_s), change(1, 0, u"B"_s), change(0, 1, u"C"_s)}));
    EXPECT_EQ(m_offers[0].url, url);
    EXPECT_EQ(m_offers[1].sessionID, u"later-session"_s);
    EXPECT_TRUE(log.contains(u"Replaying 3 steps onto Grid.vantrel"_s));
    EXPECT_TRUE(log.contains(u"Replay saved to disk: Grid.vantrel"_s));

    const auto written = reread(url);
    EXPECT_EQ(written->userEnteredAnswer({0, 0}), u"A"_s);
    EXPECT_EQ(written->userEnteredAnswer({1, 1}), u"D"_s);
    QStringList sessions;
    for (const TimedSolvingSession &session : written->solvingHistory().sessions())
        sessions.append(session.sessionID());
    EXPECT_TRUE(sessions.contains(u"earlier-session"_s) && sessions.contains(u"later-session"_s));
    // The expected value is computed from the reread file, so the row is held to what is on disk
    // after both sessions.
    EXPECT_EQ(db().getPuzzle(m_hash)->percentComplete, written->completionProgress());
    EXPECT_EQ(db().getPuzzle(m_hash)->isCompleted, written->completionProgress() >= 1.0);
}

TEST_F(RemoteSteps, UnparsableStepsAreLeftOutAndASessionWithNoneIsSkippedWithItsRawTexts)
{
    const QUrl url = filePuzzle(u"Grid.vantrel"_s);
    const QByteArray before = readBytes(url.toLocalFile());
    LogLines log;
    // The session has its row and its puzzle file here, so the texts that yield no step are the
    // one reason left to skip it. No offer is posted either.
    replay(storeSession(u"s1"_s, {{0, u""_s}, {1, u";"_s}, {2, u"\t"_s}}, 1000));
    EXPECT_TRUE(m_offers.isEmpty());
    EXPECT_TRUE(log.contains(u"Replay skipped — no parseable steps for session s1... (raw: [\"\", \";\", \"\t\"])"_s)) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(readBytes(url.toLocalFile()), before);

    // One bad text does not sink its session: index 0 is dropped, and index 1 is still offered and
    // written.
    replay(storeSession(u"s2"_s, {{0, u";"_s}, {1, change(0, 0, u"A"_s)}}, 2000));
    ASSERT_EQ(m_offers.size(), 1);
    EXPECT_EQ(m_offers[0].steps, QStringList {change(0, 0, u"A"_s)});
    EXPECT_EQ(reread(url)->userEnteredAnswer({0, 0}), u"A"_s);
}

TEST_F(RemoteSteps, ASessionWithoutItsRowIsSkippedAndOneWithoutItsPuzzlesFileGoesOnlyToTheOpenDocumentsOfThePuzzle)
{
    const QUrl url = filePuzzle(u"Grid.vantrel"_s);
    LogLines log;
    // No session row is inserted for this step, so nothing links it to a puzzle and there is
    // nobody to offer it to.
    replay({PuzzleDatabaseTesting::step(u"abc"_s, 0, 10, change(0, 0, u"A"_s))});
    EXPECT_TRUE(log.contains(u"Replay skipped — no session for abc..."_s));
    EXPECT_TRUE(m_offers.isEmpty());

    const QList<StepRecord> stored = storeSession(u"0123456789abcdef"_s, {{0, change(0, 0, u"A"_s)}}, 1000);
    // Removes the file but keeps the puzzle's row, so the session can still be traced to a content
    // hash.
    QFile::remove(url.toLocalFile());
    replay(stored);
    ASSERT_EQ(m_offers.size(), 1) << "a document of the puzzle, opened from elsewhere, may take them";
    EXPECT_TRUE(m_offers[0].url.isEmpty()) << "no file named";
    // The log shortens identifiers to their first eight characters: 0123456789abcdef appears as
    // 01234567.
    EXPECT_TRUE(log.contains(u"Replay skipped — no puzzle for session 01234567... (hash: '"_s + m_hash.left(8) + u"...')"_s));
    EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));

    // Now a document claims the puzzle by hash. With no file to name, the log line carries the
    // start of the hash instead.
    m_openPuzzle = m_hash;
    replay(storeSession(u"fedcba9876543210"_s, {{0, change(1, 1, u"D"_s)}}, 2000));
    ASSERT_EQ(m_offers.size(), 2);
    EXPECT_TRUE(log.contains(u"Replay handled by open document: "_s + m_hash.left(8) + u"..."_s));
    EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));
}

// ---- Who takes the steps -------------------------------------------------------------------------------------------

// Sessions of two puzzles arriving together, one puzzle open: each session is offered on its own in the order of its
// earliest step; the open one is left to its document, and the other file gets its sessions in that order.
TEST_F(RemoteSteps, SessionsOfTwoFilesTogetherEachGoWhereTheirPuzzleIs)
{
    const QUrl open = filePuzzle(u"Open.vantrel"_s);
    const QByteArray openBefore = readBytes(open.toLocalFile());
    QList<StepRecord> fetched = storeSession(u"open-session"_s, {{0, change(0, 0, u"A"_s)}}, 2000);
    // The different last solution letter gives this puzzle a content hash of its own, and so a
    // separate row, though title and date are the same.
    const QUrl closed = filePuzzle(u"Closed.vantrel"_s, nativeBytes(*smallPuzzle(u"Replayed"_s, 2026, 3, 5, u"ABCE"_s)));
    fetched += storeSession(u"later-closed-session"_s, {{0, change(0, 0, u"C"_s)}}, 3000);
    fetched += storeSession(u"earlier-closed-session"_s, {{0, change(0, 0, u"B"_s)}, {1, change(1, 0, u"B"_s)}}, 1000);
    m_openFile = open;
    LogLines log;
    replay(fetched);

    QStringList offered;
    for (const Offer &offer : std::as_const(m_offers))
        offered.append(offer.sessionID + u'@' + offer.url.fileName());
    // The first steps are at 1000, 2000 and 3000, so the open puzzle's session falls between the
    // two of the closed one; sessions are not grouped by file.
    EXPECT_EQ(offered, (QStringList {u"earlier-closed-session@Closed.vantrel"_s, u"open-session@Open.vantrel"_s, u"later-closed-session@Closed.vantrel"_s}));
    EXPECT_TRUE(log.contains(u"Replay handled by open document: Open.vantrel"_s));
    EXPECT_EQ(readBytes(open.toLocalFile()), openBefore);
    const auto written = reread(closed);
    // Both sessions fill this cell: B at 1000, then C at 3000. Applying them in the wrong order
    // would leave B.
    EXPECT_EQ(written->userEnteredAnswer({0, 0}), u"C"_s) << "the later session's letter stands";
    EXPECT_EQ(written->userEnteredAnswer({1, 0}), u"B"_s);
    QStringList sessions;
    for (const TimedSolvingSession &session : written->solvingHistory().sessions())
        sessions.append(session.sessionID());
    EXPECT_TRUE(sessions.contains(u"earlier-closed-session"_s) && sessions.contains(u"later-closed-session"_s));
    EXPECT_FALSE(sessions.contains(u"open-session"_s));
    // The closed puzzle was filed last, so m_hash refers to its row.
    EXPECT_EQ(db().getPuzzle(m_hash)->percentComplete, written->completionProgress());
}

TEST_F(RemoteSteps, AnOpenDocumentTakesTheStepsAndTheFileIsLeftToItsSaving)
{
    // The file on disk already holds an answer the row does not know of yet.
    const auto solved = CrosswordPuzzleDocument::fromVantrelJSONData(nativeBytes(*m_puzzle));
    // The answer goes into a copy parsed from the native bytes, which leaves m_puzzle blank.
    solved->programmaticSetUserAnswer(u"Z"_s, GridPosition {1, 1});
    const QUrl url = filePuzzle(u"Grid.vantrel"_s, nativeBytes(*solved));
    const QByteArray before = readBytes(url.toLocalFile());
    m_openFile = url;
    LogLines log;
    replay(storeSession(u"remote-session"_s, {{0, change(0, 0, u"A"_s)}}, 1000));

    ASSERT_EQ(m_offers.size(), 1);
    EXPECT_TRUE(log.contains(u"Replay handled by open document: Grid.vantrel"_s));
    EXPECT_FALSE(log.contains(u"Replay saved to disk"_s));
    EXPECT_EQ(readBytes(url.toLocalFile()), before);
    // The row started at 0. The 0.5 comes from the Z already in the file, not from the offered A,
    // which has not been saved there.
    EXPECT_EQ(db().getPuzzle(m_hash)->percentComplete, 0.5) << "refreshed from the file as it is on disk";
}

TEST_F(RemoteSteps, WithoutADocumentTheFileIsWrittenInItsOwnFormatAndNYTJSONNever)
{
    // The third kind pairs native content with the other format's extension, to show that the
    // writer is chosen by what the file holds and not by its name.
    enum class Kind { native, acrossLite, nativeUnderAcrossLiteName, nytJSON };
    struct Case
    {
        const char *name;
        QString fileName;
        Kind kind;
    };
    const Case cases[] = {
        {"native", u"Grid.vantrel"_s, Kind::native},
        {"Across Lite", u"Grid.puz"_s, Kind::acrossLite},
        {"native bytes under an Across Lite name", u"Twin.puz"_s, Kind::nativeUnderAcrossLiteName},
        {"NYT JSON", u"Grid.nytjson"_s, Kind::nytJSON},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A puzzle of its own per file, so each has its own row.
        const auto puzzle = smallPuzzle(u"Replayed"_s, 2026, 3, 5, u"ABC"_s + QChar(u'E' + n++));
        // The NYT JSON case uses its own fixed bytes and ignores the puzzle built above.
        const QByteArray bytes = c.kind == Kind::nytJSON ? smallNYTJSON()
            : c.kind == Kind::acrossLite                 ? AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle)
                                                         : nativeBytes(*puzzle);
        const QUrl url = filePuzzle(c.fileName, bytes);
        LogLines log;
        replay(storeSession(u"session-"_s + QString::number(n), {{0, change(0, 0, u"A"_s)}}, 1000 * n));
        const QByteArray after = readBytes(url.toLocalFile());
        if (c.kind == Kind::nytJSON) {
            EXPECT_EQ(after, bytes);
            EXPECT_TRUE(log.contains(u"Replay not written — can't write the format of Grid.nytjson"_s));
            // The four files are the ones filed by the four cases, so this count holds only while
            // the NYT JSON case comes last.
            EXPECT_EQ(QDir(folderPath(u"SOURCE-1"_s)).entryList(QDir::Files).size(), 4) << "nothing filed beside it";
            continue;
        }
        EXPECT_TRUE(log.contains(u"Replay saved to disk: "_s + c.fileName));
        // The native file and its misnamed twin must still look like JSON, while the Across Lite
        // file must not have been turned into it.
        EXPECT_EQ(CrosswordPuzzleDocument::dataLooksLikeJSON(after), c.kind != Kind::acrossLite);
        EXPECT_EQ(reread(url)->userEnteredAnswer({0, 0}), u"A"_s);
        EXPECT_EQ(db().getPuzzle(m_hash)->percentComplete, 0.5);
    }
}

// ---- Threads ------------------------------------------------------------------------------------------------------

TEST_F(RemoteSteps, FromTheFetchThreadTheOfferIsMadeOnTheMainThreadAndAStopEndsTheWait)
{
    const QUrl url = filePuzzle(u"Grid.vantrel"_s);
    const QList<StepRecord> first = storeSession(u"session-1"_s, {{0, change(0, 0, u"A"_s)}}, 1000);
    // The replay runs on a worker while this thread plays the main one. The offer has to be made
    // here, so the loop below must keep draining the queue or the replay would go on waiting.
    auto running = std::async(std::launch::async, [&] { replay(first); });
    while (running.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        platform::MainQueue::drain();
    // Rethrows here anything the worker threw.
    running.get();
    ASSERT_EQ(m_offers.size(), 1);
    EXPECT_TRUE(m_offers[0].onMainThread);
    EXPECT_EQ(reread(url)->userEnteredAnswer({0, 0}), u"A"_s);

    // At quit the main thread may be waiting for the fetch to end: the replay then stops, writing nothing.
    const QByteArray before = readBytes(url.toLocalFile());
    const QList<StepRecord> second = storeSession(u"session-2"_s, {{0, change(1, 0, u"B"_s)}}, 2000);
    // Stopped before the second replay starts, so the worker meets a sync that is already ending.
    m_coordinator->stop();
    LogLines log;
    // Blocks this thread without draining the queue, as at quit. If the replay still waited for
    // its offer to be made on the main thread, neither side could go on and the test would hang.
    std::async(std::launch::async, [&] { replay(second); }).get();
    EXPECT_TRUE(log.contains(u"Replay stopped — sync is ending: Grid.vantrel"_s));
    // The bytes were taken after the first replay, so its A remains and the second session's B
    // must be absent.
    EXPECT_EQ(readBytes(url.toLocalFile()), before);
}

} // namespace RemoteStepTesting
