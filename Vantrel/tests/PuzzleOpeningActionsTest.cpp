// What opens a source's puzzle: the library's copy of a day, else one download from the loopback server behind
// the download panel (filed and opened, or ended by the aggregator's alert), never two downloads at once, a
// suspended source's explanation in a web window, cancelling, and the next unfinished puzzle of a source.

#include <Vantrel/App/PuzzleDocumentController.h>
#include <Vantrel/App/PuzzleOpeningActions.h>
#include <Vantrel/App/SourcesMenu.h>

#include <VantrelUI/Document/ImportedPuzzlesSource.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelFoundation/Archive/PuzzleData.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>
#include <VantrelFoundation/tests/PuzzleLibraryTestSupport.h>

#include <KTUIKit/Alerts/KTAlertPanel.h>
#include <KTUIKit/Web/KTNewsWindowController.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Windows/ModalSession.h>

#include "ScriptedDocumentInteraction.h"
#include "TestSupport.h"

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using PuzzleLibraryTesting::LogLines;
using PuzzleLibraryTesting::nativeBytes;
using PuzzleLibraryTesting::noonOf;
using PuzzleLibraryTesting::smallPuzzle;

namespace
{

// Drives the opening actions against a real aggregator, a library in a temporary folder and a
// loopback server, with the clock held at 7 January 2026. SetUp builds a fresh aggregator,
// document controller and actions per test, and TearDown takes them down again. A typical test
// files puzzles or scripts the server first, then wraps its request in answeringTheAlert, which
// plays the user while a modal alert is up and hands back what it said. After that, settle lets
// queued work finish, and the checks read the download panel, the source being downloaded and the
// open documents.
const QString suspensionExplanation = u"<p>The <b>Paused Puzzle</b> takes a break until spring.</p>"_s;

/** A source of the loopback server at `port`, whose unscripted paths answer 404. */
QVariantMap sourceDictionary(const QString &name, const QString &identifier, quint16 port)
{
    return {
        {kPuzzleSourceNameKey, name},
        {kPuzzleSourceUniqueIdentifer, identifier},
        {kPuzzleSourceURLKey, u"http://127.0.0.1:%1/%2/%Y%m%d.puz"_s.arg(port).arg(identifier)},
        {kPuzzleSourceAvailableDaysKey, qint64(127)},
        {kPuzzlePublicationTimeZoneKey, u"America/New_York"_s},
    };
}

/** What one modal alert said; filled while it runs. */
struct AlertSeen
{
    // Stays empty when no alert was answered, which is how the tests tell "no alert" from one that
    // showed.
    QString headline;
    QString message;
    // The panel's state is taken while the alert is still up, because the panel closes once the
    // download has ended and could not be checked afterwards.
    bool downloadPanelShown = false;
    QString sourceField;
    QRect downloadPanelFrame;
};

class PuzzleOpeningTest : public ::testing::Test
{
protected:
    // The order matters: the default and the configuration come before the aggregator, the
    // database is activated before anything is filed, and the actions come last because they take
    // the aggregator.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QVariantMap paused = sourceDictionary(u"Paused Puzzle"_s, u"paused"_s, m_server.port());
        paused.insert(kPuzzleSuspensionExplanationKey, suspensionExplanation);
        QVariantMap onDisk = sourceDictionary(u"Puzzles on Disk"_s, u"on-disk"_s, m_server.port());
        // Inserting under an existing key replaces the http address, which leaves this source with
        // nothing to download from. The last case table relies on that.
        onDisk.insert(kPuzzleSourceURLKey, u"file:///srv/puzzles/%Y%m%d.puz"_s);
        // The menu test finds Daily Grid and Weekend Cryptic as the first two items, the order
        // they have here.
        const QVariantList configuration {sourceDictionary(u"Daily Grid"_s, u"daily"_s, m_server.port()),
            sourceDictionary(u"Weekend Cryptic"_s, u"cryptic"_s, m_server.port()), paused, importedPuzzlesSourceDictionary(), onDisk};
        // Set before the aggregator and its archive are made, so that they find it in place from
        // the start.
        platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
        m_aggregator = PuzzleAggregator::make(configuration, QUrl::fromLocalFile(m_dir.filePath(u"Library/Puzzles"_s)));
        m_aggregator->puzzleArchive()->activateDatabase();
        settle();
        m_controller = std::make_unique<PuzzleDocumentController>();
        m_controller->setInteraction(m_interaction);
        // Inside the temporary folder, so autosaved files go away with it and cannot reach the
        // next test.
        m_controller->setAutosaveFolder(m_dir.filePath(u"Autosave"_s));
        m_actions = std::make_unique<PuzzleOpeningActions>(m_aggregator);
    }
    // Documents are closed while their controller still exists. The actions go before the
    // aggregator because they clear themselves as its progress delegate on the way out, and the
    // settle between them lets queued work run while the aggregator is still held.
    void TearDown() override
    {
        for (platform::Document *document : m_controller->documents())
            document->close();
        m_actions.reset();
        m_controller.reset();
        settle();
        m_aggregator.reset();
        settle();
    }
    // The worker pool is waited for first, so that what a worker put on the main queue is there
    // when the queue is drained; Qt's own events come last. This is a single pass, so work started
    // on the pool during the drain is not waited for.
    static void settle()
    {
        platform::WorkerPool::shared().waitForAll();
        platform::MainQueue::drain();
        QCoreApplication::processEvents();
    }
    std::shared_ptr<PuzzleSourceUI> source(const QString &identifier) const { return m_aggregator->puzzleSource(identifier); }
    // Uses the same noon that file() gives a puzzle of that day, so a puzzle filed for the 5th is
    // found by day(5).
    static KTCalendarDate day(qint64 dayOfMonth) { return KTCalendarDate(noonOf(2026, 1, dayOfMonth).secondsSinceReferenceDate); }

