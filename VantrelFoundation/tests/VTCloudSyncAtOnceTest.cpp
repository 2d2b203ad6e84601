// Everything the coordinator does at once, on the CouchDB-compatible test server: another computer's uploads wake
// the change listener, whose fetches file that computer's puzzles and replay its steps through the main thread,
// while this library's own steps and puzzles go up, the application becomes active, and the main thread opens and
// closes puzzles (each opening queues a step fetch). Built with ThreadSanitizer, this is where the coordinator's
// threads, the record store's main-thread requests and the library's database meet.

#include "CloudSyncFetchTestSupport.h"
#include "CouchSyncTestSupport.h"
#include "PuzzleLibraryTestSupport.h"

#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/RemoteSolvingStep.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <KTFoundation/Monitors/KTAppMovementMonitor.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QElapsedTimer>

using namespace Qt::StringLiterals;
using CloudSyncTesting::numberedPuzzle;
using PuzzleLibraryTesting::smallPuzzle;

namespace
{

class SyncAtOnce : public CloudSyncTesting::CouchServerTest<CloudSyncTesting::SyncLibraryTest>
{
protected:
    static constexpr int RemotePuzzles = 3;
    static constexpr int Rounds = 12;
    static constexpr int RemoteStepsPerRound = 4;
    static constexpr int LocalStepsPerRound = 5;
    static constexpr int FirstStepTime = 600;

    void SetUp() override
    {
        CouchServerTest::SetUp();
        for (int k = 0; k < RemotePuzzles; ++k) {
            const auto puzzle = smallPuzzle(u"Elsewhere "_s + QString::number(k), 2026, 4, k + 1, u"ABC"_s + QChar(u'E' + k));
            m_remoteHashes.append(puzzle->contentHash());
            m_remoteFiles.append(puzzle);
        }
        // Stands for a document showing the puzzle, as the puzzle document's observer does: it takes the steps of
        // a puzzle that is open at the moment they arrive.
        m_offerObserver = platform::NotificationCenter::defaultCenter().addObserver(PuzzleNotification::remoteStepsReceived(), nullptr,
            platform::NotificationCenter::Delivery::PostingThread, [this](const platform::Notification &notification) {
                const QVariantMap &info = notification.userInfo;
                const QString fileName = info.value(u"object"_s).toUrl().fileName();
                const qsizetype k = m_remoteFileNames.indexOf(fileName);
                Offer offer {platform::MainQueue::isMainThread(), k >= 0 && VTCloudCoordinator::isPuzzleOpen(m_remoteHashes[k]), k, {}};
                // Each step's index is in its time (see remoteDocuments()).
                for (const RemoteSolvingStep &step : info.value(PuzzleNotificationKey::steps()).value<QList<RemoteSolvingStep>>())
                    offer.steps.append(qint64(step.date.secondsSinceReferenceDate) - FirstStepTime);
                if (offer.taken) {
                    info.value(PuzzleNotificationKey::handled()).value<std::shared_ptr<RemoteReplayFlag>>()->setValue(true);
                    info.value(PuzzleNotificationKey::fileIsOpen()).value<std::shared_ptr<RemoteReplayFlag>>()->setValue(true);
                }
                m_offers.append(offer);
            });
    }
    void TearDown() override
    {
        m_offerObserver.reset();
        CouchServerTest::TearDown();
    }

    /** What the other computer has uploaded by the end of `round`: its puzzles and sessions first, then steps. */
    QList<QByteArray> remoteDocuments(int round) const
    {
        QList<QByteArray> documents;
        for (int k = 0; k < RemotePuzzles; ++k) {
            const QString session = remoteSession(k);
            if (round == 0) {
                platform::Json puzzle
                    = platform::parseJson(CloudSyncTesting::Documents::puzzleWithFile(m_remoteHashes[k], PuzzleLibraryTesting::nativeBytes(*m_remoteFiles[k])))
                          .value_or(platform::Json::object());
                puzzle["sourceID"] = "elsewhere-id";
                puzzle["localFileName"] = m_remoteFileNames[k].toStdString();
                documents.append(platform::serializeJson(puzzle));
                documents.append(CloudSyncTesting::Documents::session(session, m_remoteHashes[k]));
            }
            for (int i = 0; i < RemoteStepsPerRound; ++i) {
                const int index = round * RemoteStepsPerRound + i;
                // A letter into each square of the 2 × 2 grid in turn.
                platform::Json step
                    = platform::parseJson(CloudSyncTesting::Documents::step(session, QByteArray::number(index), m_remoteHashes[k], FirstStepTime + index))
                          .value_or(platform::Json::object());
                step["stepData"]
                    = SolvingStep(SolvingStep::Action::change(GridPosition::fromCellOffset(index % 4, 2), u"X"_s)).shorthandDescription().toStdString();
                documents.append(platform::serializeJson(step));
            }
        }
        return documents;
    }
    static QString remoteSession(int k) { return u"elsewhere-"_s + QString::number(k); }

    /** Turns the event loop for `milliseconds` of real time, the clock moving as advanceClockUntil() moves it. */
    void turn(int milliseconds)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        advanceClockUntil([&] { return elapsed.elapsed() >= milliseconds; });
    }

