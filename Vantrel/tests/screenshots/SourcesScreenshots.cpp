// The Sources menu and what it opens, photographed in the running application on a real display
// (scripts/screenshots runs it under Xvfb): Vantrel starts as the program does, with factory sources of the
// loopback server, a few sources of the user's own and a puzzle from the command line;
// then the Sources menu open over the puzzle window (and its group's submenu), the settings' sources tab, the
// download panel while a puzzle's body arrives slowly, a suspended source's explanation, and the source sign-in
// prompt, in the light and the dark appearance. Takes "--output <folder>" and "--puzzle <file.puz>" (by default an
// outside fixture when the fixtures are beside the project).

#include <Vantrel/App/AppDelegate.h>
#include <Vantrel/App/PuzzleDocumentController.h>
#include <Vantrel/App/PuzzleOpeningActions.h>
#include <Vantrel/App/PuzzleSourceAuthenticationPrompt.h>
#include <Vantrel/App/VantrelApp.h>
#include <Vantrel/App/VantrelMainMenu.h>

#include <Vantrel/Preferences/PreferenceWindowController.h>

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <KTUIKit/Application/KTMainMenu.h>
#include <KTUIKit/Web/KTWebWindowController.h>

#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/PropertyList.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Windows/ModalSession.h>

#include <LoopbackHTTPServer.h>
#include <tests/support/ScreenshotSupport.h>
#include <tests/support/UserFolders.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

QVariantMap source(const QUrl &server, const QString &name, const QString &identifier, qint64 days = 127)
{
    return {{kPuzzleSourceNameKey, name}, {kPuzzleSourceUniqueIdentifer, identifier},
        {kPuzzleSourceURLKey, QString(server.toString() + identifier + u"/%Y%m%d.puz"_s)}, {kPuzzleSourceAvailableDaysKey, days}};
}

/** The sources a user set up: two plain ones, a group of two and one that is taking a break. */
QVariantList userSources(const QUrl &server)
{
    QVariantMap indie = source(server, u"Indie Puzzles"_s, u"indie"_s);
    indie.insert(kPuzzleSourceChildIdentifiersKey, QStringList {u"mini"_s, u"themeless"_s});
    QVariantMap paused = source(server, u"Sunday Stumper"_s, u"stumper"_s, 0x40);
    paused.insert(kPuzzleSuspensionExplanationKey,
        u"<h3>The Sunday Stumper is taking a break</h3><p>Its editor is away until spring. Puzzles already in your library "
        "stay where they are, and new ones will arrive here once it is back.</p>"_s);
    return {source(server, u"Weekend Cryptic"_s, u"cryptic"_s, 0x41), indie, source(server, u"Monday Mini"_s, u"mini"_s, 0x20),
        source(server, u"Thursday Themeless"_s, u"themeless"_s, 0x04), paused};
}

/** The factory list: three daily sources of the loopback server, their icons named (the generic one stands in). */
QByteArray factoryList(const QUrl &server)
{
    QVariantList sources;
    for (const auto &[name, identifier] :
        {std::pair {u"Daily Grid"_s, u"daily"_s}, std::pair {u"Morning Crossword"_s, u"morning"_s}, std::pair {u"Lunchtime Puzzle"_s, u"lunch"_s}}) {
        QVariantMap dictionary = source(server, name, identifier);
        dictionary.insert(kPuzzleSourceFaviconNameKey, QString(identifier + u"-favicon"_s));
        sources << dictionary;
    }
    return platform::PropertyList::toData(QVariantMap {{u"DefaultSourcesVersion"_s, 1}, {u"PuzzleSources"_s, sources}}, platform::PropertyList::Format::XML)
        .value_or(QByteArray());
}

/** Lets the screen catch up: painting, the web pages' loads. */
void settle(int milliseconds = 300)
{
    QTest::qWait(milliseconds);
}