    /** Files a small puzzle of the source for that day of January 2026, solved to \a progress. */
    QUrl file(const QString &identifier, qint64 dayOfMonth, double progress, const QString &answers = u"ABCD"_s)
    {
        // The title and the date come from the day, the grid from the answers. A test that files
        // several puzzles can pass different answers to keep their contents apart.
        const auto puzzle = smallPuzzle(u"January "_s + QString::number(dayOfMonth), 2026, 1, dayOfMonth, answers);
        const auto url = m_aggregator->puzzleArchive()->savePuzzle(
            PuzzleData(source(identifier), nativeBytes(*puzzle), CrosswordFormat::vantrel, noonOf(2026, 1, dayOfMonth)));
        EXPECT_TRUE(url.has_value());
        // Completion is recorded by content hash, not by address, so two puzzles with the same
        // hash would share it. Only a progress of 1.0 or more counts as finished: 0.25 and 0.5
        // leave a puzzle unfinished.
        m_aggregator->puzzleArchive()->puzzleDatabase()->updatePuzzleCompletion(puzzle->contentHash(), progress, progress >= 1.0);
        settle();
        // A failed save is already reported by the check above, which does not stop the test; the
        // caller then gets an empty address.
        return url.value_or(QUrl());
    }

    /**
     * Runs \a request, answering the one alert it shows with Return, and waits for a download it starts to end;
     * \a whileShown runs while the alert is up. Answers what the alert said (an empty headline when none showed).
     */
    AlertSeen answeringTheAlert(const std::function<void()> &request, const std::function<void()> &whileShown = {})
    {
        AlertSeen seen;
        // Makes the timer act on one alert only. Later ticks return early, even if an alert is
        // still the modal window.
        bool answered = false;
        QTimer poll;
        poll.setInterval(5);
        // The lambda refers to locals of this method. That holds because the timer is a local too
        // and stops when the method returns.
        QObject::connect(&poll, &QTimer::timeout, m_actions.get(), [&] {
            // The cast gives null both when nothing is modal and when the modal window is not an
            // alert of this kind, so the poll simply tries again five milliseconds later.
            auto *alert = qobject_cast<KTAlertPanel *>(platform::modalWindow());
            if (!alert || answered)
                return;
            // Set before whileShown runs, because whileShown may start a nested event loop in
            // which this timer fires again; without it the same alert would be handled twice.
            answered = true;
            seen.headline = alert->messageText();
            seen.message = alert->informativeText();
            seen.downloadPanelShown = m_actions->downloadPanel()->isVisible();
            seen.downloadPanelFrame = m_actions->downloadPanel()->frameGeometry();
            seen.sourceField = m_actions->sourceField()->text();
            if (whileShown)
                whileShown();
            // Sent last, since Return ends the alert and everything above reads state that holds
            // only while it is up.
            QTest::keyClick(alert, Qt::Key_Return);
        });
        // The timer must run before the request: an alert shown from inside the request blocks it,
        // and only a tick in the alert's own loop can answer it.
        poll.start();
        request();
        // A download ends with the aggregator's alert or its finished message; the library's puzzle with neither.
        EXPECT_TRUE(vantrel::test::waitUntil([&] { return answered || !m_actions->sourceBeingDownloaded(); }));
        // The download's end may still be queued at this point, so callers settle before they
        // check that the panel has closed and the source is forgotten.
        return seen;
    }
    QStringList openFiles() const
    {
        QStringList names;
        // A document without a file adds an empty name instead of being left out, so an unexpected
        // untitled document still makes a comparison fail.
        for (platform::Document *document : m_controller->documents())
            names << document->fileURL().value_or(QUrl()).fileName();
        return names;
    }

