// The source aggregator photographed on a real display (scripts/screenshots runs it under Xvfb): the sources'
// icons in a list, and the alerts that end downloads from the loopback server (a failure of each kind, a day without
// a puzzle, an older puzzle taken in place of the newest, no older puzzles left), the sign-in prompt and a reset
// link's alerts, in the light and the dark appearance.

#include <VantrelUI/Document/ImportedPuzzlesSource.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>
#include <VantrelUI/Sources/PuzzleSourceCredentialReset.h>

#include <VantrelFoundation/Sources/PuzzleSourceCredentials.h>
#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <KTFoundation/Security/KTKeychain.h>

#include <KTUIKit/Alerts/KTAlertPanel.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Security/SecretStore.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Windows/ModalSession.h>

#include <LoopbackHTTPServer.h>
#include <tests/support/NewYorkNoon.h>
#include <tests/support/UserFolders.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

bool save(const QRect &area, QScreen *screen, const QString &folder, const QString &name)
{
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(folder).filePath(name);
    const bool ok = !shot.isNull() && shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

/**
 * Runs `request` and photographs the alerts or prompts it shows, one after the other, under `names` once each
 * has painted, answering each with `answer`. Answers whether all of them showed and were saved.
 */
bool photographAlerts(const std::function<void()> &request, const QString &folder, const QStringList &names, Qt::Key answer = Qt::Key_Return)
{
    qsizetype saved = 0;
    QPointer<QWidget> current;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Alerts run application-modally; the sign-in prompt is a sheet on the window.
        QWidget *alert = platform::modalWindow();
        if (!alert)
            alert = QApplication::activeModalWidget();
        if (!alert || !alert->isVisible() || alert == current)
            return;
        current = alert;
        QTimer::singleShot(300, alert, [&, alert] {
            if (saved < names.size() && save(alert->frameGeometry(), alert->screen(), folder, names.at(saved)))
                ++saved;
            QTest::keyClick(alert, answer);
        });
    });
    poll.start();
    request();
    const bool shown = QTest::qWaitFor([&] { return saved == names.size(); }, 20000);
    platform::MainQueue::drain();
    return shown;
}

bool photographAlert(const std::function<void()> &request, const QString &folder, const QString &name, Qt::Key answer = Qt::Key_Return)
{
    return photographAlerts(request, folder, {name}, answer);
}

} // namespace

