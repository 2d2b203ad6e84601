// The Sources menu and what it opens, photographed in the running application on a real display
// (scripts/screenshots runs it under Xvfb): Vantrel starts as the program does, with a few sources of the
// user's own and a puzzle from the command line; then the Sources menu open over the puzzle window (and its
// group's submenu), the download panel with the "unavailable" alert a pick shows in this build, a suspended
// source's explanation, and the source sign-in prompt, in the light and the dark appearance. Takes
// "--output <folder>" and "--puzzle <file.puz>" (by default an outside fixture when the fixtures are beside
// the project).

#include <Vantrel/App/AppDelegate.h>
#include <Vantrel/App/PuzzleDocumentController.h>
#include <Vantrel/App/PuzzleOpeningActions.h>
#include <Vantrel/App/PuzzleSourceAuthenticationPrompt.h>
#include <Vantrel/App/VantrelApp.h>
#include <Vantrel/App/VantrelMainMenu.h>

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <KTUIKit/Application/KTMainMenu.h>
#include <KTUIKit/Web/KTWebWindowController.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Windows/ModalSession.h>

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

QVariantMap source(const QString &name, const QString &identifier, qint64 days = 127)
{
    return {{kPuzzleSourceNameKey, name}, {kPuzzleSourceUniqueIdentifer, identifier},
        {kPuzzleSourceURLKey, QString(u"https://example.com/"_s + identifier + u"/%Y%m%d.puz"_s)}, {kPuzzleSourceAvailableDaysKey, days}};
}

/** The sources a user set up: two plain ones, a group of two and one that is taking a break. */
QVariantList userSources()
{
    QVariantMap indie = source(u"Indie Puzzles"_s, u"indie"_s);
    indie.insert(kPuzzleSourceChildIdentifiersKey, QStringList {u"mini"_s, u"themeless"_s});
    QVariantMap paused = source(u"Sunday Stumper"_s, u"stumper"_s, 0x40);
    paused.insert(kPuzzleSuspensionExplanationKey,
        u"<h3>The Sunday Stumper is taking a break</h3><p>Its editor is away until spring. Puzzles already in your library "
        "stay where they are, and new ones will arrive here once it is back.</p>"_s);
    return {source(u"Daily Grid"_s, u"daily"_s), source(u"Weekend Cryptic"_s, u"cryptic"_s, 0x41), indie, source(u"Monday Mini"_s, u"mini"_s, 0x20),
        source(u"Thursday Themeless"_s, u"themeless"_s, 0x04), paused};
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
    if (!puzzle.exists() || !puzzle.copy(copy)) {
        std::printf("no puzzle at %s: nothing to photograph\n", qPrintable(puzzlePath));
        return 0;
    }

    platform::UserDefaults::standard().setValue(u"PuzzleSources"_s, userSources());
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

        // A pick: the download panel, and this build's alert in front of it.
        QAction *daily = itemTitled(sources, u"Daily Grid"_s);
        QTimer::singleShot(900, &app, [&, suffix] {
            QWidget *alert = platform::modalWindow();
            if (!alert) {
                std::printf("FAILED: no alert\n");
                ok = false;
                return;
            }
            QWidget *panel = app.puzzleOpeningActions()->downloadPanel();
            // Both on screen and drawn before they are photographed.
            if (!QTest::qWaitForWindowExposed(alert) || !QTest::qWaitForWindowExposed(panel))
                std::printf("the alert or the download panel did not show; photographing the screen as it is\n");
            settle(500);
            ok &= vantrel::test::saveScreenArea(screen, alert->frameGeometry().adjusted(-10, -10, 10, 10), folder, u"download-unavailable"_s + suffix);
            // As a person sees it: the puzzle window, the download panel and the alert in front.
            const QRect all = window->frameGeometry().united(panel->frameGeometry()).united(alert->frameGeometry());
            ok &= vantrel::test::saveScreenArea(screen, all.adjusted(-10, -10, 10, 10), folder, u"download-unavailable-screen"_s + suffix);
            QTest::keyClick(alert, Qt::Key_Return);
        });
        if (daily)
            daily->trigger();
        settle();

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