    // Every publication date is reckoned from noon of 7 January 2026 in New York.
    platform::ScopedClock m_clock {std::make_shared<platform::ManualClock>(noonOf(2026, 1, 7))};
    // QTemporaryDir replaces the six X's with characters of its own, so tests do not share a
    // folder, and it removes the folder when the fixture goes.
    QTemporaryDir m_dir {QString::fromStdString((vantrel::test::isolatedHome() / "opening-XXXXXX").string())};
    // Declared before the aggregator and so destroyed after it, as members go in reverse order.
    // GoogleTest makes a new fixture for each test, so the list of requests starts empty every
    // time.
    vantrel::test::LoopbackHTTPServer m_server;
    std::shared_ptr<vantrel::test::ScriptedDocumentInteraction> m_interaction = std::make_shared<vantrel::test::ScriptedDocumentInteraction>();
    std::shared_ptr<PuzzleAggregator> m_aggregator;
    std::unique_ptr<PuzzleDocumentController> m_controller;
    std::unique_ptr<PuzzleOpeningActions> m_actions;
};

const QString failedHeadline = u"Puzzle Download Failed"_s;
// The marker takes the words that say which puzzle was asked for; a request with a day reads "a
// puzzle for the specified date".
const QString failedMessage
    = u"Vantrel failed to download a puzzle %1. Some sources have irregular publishing schedules or occasionally skip a regularly scheduled puzzle. Please try again later."_s;

// The checks compare addresses, so they show that the aggregator updates the very widgets the
// actions own and not others like them.
TEST_F(PuzzleOpeningTest, TheActionsAreTheAggregatorsDelegateAndHandItTheDownloadPanel)
{
    EXPECT_EQ(m_aggregator->progressDelegate(), m_actions.get());
    EXPECT_EQ(m_aggregator->downloadPanel(), m_actions->downloadPanel());
    EXPECT_EQ(m_aggregator->sourceField(), m_actions->sourceField());
    EXPECT_EQ(m_aggregator->progressIndicator(), m_actions->progressIndicator());
    EXPECT_FALSE(m_actions->downloadPanel()->isVisible()) << "closed while idle";
    // TearDown resets this pointer again, which does nothing on an empty one.
    m_actions.reset();
    EXPECT_EQ(m_aggregator->progressDelegate(), nullptr) << "a delegate that goes clears itself";
}

