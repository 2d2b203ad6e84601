// Photographs, on a real display (scripts/screenshots runs it under Xvfb), a current-clue label with an HTML
// clue in a small test window in the light and dark palettes, and a web window showing an HTML string. A web
// view draws in a process of its own, so the Xvfb screen is captured rather than the widgets.

#include <KTUIKit/Web/KTWebContentLabel.h>
#include <KTUIKit/Web/KTWebWindowController.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/Web/WebEngineProcess.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

QString outputFolder(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--output")
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return QDir::currentPath();
}

QString scaleSuffix()
{
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    return scale.isEmpty() ? u"@1x"_s : u"@"_s + QString::fromLatin1(scale) + u'x';
}

bool saveScreen(QWidget *window, const QString &path)
{
    QTest::qWait(1500); // let the page's process draw its frames
    QScreen *screen = window->screen();
    const QRect frame = window->frameGeometry();
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

bool labelShot(const QString &folder, platform::Appearance::Name appearance, const QString &name)
{
    QWidget window;
    platform::Appearance::setAppearance(&window, platform::Appearance::named(appearance));
    window.setWindowTitle(u"Current clue"_s);
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    auto *heading = new QLabel(u"14 Across"_s, &window);
    layout->addWidget(heading);
    auto *label = new KTWebContentLabel(QRect(0, 0, 520, 40), &window);
    label->setMinimumSize(520, 40);
    layout->addWidget(label);
    window.move(40, 40);
    window.show();
    QSignalSpy updated(label, &KTWebContentLabel::contentUpdated);
    label->setHtmlString(
        u"<span class='clueText' style='font-family: sans-serif'>Bird’s “nest” in <i>Swan Lake</i>, say — "
        "<img alt='a star' src='data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%2224%22 height=%2224%22%3E%3Cpath d=%22M12 2l3 7h7l-6 4 2 7-6-4-6 4 2-7-6-4h7z%22 fill=%22%23000%22/%3E%3C/svg%3E'> (5)</span>"_s);
    if (!QTest::qWaitFor([&] { return !updated.isEmpty(); }, 120'000))
        std::printf("the label did not update; photographing it as it is\n");
    return saveScreen(&window, folder + u'/' + name + scaleSuffix() + u".png"_s);
}

bool windowShot(const QString &folder)
{
    KTWebWindowController controller(
        KTWebContent::htmlContent(u"<!DOCTYPE html><html><head><title>What’s new in Vantrel</title></head><body style='font-family: sans-serif'>"
                                  "<h2>What’s new</h2><p>Puzzles from your sources now arrive each morning.</p>"
                                  "<ul><li>Faster opening of large libraries</li><li>Clues with pictures follow the dark appearance</li></ul>"
                                  "<p><a href='https://example.org/notes'>Release notes</a></p></body></html>"_s),
        std::nullopt, std::nullopt);
    controller.window()->move(60, 60);
    controller.showWindow();
    QSignalSpy loaded(&controller, &KTWebWindowController::firstLoadFinished);
    if (controller.isWaitingForFirstLoad())
        if (!QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 120'000))
            std::printf("the web window did not finish loading; photographing it as it is\n");
    return saveScreen(controller.window(), folder + u"/web-window"_s + scaleSuffix() + u".png"_s);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    platform::WebEngineProcess::prepareBeforeApplication();
    QApplication app(argc, argv);
    const QString folder = outputFolder(argc, argv);
    QDir().mkpath(folder);
    bool ok = labelShot(folder, platform::Appearance::Name::Light, u"clue-label-light"_s);
    ok = labelShot(folder, platform::Appearance::Name::Dark, u"clue-label-dark"_s) && ok;
    ok = windowShot(folder) && ok;
    return ok ? 0 : 1;
}