QAction *itemTitled(QMenu *menu, const QString &title)
{
    for (QAction *item : menu->actions())
        if (item->text() == title)
            return item;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    vantrel::test::isolateUserFolders(home);
    vantrel::test::prepareWebEngine();

    const int terminal = ::dup(STDERR_FILENO);
    VantrelApp app(argc, argv);
    // The application sends standard error to its console log; this program reports on the terminal.
    if (terminal >= 0) {
        ::dup2(terminal, STDERR_FILENO);
        ::close(terminal);
    }
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    QString puzzlePath = QStringLiteral(VANTREL_FIXTURES_DIR) + u"/puz/kotwords__test.puz"_s;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--puzzle") == 0)
            puzzlePath = QString::fromLocal8Bit(argv[i + 1]);
    QFile puzzle(puzzlePath);
    const QString copy = home.filePath(u"Today.puz"_s);
    if (!puzzle.exists() || !puzzle.copy(copy) || !puzzle.open(QIODevice::ReadOnly)) {
        std::printf("no puzzle at %s: nothing to photograph\n", qPrintable(puzzlePath));
        return 0;
    }
    const QByteArray puzzleBytes = puzzle.readAll();

    // Every source is on this computer's loopback server: nothing leaves the machine.
    vantrel::test::LoopbackHTTPServer server;
    PuzzleAggregator::setShippedDefaultPuzzleSourcesData(factoryList(server.url()));
    platform::UserDefaults::standard().setValue(u"PuzzleSources"_s, userSources(server.url()));
    AppDelegate delegate;
    app.launch(LaunchRequest::fromArguments({copy}, home.path()));
    const auto documents = app.documentController()->documents();
    auto *document = documents.isEmpty() ? nullptr : qobject_cast<PuzzleDocument *>(documents.first());
    if (!document) {
        std::printf("FAILED: the puzzle did not open\n");
        return 1;
    }
    QWidget *window = document->mainWindowController()->window();
    window->move(30, 30);
    if (!QTest::qWaitForWindowExposed(window)) {
        std::printf("FAILED: the puzzle window did not show\n");
        return 1;
    }
    settle(2500); // the current clue's page loads
    auto *bar = window->findChild<KTMainMenuBar *>();
    QMenu *sources = vantrelSourcesMenu();
    QAction *sourcesTitle = sources ? sources->menuAction() : nullptr;
    if (!bar || !sourcesTitle) {
        std::printf("FAILED: no Sources menu in the window's menu bar\n");
        return 1;
    }
    const QString scale = QString::number(app.devicePixelRatio());
    QScreen *screen = window->screen();
    bool ok = true;

    const std::pair<std::optional<platform::Appearance>, const char *> appearances[] = {
        {platform::Appearance(platform::Appearance::Name::Light), "light"},
        {platform::Appearance(platform::Appearance::Name::Dark), "dark"},
    };
    for (const auto &[appearance, name] : appearances) {
        platform::Appearance::setApplicationAppearance(appearance);
        const QString suffix = u"-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale);
        window->activateWindow();
        settle(600);

        // The menu open from the window's menu bar, then with the group's submenu.
        bar->setActiveAction(sourcesTitle);
        if (!QTest::qWaitForWindowExposed(sources))
            std::printf("the Sources menu did not open; photographing the window as it is\n");
        settle(500);
        const QRect menuArea = window->frameGeometry().united(sources->geometry()).adjusted(0, 0, 40, 40);
        ok &= vantrel::test::saveScreenArea(screen, menuArea, folder, u"sources-menu"_s + suffix);
        if (QAction *group = itemTitled(sources, u"Indie Puzzles"_s)) {
            sources->setActiveAction(group);
            QTest::mouseMove(sources, sources->actionGeometry(group).center());
            settle(800);
            if (QMenu *submenu = group->menu(); submenu && submenu->isVisible())
                ok &= vantrel::test::saveScreenArea(
                    screen, menuArea.united(submenu->geometry()).adjusted(0, 0, 40, 40), folder, u"sources-menu-group"_s + suffix);
            else
                std::printf("note: the group's submenu did not open\n");
        }
        sources->hide();
        bar->setActiveAction(nullptr);
        settle();

        // The settings' sources tab: the factory sources with their icons among the user's.
        auto &preferences = PreferenceWindowController::sharedInstance();
        preferences.window()->move(60, 60);
        preferences.showWindow();
        if (QTest::qWaitForWindowExposed(preferences.window())) {
            // Once shown: the first showing brings back the tab the settings had last.
            preferences.selectSourcesTab();
            settle(500);
            ok &= vantrel::test::saveWindowShot(preferences.window(), folder, u"preferences-sources"_s + suffix);
        } else {
            std::printf("FAILED: the settings window did not show\n");
            ok = false;
        }
        preferences.window()->hide();
        settle();

        // A pick whose puzzle arrives slowly: the download panel part-way, then the puzzle's window. A source of
        // each appearance's own, since the first pick files its newest puzzle.
        const QString picked = QByteArrayView(name) == "light" ? u"Daily Grid"_s : u"Morning Crossword"_s;
        const auto pickedSource = app.puzzleAggregator()->puzzleSource(QByteArrayView(name) == "light" ? u"daily"_s : u"morning"_s);
        platform::DateFormatter day;
        day.setDateFormat(u"yyyyMMdd"_s);
        day.setTimeZone(pickedSource->publicationTimeZone());
        vantrel::test::ScriptedResponse slow = vantrel::test::ScriptedResponse::text(200, puzzleBytes, "application/x-crossword");
        slow.holdBody = true;
        server.setResponse("GET",
            "/" + pickedSource->uniqueIdentifier().toLatin1() + "/" + day.stringFromDate(pickedSource->dateForPuzzle(0)->date()).toLatin1() + ".puz", slow);
        if (QAction *item = itemTitled(sources, picked)) {
            item->trigger();
            QWidget *panel = app.puzzleOpeningActions()->downloadPanel();
            if (QTest::qWaitFor([&] { return server.heldCount() == 1; }, 20000) && QTest::qWaitForWindowExposed(panel)) {
                server.sendHeldBody(puzzleBytes.size() * 2 / 5);
                settle(800);
                ok &= vantrel::test::saveWindowShot(panel, folder, u"download-panel"_s + suffix);
                // As a person sees it: the panel over the puzzle window.
                ok &= vantrel::test::saveScreenArea(
                    screen, window->frameGeometry().united(panel->frameGeometry()).adjusted(-10, -10, 10, 10), folder, u"download-panel-screen"_s + suffix);
                server.sendHeldBody(puzzleBytes.size());
            } else {
                std::printf("FAILED: the download did not start or its panel did not show\n");
                ok = false;
            }
            if (!QTest::qWaitFor([&] { return !app.puzzleOpeningActions()->sourceBeingDownloaded(); }, 20000))
                std::printf("the download did not end\n");
            settle();
            // The downloaded puzzle's window goes again; the first one stays for the next photographs.
            for (auto *other : app.documentController()->documents())
                if (other != document)
                    other->close();
            settle();
        }

        // The source that is taking a break explains itself in a web window.
        if (QAction *paused = itemTitled(sources, u"Sunday Stumper"_s)) {
            paused->trigger();
            KTWebWindowController *explanation = app.puzzleOpeningActions()->suspensionWindowController();
            // Sized once on screen: the loading indicator goes then.
            if (explanation && !QTest::qWaitFor([&] { return explanation->loadingProgressContainerView()->isHidden(); }, 120'000))
                std::printf("the explanation did not finish loading; photographing it as it is\n");
            settle();
            if (explanation) {
                ok &= vantrel::test::saveWindowShot(explanation->window(), folder, u"suspended-source"_s + suffix);
                explanation->window()->close();
            }
            settle();
        }

        // The sign-in prompt of a subscription source, with the subscription button.
        const auto prompt = PuzzleSourceAuthenticationPrompt::make(u"Sign In to Daily Grid"_s,
            u"Daily Grid puzzles are for subscribers. Enter the e-mail address and password of your subscription."_s, u"E-mail:"_s, u"solver@example.com"_s,
            u"Password:"_s);
        prompt->setSubscriptionInfoURL(QUrl(u"https://example.com/subscribe"_s));
        QTimer::singleShot(700, &app, [&, suffix] {
            if (!QTest::qWaitForWindowExposed(prompt->promptPanel()))
                std::printf("the prompt did not show; photographing it as it is\n");
            QTest::keyClicks(QApplication::focusWidget(), u"hunter2"_s);
            settle(500);
            ok &= vantrel::test::saveWindowShot(prompt->promptPanel(), folder, u"sign-in-prompt"_s + suffix);
            prompt->dismiss(0);
        });
        prompt->presentModally();
        settle();
    }

    platform::Appearance::setApplicationAppearance(std::nullopt);
    document->close();
    settle();
    return ok ? 0 : 1;
}