TEST_F(PuzzleOpeningTest, TheDownloadPanelDrawsTheSourcesNameInTheTextColourOfEachAppearance)
{
    QDialog *panel = m_actions->downloadPanel();
    QLineEdit *field = m_actions->sourceField();
    field->setText(u"Morning Crossword"_s);
    panel->show();
    for (const auto &[appearance, dark] : {std::pair {platform::Appearance::Name::Dark, true}, std::pair {platform::Appearance::Name::Light, false}}) {
        platform::Appearance::setApplicationAppearance(platform::Appearance(appearance));
        // Lets the widgets take on the new appearance before they are drawn and their palette is
        // read.
        QCoreApplication::processEvents();
        // The name's strokes are the field's pixels farthest from the panel's own colour.
        const QImage drawn = panel->grab(field->geometry()).toImage();
        // qGray gives a brightness from 0 to 255, so colours can be compared as single numbers.
        const int background = qGray(panel->palette().color(QPalette::Window).rgb());
        // The largest distance over all pixels is enough, since strokes cover only a small part of
        // the field. Text of 20 on a panel of 240 gives 220 and passes; text drawn in the panel's
        // own colour gives about 0 and fails.
        int farthest = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                farthest = std::max(farthest, std::abs(qGray(drawn.pixel(x, y)) - background));
        EXPECT_GT(farthest, 120) << (dark ? "dark" : "light") << ": the name stands out from the panel";
        const int text = qGray(panel->palette().color(QPalette::WindowText).rgb());
        // Confirms that the appearance really switched: text is brighter than the panel in dark
        // and darker in light. Without it, both rounds could pass in the same appearance.
        EXPECT_EQ(text > background, dark);
    }
    // The appearance belongs to the whole application and would outlive this fixture, so the
    // override is taken off for the tests that follow.
    platform::Appearance::setApplicationAppearance(std::nullopt);
    panel->hide();
}

// The filed puzzle is only a quarter solved and is not the newest day, so it opens because its day
// was asked for.
TEST_F(PuzzleOpeningTest, ADatedPuzzleInTheLibraryOpensWithoutADownload)
{
    const QUrl filed = file(u"daily"_s, 5, 0.25);
    const AlertSeen seen = answeringTheAlert([&] { m_actions->openPuzzleForSource(source(u"daily"_s), day(5)); });
    EXPECT_TRUE(seen.headline.isEmpty()) << "no alert";
    EXPECT_EQ(openFiles(), QStringList {filed.fileName()});
    EXPECT_TRUE(m_controller->documents().first()->windowControllers().value(0)->window()->isVisible());
    EXPECT_FALSE(m_actions->downloadPanel()->isVisible());
    EXPECT_EQ(m_actions->sourceBeingDownloaded(), nullptr);

    // Asked again, the open document is the answer.
    m_actions->openPuzzleForSource(source(u"daily"_s), day(5));
    EXPECT_EQ(openFiles(), QStringList {filed.fileName()});
}

TEST_F(PuzzleOpeningTest, ADayTheLibraryLacksIsDownloadedBehindThePanelWhichTheErrorCloses)
{
    // A neighbouring day is in the library, so the test also shows that a missing day is not
    // answered with the nearest one.
    file(u"daily"_s, 5, 0.25);
    const auto daily = source(u"daily"_s);
    const AlertSeen seen = answeringTheAlert([&] { m_actions->openPuzzleForSource(daily, day(4)); });
    EXPECT_EQ(seen.headline, failedHeadline);
    EXPECT_EQ(seen.message, failedMessage.arg(u"for the specified date"_s));
    EXPECT_TRUE(seen.downloadPanelShown) << "the panel shows while the download runs";
    EXPECT_EQ(seen.sourceField, u"Daily Grid"_s);
    // The alert has been answered but the end of the download has not been delivered yet, so the
    // source is still held here; the settle below delivers it.
    EXPECT_EQ(m_actions->sourceBeingDownloaded(), daily) << "until the aggregator reports the end";
    EXPECT_EQ(m_actions->progressIndicator()->maximum(), 100);
    EXPECT_EQ(m_actions->progressIndicator()->value(), 100) << "the aggregator showed the bar full before its alert";

    settle();
    EXPECT_EQ(m_actions->sourceBeingDownloaded(), nullptr);
    EXPECT_FALSE(m_actions->downloadPanel()->isVisible());
    EXPECT_TRUE(openFiles().isEmpty());
}