    /** This library's pending steps in a session of its first puzzle, as typing them would store them. */
    void typeSteps(int round)
    {
        for (int i = 0; i < LocalStepsPerRound; ++i) {
            const int index = round * LocalStepsPerRound + i;
            db().insertStep(PuzzleDatabaseTesting::step(u"here"_s, index, 5000 + index), false);
        }
        m_coordinator->scheduleStepUpload();
    }

    /** How many of the server's documents have an id starting with `prefix`. */
    int documentCount(const QString &prefix)
    {
        const auto answer = s_server->request("GET", u'/' + databaseName() + u"/_all_docs"_s);
        const platform::Json rows = platform::jsonArray(platform::parseJson(answer.body).value_or(platform::Json()), "rows").value_or(platform::Json());
        int count = 0;
        for (const platform::Json &row : rows)
            count += platform::jsonString(row, "id").value_or(QString()).startsWith(prefix) ? 1 : 0;
        return count;
    }

    struct Offer
    {
        bool onMainThread = false;
        bool taken = false;
        qsizetype puzzle = -1;
        QList<qint64> steps;
    };

    QStringList m_remoteHashes;
    QList<std::shared_ptr<CrosswordPuzzle>> m_remoteFiles;
    const QStringList m_remoteFileNames {u"Elsewhere 0.vantrel"_s, u"Elsewhere 1.vantrel"_s, u"Elsewhere 2.vantrel"_s};
    // Touched only on the main thread, where the offers are posted.
    QList<Offer> m_offers;
    platform::ObserverToken m_offerObserver;
};

TEST_F(SyncAtOnce, FetchesUploadsAndTheListenerRunTogetherWhileTheMainThreadOpensAndClosesPuzzles)
{
    addPuzzles(1, 3);
    addSteps(u"here"_s, 1, 0);
    m_coordinator->startListeningForRemoteChanges();
    advanceClockUntil([&] { return m_coordinator->isListeningForChanges(); });

    int localPuzzle = 3;
    for (int round = 0; round < Rounds; ++round) {
        upload(remoteDocuments(round));
        VTCloudCoordinator::puzzleDidOpen(m_remoteHashes[round % RemotePuzzles]);
        typeSteps(round);
        if (round % 3 == 1)
            platform::NotificationCenter::defaultCenter().post(KTApplicationDidBecomeActiveNotification, nullptr);
        if (round % 4 == 2) {
            ++localPuzzle;
            addPuzzles(localPuzzle, localPuzzle);
            m_coordinator->uploadPuzzleIfEnabled(numberedPuzzle(localPuzzle), *m_archive->localFileURL(numberedPuzzle(localPuzzle)));
        }
        turn(150);
        VTCloudCoordinator::puzzleDidClose(m_remoteHashes[round % RemotePuzzles]);
    }

    const int remoteSteps = Rounds * RemoteStepsPerRound;
    const auto allArrived = [&] {
        for (int k = 0; k < RemotePuzzles; ++k) {
            if (db().getSteps(remoteSession(k)).size() != remoteSteps)
                return false;
        }
        return pendingSteps() == 0 && unsyncedCount() == 0;
    };
    // A change made after the listener's last answer wakes it once more; so does an activation.
    advanceClockUntil([&] {
        if (allArrived())
            return true;
        platform::NotificationCenter::defaultCenter().post(KTApplicationDidBecomeActiveNotification, nullptr);
        return false;
    });

    // Every puzzle filed here once, every step stored once, and each offered once, on the main thread.
    for (int k = 0; k < RemotePuzzles; ++k) {
        SCOPED_TRACE(k);
        const auto row = db().getPuzzle(m_remoteHashes[k]);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->localFileName, m_remoteFileNames[k]);
        QList<qint64> offered;
        bool writtenToFile = false;
        for (const Offer &offer : std::as_const(m_offers)) {
            EXPECT_TRUE(offer.onMainThread);
            if (offer.puzzle != k)
                continue;
            offered.append(offer.steps);
            writtenToFile = writtenToFile || !offer.taken;
        }
        std::sort(offered.begin(), offered.end());
        QList<qint64> expected;
        for (int index = 0; index < remoteSteps; ++index)
            expected.append(index);
        EXPECT_EQ(offered, expected) << "each step offered once";
        const auto filed = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(folderPath(u"elsewhere-id/"_s + m_remoteFileNames[k])));
        ASSERT_TRUE(filed);
        EXPECT_EQ(filed->contentHash(), m_remoteHashes[k]);
        if (writtenToFile) {
            EXPECT_EQ(filed->userEnteredAnswer({0, 0}), u"X"_s) << "steps no document took are in the file";
        }
    }
    EXPECT_EQ(QDir(folderPath(u"elsewhere-id"_s)).entryList(QDir::Files).size(), RemotePuzzles) << "nothing filed twice";
    // This library's steps and puzzles are on the server, each once.
    EXPECT_EQ(documentCount(u"here_"_s), Rounds * LocalStepsPerRound);
    for (int i = 1; i <= localPuzzle; ++i)
        EXPECT_TRUE(document(numberedPuzzle(i).contentHash).is_object()) << i;
    QStringList failures;
    for (const auto &failure : CloudSyncActivityLog::shared().state().recentFailures)
        failures.append(failure.summary);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

} // namespace
