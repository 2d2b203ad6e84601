// Photographs, on a real display (run under Xvfb), the news window showing a sample item in the light and the dark
// appearance. The page draws in a process of its own, so the screen is captured rather than the widget.

#include <KTUIKit/News/KTFeedNewsPresenter.h>
#include <KTUIKit/Web/KTNewsWindowController.h>
#include <KTUIKit/Web/KTWebWindowFactories.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/Web/WebEngineProcess.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

// Takes the argument after the first "--output". The loop stops one short of the end, so an
// "--output" given last has no value to read and the current folder is used.
QString outputFolder(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--output")
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return QDir::currentPath();
}

// Returns whether the picture was saved. A page that does not finish loading within two minutes
// only prints a note and is photographed anyway, so true does not prove that the page was
// complete.
bool newsShot(const QString &folder, platform::Appearance::Name appearance, const QString &name)
{
    // Set before the window is made, so that the controller and its page are built with this
    // appearance already in force.
    platform::Appearance::setApplicationAppearance(platform::Appearance::named(appearance));
    const QString description = u"<h2>Vantrel 2.1: puzzles every morning</h2>"
                                "<p>Your puzzle sources now download overnight, so today’s crossword is waiting when you open Vantrel.</p>"
                                "<ul><li>Faster opening of large libraries</li><li>Clues with pictures follow the dark appearance</li></ul>"
                                "<p><a href='https://news.vantrel.example/2.1'>Read the release notes</a></p>"_s;
    std::unique_ptr<KTShellWindowController> made
        = KTWebWindowFactories::current().news(KTWebContent::htmlContent(KTFeedNewsPresenter::newsPageHTML(description)));
    auto *controller = dynamic_cast<KTNewsWindowController *>(made.get());
    if (!controller)
        return false;
    controller->window()->move(60, 60);
    controller->showWindow();
    if (!QTest::qWaitFor([&] { return controller->loadingProgressContainerView()->isHidden(); }, 120'000))
        std::printf("the news window did not finish loading; photographing it as it is\n");
    // A hidden loading indicator does not mean the pixels are on the screen yet; the page's
    // process gets this extra time to draw.
    QTest::qWait(2500);
    // The frame is in screen coordinates and takes in the title bar and borders. Window 0 makes
    // grabWindow copy from the screen itself.
    const QRect frame = controller->window()->frameGeometry();
    const QPixmap shot = controller->window()->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    // Unset gives "news-window-light-scale1.png", a factor of 2 gives
    // "news-window-light-scale2.png", so runs at different scales keep separate files.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", u"1"_s);
    const QString path = folder + u'/' + name + u"-scale"_s + scale + u".png"_s;
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    platform::Appearance::setApplicationAppearance(std::nullopt);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be in the environment before the web engine starts; flags the caller has set are
    // kept.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    platform::WebEngineProcess::prepareBeforeApplication();
    QApplication app(argc, argv);
    KTInstallWebWindowFactories();
    const QString folder = outputFolder(argc, argv);
    QDir().mkpath(folder);
    bool ok = newsShot(folder, platform::Appearance::Name::Light, u"news-window-light"_s);
    // The call stands before "&& ok" so that the dark picture is taken even when the light one
    // failed.
    ok = newsShot(folder, platform::Appearance::Name::Dark, u"news-window-dark"_s) && ok;
    return ok ? 0 : 1;
}