// The panel's place is recorded while the alert is up and compared with the window's centre,
// allowing 16 pixels of horizontal and vertical distance added together.
TEST_F(PuzzleOpeningTest, TheDownloadPanelOpensOverTheWindowTheRequestCameFrom)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    // A window away from the middle of the screen, in front, as the welcome window or a puzzle window is.
    QWidget origin;
    // Keeps this window from counting when Qt decides whether the last window has closed and the
    // application should quit.
    origin.setAttribute(Qt::WA_QuitOnClose, false);
    // The place must be clearly off centre or a panel centred on the screen would pass too. On an
    // 800 by 600 screen the window's centre is near (290, 240) and the screen's is (400, 300), a
    // distance of 110 + 60 = 170, far more than is allowed.
    origin.setGeometry(available.left() + 40, available.top() + 60, 500, 360);
    origin.show();
    QApplication::setActiveWindow(&origin);
    // Activation arrives through the event loop, so it is waited for; the request has to find this
    // window active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&origin));
    const AlertSeen seen = answeringTheAlert([&] { m_actions->openPuzzleForSource(source(u"daily"_s), day(4)); });
    ASSERT_TRUE(seen.downloadPanelShown);
    // Centred when placed; the panel's frame may still settle by a few pixels as it shows.
    EXPECT_LE((seen.downloadPanelFrame.center() - origin.frameGeometry().center()).manhattanLength(), 16)
        << "panel at " << seen.downloadPanelFrame.center().x() << "," << seen.downloadPanelFrame.center().y();
    EXPECT_TRUE(available.contains(seen.downloadPanelFrame)) << "on the screen";
    settle();
}

// Covers the whole successful path: the server's Across Lite data is filed in the library, then
// opened from there.
TEST_F(PuzzleOpeningTest, ADownloadedDayIsFiledAndOpenedAndThePanelCloses)
{
    const auto daily = source(u"daily"_s);
    const auto puzzle = smallPuzzle(u"January 6"_s, 2026, 1, 6);
    // Scripted before the request, because a path without a script answers 404 and would end in
    // the alert.
    m_server.setResponse("GET", "/daily/20260106.puz",
        vantrel::test::ScriptedResponse::text(200, AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle), "application/x-crossword"));
    const AlertSeen seen = answeringTheAlert([&] { m_actions->openPuzzleForSource(daily, day(6)); });
    EXPECT_TRUE(seen.headline.isEmpty()) << seen.headline.toStdString() << ": " << seen.message.toStdString();
    settle();
    // The expected file name is looked up by source and day instead of being written out, so the
    // test does not depend on how the archive names its files.
    const auto filed = m_aggregator->puzzleArchive()->puzzleURL(*daily, day(6));
    ASSERT_TRUE(filed.has_value()) << "filed with its row";
    EXPECT_EQ(openFiles(), QStringList {filed->fileName()});
    EXPECT_FALSE(m_actions->downloadPanel()->isVisible());
    EXPECT_EQ(m_actions->sourceBeingDownloaded(), nullptr);
    EXPECT_EQ(m_actions->progressIndicator()->value(), 100);

    // Asked again, the library's copy is the answer: no second request.
    const qsizetype requests = m_server.requests().size();
    m_actions->openPuzzleForSource(daily, day(6));
    settle();
    EXPECT_EQ(m_server.requests().size(), requests);
    EXPECT_EQ(openFiles(), QStringList {filed->fileName()});
}

TEST_F(PuzzleOpeningTest, AMenuPickOpensTheLibrarysNewestPuzzleElseDownloadsIt)
{
    // The newest day of the daily source is in the library, unfinished; the cryptic one's is not.
    const QUrl filed = file(u"daily"_s, 7, 0.0);
    QMenu menu;
    // These items are in the menu before the update, which puts the sources ahead of them; that is
    // why the sources are read from positions 0 and 1.
    menu.addSeparator();
    menu.addAction(u"Show Welcome Window"_s);
    menu.addAction(u"Edit Sources…"_s);
    SourcesMenu::updateSourcesMenu(&menu, SourcesMenu::userEnabledPuzzleSources(*m_aggregator), m_actions.get());
    QAction *daily = menu.actions().at(0);
    QAction *cryptic = menu.actions().at(1);
    // Checked with ASSERT, as triggering an item other than the expected one would make everything
    // below meaningless.
    ASSERT_EQ(daily->text(), u"Daily Grid"_s);
    ASSERT_EQ(cryptic->text(), u"Weekend Cryptic"_s);

    const AlertSeen fromTheLibrary = answeringTheAlert([&] { daily->trigger(); });
    EXPECT_TRUE(fromTheLibrary.headline.isEmpty()) << "no download, no alert";
    EXPECT_EQ(openFiles(), QStringList {filed.fileName()});
    EXPECT_FALSE(m_actions->downloadPanel()->isVisible());
    settle(); // the answering turn of the pick that showed no alert

    const AlertSeen downloaded = answeringTheAlert([&] { cryptic->trigger(); });
    EXPECT_EQ(downloaded.headline, failedHeadline);
    EXPECT_EQ(downloaded.sourceField, u"Weekend Cryptic"_s);
    settle();
    EXPECT_EQ(openFiles(), QStringList {filed.fileName()});
    EXPECT_FALSE(m_actions->downloadPanel()->isVisible());
}