int main(int argc, char **argv)
{
    // The sign-in names and the reset links touch the user defaults: those of a home of this run, not the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    vantrel::test::isolateUserFolders(home);
    QApplication app(argc, argv);
    QString folder = QDir::currentPath();
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--output") == 0)
            folder = QString::fromLocal8Bit(argv[i + 1]);
    }
    QDir().mkpath(folder);
    const QString scale = QString::number(app.devicePixelRatio());
    bool ok = true;
    vantrel::test::LoopbackHTTPServer server;
    // A day without a puzzle; every other path answers 404.
    server.setResponse("GET", "/daily/20240305.puz", vantrel::test::ScriptedResponse::text(204));
    QFile samplePuzzle(QStringLiteral(VANTREL_SAMPLE_PUZZLE));
    if (!samplePuzzle.open(QIODevice::ReadOnly)) {
        std::printf("FAILED: no sample puzzle at %s\n", VANTREL_SAMPLE_PUZZLE);
        return 1;
    }
    const QByteArray puzzleBytes = samplePuzzle.readAll();
    // No sign-in is ever kept: the keyring is a memory of this run.
    platform::SecretStore::setShared(std::make_shared<platform::MemorySecretStore>());
    const auto source = [](const QString &name, const QString &identifier, const QString &urlTemplate) {
        return QVariantMap {{kPuzzleSourceNameKey, name}, {kPuzzleSourceUniqueIdentifer, identifier}, {kPuzzleSourceURLKey, urlTemplate},
            {kPuzzleSourceAvailableDaysKey, qint64(127)}};
    };
    const QVariantList configuration {
        source(u"Daily Crossword"_s, u"daily"_s, u"http://127.0.0.1:%1/daily/%Y%m%d.puz"_s.arg(server.port())),
        // Port 1 of this computer refuses every connection.
        source(u"Unreachable Crossword"_s, u"unreachable"_s, u"http://127.0.0.1:1/%Y%m%d.puz"_s),
        // Its two newest days are not on the server; the day before them is.
        source(u"Evening Crossword"_s, u"evening"_s, u"http://127.0.0.1:%1/evening/%Y%m%d.puz"_s.arg(server.port())),
        // Its newest puzzle is in the library and the four days before it are known to be missing.
        source(u"Archive Crossword"_s, u"archive"_s, u"http://127.0.0.1:%1/archive/%Y%m%d.puz"_s.arg(server.port())),
        // A subscription whose server refuses every request until the subscriber signs in.
        source(u"AV Club Classic"_s, PuzzleSource::kAVClubClassicUniqueID, u"http://127.0.0.1:%1/avc/%Y%m%d.puz?u=%user%&p=%pass%"_s.arg(server.port())),
        importedPuzzlesSourceDictionary(),
    };
    {
        for (const auto &[appearance, name] : {std::pair<std::optional<platform::Appearance>, const char *> {std::nullopt, "light"},
                 {platform::Appearance(platform::Appearance::Name::Dark), "dark"}}) {
            platform::Appearance::setApplicationAppearance(appearance);
            // A library of each appearance's own, so that both find the same days filed and missing.
            QTemporaryDir library;
            const auto aggregator = PuzzleAggregator::make(configuration, QUrl::fromLocalFile(library.filePath(u"Puzzles"_s)));
            aggregator->puzzleArchive()->activateDatabase();
            const auto daily = aggregator->puzzleSource(u"daily"_s);
            QWidget window;
            window.setWindowTitle(u"Sources"_s);
            auto *layout = new QVBoxLayout(&window);
            auto *list = new QListWidget;
            list->setIconSize(QSize(16, 16));
            for (const auto &member : aggregator->puzzleSources())
                list->addItem(new QListWidgetItem(member->image(), member->displayName()));
            layout->addWidget(list);
            window.resize(420, 300);
            window.move(40, 40);
            window.show();
            ok &= QTest::qWaitForWindowExposed(&window);
            QTest::qWait(100);
            ok &= save(window.frameGeometry(), window.screen(), folder, u"sources-%1-%2x.png"_s.arg(QLatin1String(name), scale));

            aggregator->setPresentationContext(KTPresentationContext(&window));
            const auto shot = [&](const char *kind) { return u"%1-%2-%3x.png"_s.arg(QLatin1String(kind), QLatin1String(name), scale); };
            ok &= photographAlert(
                [&] { aggregator->downloadPuzzle(aggregator->puzzleSource(u"unreachable"_s), std::nullopt); }, folder, shot("download-failed-connection"));
            ok &= photographAlert([&] { aggregator->downloadPuzzle(daily, std::nullopt); }, folder, shot("download-failed"));
            ok &= photographAlert([&] { aggregator->downloadPuzzle(daily, vantrel::test::newYorkNoon(5)); }, folder, shot("no-puzzle-available"));
            platform::DateFormatter day;
            day.setDateFormat(u"yyyyMMdd"_s);
            const auto evening = aggregator->puzzleSource(u"evening"_s);
            day.setTimeZone(evening->publicationTimeZone());
            server.setResponse("GET", "/evening/" + day.stringFromDate(evening->dateForPuzzle(2)->date()).toLatin1() + ".puz",
                vantrel::test::ScriptedResponse::text(200, puzzleBytes, "application/x-crossword"));
            ok &= photographAlert([&] { aggregator->downloadPuzzle(evening, std::nullopt); }, folder, shot("newest-unavailable"));
            const auto archive = aggregator->puzzleSource(u"archive"_s);
            ok &= aggregator->puzzleArchive()->savePuzzle(puzzleBytes, archive, archive->dateForPuzzle(0)->date()).has_value();
            for (qint64 index = 1; index <= 4; ++index)
                aggregator->puzzleArchive()->recordMissingPuzzle(archive, *archive->dateForPuzzle(index), 404);
            ok &= photographAlert([&] { aggregator->downloadPuzzle(archive, std::nullopt); }, folder, shot("no-older-puzzles"));
            const auto avClub = aggregator->puzzleSource(PuzzleSource::kAVClubClassicUniqueID);
            day.setTimeZone(avClub->publicationTimeZone());
            server.setResponse(
                "*", "/avc/" + day.stringFromDate(avClub->dateForPuzzle(0)->date()).toLatin1() + ".puz", vantrel::test::ScriptedResponse::text(401, "Sign in"));
            ok &= photographAlert([&] { aggregator->downloadPuzzle(avClub, std::nullopt); }, folder, shot("sign-in-prompt"), Qt::Key_Escape);

            // A reset link for a saved sign-in: the confirmation, then (Return presses Delete) what it did.
            const PuzzleSourceCredentials &credentials = PuzzleSourceCredentials::avClub();
            KTKeychain::setSecureString(u"secret"_s, credentials.keychainItemName, u"solver@example.com"_s);
            platform::UserDefaults::standard().setValue(*credentials.usernameDefaultsKey, u"solver@example.com"_s);
            const QUrl reset(u"vantrel://reset-auth?source=AV%20Club"_s);
            ok &= photographAlerts([&] { ok &= PuzzleSourceCredentialReset::handleURL(reset, *aggregator, std::nullopt); }, folder,
                {shot("reset-confirmation"), shot("reset-deleted")});
            ok &= photographAlert([&] { PuzzleSourceCredentialReset::handleURL(reset, *aggregator, std::nullopt); }, folder, shot("reset-nothing-saved"));
            platform::WorkerPool::shared().waitForAll();
            platform::MainQueue::drain();
        }
    }
    return ok ? 0 : 1;
}
