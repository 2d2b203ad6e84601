#pragma once

// What the aggregator's download tests share: days of March 2024 on a manual clock, sources of the loopback
// server, a library in a temporary folder, the in-memory keyring, and one log of what the delegate hears and
// the alerts the user sees.

#include "TestSupport.h"

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <KTUIKit/Alerts/KTAlertPanel.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Security/SecretStore.h>
#include <Platform/UI/Windows/ModalSession.h>

#include <LoopbackHTTPServer.h>
#include <tests/support/NewYorkNoon.h>
#include <tests/support/ScopedDefault.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;

namespace aggregatortest
{

using vantrel::test::newYorkNoon;

/** The path the source's template gives for a day of March 2024 (or of another month of 2024 as MDD: 229). */
inline QByteArray dayPath(int day)
{
    const int month = day > 100 ? day / 100 : 3;
    return QStringLiteral("/d/2024%1%2.puz").arg(month, 2, 10, QLatin1Char('0')).arg(day % 100, 2, 10, QLatin1Char('0')).toLatin1();
}

/** What the log says of a puzzle of a day of March 2024 handed over. */
inline QString finishedDay(int day)
{
    return u"finished 2024-03-%1"_s.arg(day, 2, 10, QLatin1Char('0'));
}

/**
 * Writes what the delegate hears and every alert the user sees into one log, and dismisses the alerts (not the
 * sign-in prompt, which the tests answer themselves).
 */
class EventLog : public PuzzleAggregatorDelegate
{
public:
    EventLog()
    {
        m_dismisser.setInterval(5);
        QObject::connect(&m_dismisser, &QTimer::timeout, [this] {
            if (auto *alert = qobject_cast<KTAlertPanel *>(platform::modalWindow()); alert && alert->isVisible() && alert != m_lastAlert) {
                m_lastAlert = alert;
                lines << u"alert "_s + alert->messageText() + u": "_s + alert->informativeText();
                const QString wanted = buttonsToPress.isEmpty() ? QString() : buttonsToPress.takeFirst();
                for (QPushButton *button : alert->findChildren<QPushButton *>()) {
                    if (!wanted.isEmpty() && button->text() == wanted) {
                        QTest::mouseClick(button, Qt::LeftButton);
                        return;
                    }
                }
                QTest::keyClick(alert, Qt::Key_Return);
            }
        });
        m_dismisser.start();
    }
    void puzzleAggregatorFinishedDownloading(PuzzleAggregator &, const std::shared_ptr<PuzzleDownloader> &downloader, const QUrl &fileURL) override
    {
        // The day handed over, as its publication day in New York.
        platform::DateFormatter formatter;
        formatter.setDateFormat(u"yyyy-MM-dd"_s);
        formatter.setTimeZone(*platform::TimeZone::fromIdentifier(u"America/New_York"_s));
        lines << u"finished "_s + (downloader->puzzleDate() ? formatter.stringFromDate(downloader->puzzleDate()->date()) : u"?"_s);
        EXPECT_TRUE(QFileInfo(fileURL.toLocalFile()).isFile()) << fileURL.toLocalFile().toStdString();
        downloaders << downloader;
    }
    void puzzleAggregatorHadError(PuzzleAggregator &, const platform::Error &error) override
    {
        lines << u"error %1"_s.arg(error.code());
        EXPECT_EQ(error.domain(), kPuzzleAggregatorErrorDomain);
        downloaders << error.userInfo().value(kPuzzleAggregatorErrorInfoDictAffectedDownloaderKey).value<std::shared_ptr<PuzzleDownloader>>();
    }

    QStringList lines;
    QList<std::shared_ptr<PuzzleDownloader>> downloaders;
    /** The button to press in each coming alert, by its title; Return (the default button) once they run out. */
    QStringList buttonsToPress;

private:
    QTimer m_dismisser;
    QPointer<KTAlertPanel> m_lastAlert;
};

} // namespace aggregatortest

using namespace aggregatortest;

class AggregatorDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto fixtures = vantrel::test::fixturesDir();
        if (!fixtures)
            GTEST_SKIP() << "outside puzzle fixtures not found (expected ../shared/fixtures beside the project)";
        m_puzFile = QUrl::fromLocalFile(QString::fromStdString((*fixtures / "puz" / "kotwords__test.puz").string()));
        m_puz = ScriptedResponse::text(200, vantrel::test::readFileBytes(*fixtures / "puz" / "kotwords__test.puz"), "application/x-crossword");
        platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
        platform::SecretStore::setShared(m_keyring);
        QVariantList sources {sourceDictionary(u"Morning Grid"_s, u"morning"_s, u"/d/%Y%m%d.puz"_s)};
        sources << extraSources();
        m_aggregator = PuzzleAggregator::make(sources, QUrl::fromLocalFile(m_dir.filePath(u"Library/Puzzles"_s)));
        m_aggregator->puzzleArchive()->activateDatabase();
        settle();
        m_aggregator->setProgressDelegate(&m_log);
        m_source = m_aggregator->puzzleSource(u"morning"_s);
    }
    void TearDown() override
    {
        m_aggregator.reset();
        settle();
        platform::SecretStore::setShared(nullptr);
    }
    /** Sources beyond "Morning Grid", made with sourceDictionary(). */
    virtual QVariantList extraSources() const { return {}; }
    /** A source of the loopback server publishing every day: `pathTemplate` follows the server's address. */
    QVariantMap sourceDictionary(const QString &name, const QString &identifier, const QString &pathTemplate) const
    {
        return {
            {kPuzzleSourceNameKey, name},
            {kPuzzleSourceUniqueIdentifer, identifier},
            {kPuzzleSourceURLKey, QString(u"http://127.0.0.1:%1"_s.arg(m_server.port()) + pathTemplate)},
            {kPuzzleSourceAvailableDaysKey, qint64(127)},
        };
    }
    static void settle()
    {
        platform::WorkerPool::shared().waitForAll();
        platform::MainQueue::drain();
    }
    /** Files the fixture as the source's puzzle of a day of March 2024. */
    void file(int day) { ASSERT_TRUE(m_aggregator->puzzleArchive()->savePuzzle(m_puzFile, m_source, newYorkNoon(day).date()).has_value()); }
    void recordMissing(int day) { m_aggregator->puzzleArchive()->recordMissingPuzzle(m_source, newYorkNoon(day), 404); }
    /** Lets the request run until the log has `lines` lines, then a little longer so nothing more can slip in. */
    void runUntilLogged(qsizetype lines)
    {
        vantrel::test::waitUntil([&] { return m_log.lines.size() >= lines; });
        vantrel::test::waitUntil([] { return false; }, 150);
        settle();
    }
    QStringList getRequests() const
    {
        QStringList lines;
        for (const auto &request : m_server.requests())
            if (request.method == "GET")
                lines << QString::fromLatin1(request.target);
        return lines;
    }
    bool isArchived(int day) { return m_aggregator->puzzleArchive()->puzzleExists(*m_source, newYorkNoon(day)); }
    bool isMissing(int day) { return m_aggregator->puzzleArchive()->isKnownMissingPuzzle(*m_source, newYorkNoon(day)); }

    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(newYorkNoon(7).date());
    platform::ScopedClock m_scopedClock {m_clock};
    // Only the chain's own attempts are counted: the HTTP layer retries nothing by itself.
    ScopedDefault m_noRetries {u"KTNetworkingMaximumRequestRetryCount"_s, 0};
    QTemporaryDir m_dir {QString::fromStdString((vantrel::test::isolatedHome() / "downloads-XXXXXX").string())};
    LoopbackHTTPServer m_server;
    EventLog m_log;
    QUrl m_puzFile;
    ScriptedResponse m_puz;
    std::shared_ptr<PuzzleAggregator> m_aggregator;
    std::shared_ptr<PuzzleSourceUI> m_source;
    std::shared_ptr<platform::MemorySecretStore> m_keyring = std::make_shared<platform::MemorySecretStore>();
};