// The second request is made from inside the first download's alert, the moment at which the first
// is certain to be still running.
TEST_F(PuzzleOpeningTest, ASecondDownloadWhileOneRunsIsRefusedWithALogLine)
{
    const auto daily = source(u"daily"_s);
    const auto cryptic = source(u"cryptic"_s);
    // Made before the request so that it is already listening when the refusal is logged.
    LogLines log;
    int nestedAlerts = 0;
    const AlertSeen seen = answeringTheAlert([&] { m_actions->openPuzzleForSource(daily, std::nullopt); },
        [&] {
            // A second download would run its alert inside this one's: answer it, and count it.
            QWidget *first = platform::modalWindow();
            // Queued before the second request, since an alert from that request would block and
            // only a call already waiting could answer it. The pointer to the first alert is
            // copied because the lambda that holds it may have returned by then; it is compared
            // and never followed.
            QTimer::singleShot(0, m_actions.get(), [&nestedAlerts, first] {
                // With no second alert, the modal window is still the first one or there is none,
                // and nothing is counted.
                if (QWidget *alert = platform::modalWindow(); alert && alert != first) {
                    ++nestedAlerts;
                    QTest::keyClick(alert, Qt::Key_Return);
                }
            });
            m_actions->openPuzzleForSource(cryptic, std::nullopt);
            // The refusal must leave the running download's source and the name on its panel as
            // they were.
            EXPECT_EQ(m_actions->sourceBeingDownloaded(), daily);
            EXPECT_EQ(m_actions->sourceField()->text(), u"Daily Grid"_s);
        });
    EXPECT_EQ(seen.headline, failedHeadline);
    EXPECT_EQ(nestedAlerts, 0) << "only the first download's alert";
    EXPECT_TRUE(log.lines().contains(PuzzleOpeningActions::OneDownloadAtATimeMessage));
    settle();
    EXPECT_EQ(m_actions->sourceBeingDownloaded(), nullptr);

    // Once the first has ended, the next may start.
    const AlertSeen next = answeringTheAlert([&] { m_actions->openPuzzleForSource(cryptic, std::nullopt); });
    EXPECT_EQ(next.sourceField, u"Weekend Cryptic"_s);
    settle();
}

// The wait returns without an alert here, because no download was started either.
TEST_F(PuzzleOpeningTest, ASuspendedSourceShowsItsExplanationAndOpensNothing)
{
    const auto paused = source(u"paused"_s);
    ASSERT_TRUE(paused->isPuzzleSuspended());
    const AlertSeen seen = answeringTheAlert([&] { m_actions->openPuzzleForSource(paused, day(6)); });
    EXPECT_TRUE(seen.headline.isEmpty()) << "no download";
    EXPECT_FALSE(m_actions->downloadPanel()->isVisible());
    EXPECT_EQ(m_actions->sourceBeingDownloaded(), nullptr);
    EXPECT_TRUE(openFiles().isEmpty());

    KTWebWindowController *explanation = m_actions->suspensionWindowController();
    ASSERT_NE(explanation, nullptr);
    EXPECT_NE(qobject_cast<KTNewsWindowController *>(explanation), nullptr) << "the notice opens in the news window";
    EXPECT_EQ(explanation->window()->objectName(), u"KTNewsWindowController"_s);
    // The text from the configuration reaches the window unchanged, as HTML.
    EXPECT_EQ(explanation->webContentViewController()->windowContent(), KTWebContent::htmlContent(suspensionExplanation));
    EXPECT_FALSE(explanation->minimumContentSize().has_value());
    EXPECT_FALSE(explanation->maximumContentSize().has_value());
    QWidget *window = explanation->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose)) << "an explanation alone does not keep Vantrel running";

    // Closing the window lets its controller go.
    QPointer<KTWebWindowController> watched = explanation;
    window->close();
    settle();
    // A QPointer becomes null by itself when its object is destroyed, so this shows that the
    // controller was deleted and not merely hidden.
    EXPECT_TRUE(watched.isNull());
}

TEST_F(PuzzleOpeningTest, CancellingForgetsTheDownloadAndClosesThePanel)
{
    m_actions->cancelDownload();
    EXPECT_FALSE(m_actions->downloadPanel()->isVisible()) << "nothing to cancel, nothing happens";

    const auto daily = source(u"daily"_s);
    // Both answers are taken right after the cancel, with the alert still up. Checked later, they
    // would prove nothing, since a download that simply ends also forgets its source and closes
    // the panel.
    bool wasForgotten = false;
    bool panelClosed = false;
    answeringTheAlert([&] { m_actions->openPuzzleForSource(daily, std::nullopt); },
        [&] {
            // The panel's Escape (its reject) is its cancel button.
            m_actions->downloadPanel()->reject();
            wasForgotten = m_actions->sourceBeingDownloaded() == nullptr;
            panelClosed = !m_actions->downloadPanel()->isVisible();
        });
    EXPECT_TRUE(wasForgotten);
    EXPECT_TRUE(panelClosed);
    // The cancelled download's end changes nothing more.
    settle();
    EXPECT_EQ(m_actions->sourceBeingDownloaded(), nullptr);
    EXPECT_FALSE(m_actions->downloadPanel()->isVisible());
}

// The cases run in order against one library, and later ones depend on what earlier ones imported:
// the day asked for in the fourth was filed by the third.
TEST_F(PuzzleOpeningTest, ASourceNotOnTheWebOpensWhatTheLibraryHoldsAndNeverDownloads)
{
    const auto imported = m_aggregator->unsortedPuzzleSource();
    ASSERT_NE(imported, nullptr);
    const auto onDisk = source(u"on-disk"_s);
    const QString noneYet = u"No Puzzles Yet: \u201c%1\u201d holds the puzzles you open from files, and it has none yet. To add one, choose File \u25b8 "
                            u"Open\u2026 and pick a puzzle file."_s;
    const QString noneThatDay = u"No Puzzle for This Day: \u201c%1\u201d holds the puzzles you open from files, and it has none for this day. To add one, "
                                u"choose File \u25b8 Open\u2026 and pick a puzzle file."_s;
    // The library only grows from one case to the next.
    struct Case
    {
        const char *name;
        std::shared_ptr<PuzzleSourceUI> source;
        /** Puzzles imported before the request, by the day each was published (each arrives on the 7th). */
        QList<qint64> imported;
        /** The day asked for; 0 asks for the newest puzzle, as the Sources menu does. */
        qint64 asked = 0;
        /** The alert, or the publication day of the puzzle that opens. */
        QString alert;
        qint64 opens = 0;
    };
    // In the third case the 5th is imported between the 3rd and the 4th, and all arrive on the
    // 7th, so it can win only by its publication date and not by arrival or by being imported
    // last.
    const Case cases[] = {
        {"ImportedPuzzlesOfAnEmptyLibrary", imported, {}, 0, noneYet.arg(imported->displayName())},
        {"AFileSourceOfAnEmptyLibrary", onDisk, {}, 0, noneYet.arg(onDisk->displayName())},
        {"ImportedPuzzlesOpensTheNewestPublished", imported, {3, 5, 4}, 0, {}, 5},
        {"ImportedPuzzlesOpensTheDayAskedForWhateverTheFileName", imported, {}, 3, {}, 3},
        {"ImportedPuzzlesOnADayTheLibraryLacks", imported, {}, 6, noneThatDay.arg(imported->displayName())},
    };
    // Kept outside the loop so that a case can name a puzzle that an earlier one imported.
    QMap<qint64, QString> files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const qint64 published : c.imported) {
            // The last answer letter follows from the day: 3 gives D, 4 gives E and 5 gives F, so
            // the puzzles differ in content as well as in date.
            const auto puzzle = smallPuzzle(u"Imported "_s + QString::number(published), 2026, 1, published, u"ABC"_s + QChar(char16_t(u'A' + published)));
            const auto url
                = m_aggregator->puzzleArchive()->savePuzzle(PuzzleData(imported, nativeBytes(*puzzle), CrosswordFormat::vantrel, noonOf(2026, 1, 7)));
            ASSERT_TRUE(url.has_value());
            files.insert(published, url->fileName());
        }
        settle();

        const AlertSeen seen = answeringTheAlert([&] {
            // Zero is no day of the month, so it can stand for "no day asked for".
            if (c.asked)
                m_actions->openPuzzleForSource(c.source, day(c.asked));
            else
                m_actions->openNextPuzzleForSource(c.source);
        });
        // Joins headline and message in the form the expected texts are written in. With no alert
        // the result is empty, which equals the empty alert of the cases that open a puzzle.
        EXPECT_EQ(seen.headline.isEmpty() ? QString() : seen.headline + u": "_s + seen.message, c.alert);
        EXPECT_FALSE(seen.downloadPanelShown) << "no panel, not even behind the alert";
        settle();
        EXPECT_FALSE(m_actions->downloadPanel()->isVisible());
        EXPECT_EQ(m_actions->sourceBeingDownloaded(), nullptr);
        EXPECT_FALSE(m_aggregator->isDownloading(*c.source));
        EXPECT_EQ(openFiles(), c.opens ? QStringList {files.value(c.opens)} : QStringList {});
        // Closed here and not only in TearDown, because the next case compares the full list of
        // open files and would count these too.
        for (platform::Document *document : m_controller->documents())
            document->close();
        settle();
    }
    // Checked once after all cases, so it covers every request made in this test.
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// The puzzle window asks for the next puzzle by the source's identifier after a solve.

TEST_F(PuzzleOpeningTest, TheNextUnfinishedPuzzleIsTheNewestDayNotYetFinished)
{
    // The newest day is finished and the 6th half solved, so the search passes over the 7th and
    // stops at the 6th. Different answers keep the two completion records apart.
    file(u"daily"_s, 7, 1.0, u"AAAA"_s);
    const QUrl sixth = file(u"daily"_s, 6, 0.5, u"BBBB"_s);
    const AlertSeen seen = answeringTheAlert([&] { m_actions->openNextPuzzleForSourceWithUniqueIdentifier(u"daily"_s); });
    EXPECT_TRUE(seen.headline.isEmpty());
    EXPECT_EQ(openFiles(), QStringList {sixth.fileName()});
    EXPECT_FALSE(m_actions->downloadPanel()->isVisible());
}

TEST_F(PuzzleOpeningTest, ANextDayTheLibraryLacksIsDownloaded)
{
    // The 7th is finished and the 6th was never filed: the 6th is downloaded.
    file(u"daily"_s, 7, 1.0);
    const AlertSeen seen = answeringTheAlert([&] { m_actions->openNextPuzzleForSourceWithUniqueIdentifier(u"daily"_s); });
    EXPECT_EQ(seen.headline, failedHeadline);
    // The panel's name shows that the identifier was resolved to its source before the download
    // began.
    EXPECT_EQ(seen.sourceField, u"Daily Grid"_s);
    settle();
    EXPECT_TRUE(openFiles().isEmpty());
}

TEST_F(PuzzleOpeningTest, ASourceWithoutPublicationDaysDownloadsItsNewestPuzzle)
{
    // No day is expected, so there is no next unfinished day: the newest puzzle is asked for.
    source(u"cryptic"_s)->setExpectedPuzzleDays(0);
    const AlertSeen seen = answeringTheAlert([&] { m_actions->openNextPuzzleForSourceWithUniqueIdentifier(u"cryptic"_s); });
    EXPECT_EQ(seen.headline, failedHeadline);
    EXPECT_EQ(seen.sourceField, u"Weekend Cryptic"_s);
    settle();
}

// With neither an alert nor a download to wait for, the helper returns at once with an empty
// headline.
TEST_F(PuzzleOpeningTest, AnUnknownSourceOpensNothing)
{
    const AlertSeen seen = answeringTheAlert([&] { m_actions->openNextPuzzleForSourceWithUniqueIdentifier(u"removed-long-ago"_s); });
    EXPECT_TRUE(seen.headline.isEmpty());
    EXPECT_TRUE(openFiles().isEmpty());
    EXPECT_FALSE(m_actions->downloadPanel()->isVisible());
    EXPECT_EQ(m_actions->sourceBeingDownloaded(), nullptr);
}

} // namespace
