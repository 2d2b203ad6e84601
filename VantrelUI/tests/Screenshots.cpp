// Shows the puzzle window's views on a real display and saves what they look like, for a person to judge: the
// timer view, running and paused, in the light and the dark appearance. Run under Xvfb by scripts/screenshots;
// "--output <folder>" names the folder the PNGs go to.

#include <VantrelUI/Timer/PuzzleTimer.h>
#include <VantrelUI/Timer/TimerViewController.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

bool showAndWait(QWidget *window)
{
    window->move(40, 40);
    window->show();
    const bool exposed = QTest::qWaitForWindowExposed(window);
    QTest::qWait(150);
    return exposed;
}

bool save(QWidget *window, const QString &folder, const QString &name)
{
    const QRect frame = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString path = QDir(folder).filePath(name);
    const bool ok = !shot.isNull() && shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString folder = QDir::currentPath();
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--output") == 0)
            folder = QString::fromLocal8Bit(argv[i + 1]);
    QDir().mkpath(folder);
    const QString scale = QString::number(app.devicePixelRatio());
    bool ok = true;

    const std::pair<std::optional<Appearance>, const char *> appearances[] = {
        {std::nullopt, "light"},
        {Appearance(Appearance::Name::Dark), "dark"},
    };
    for (const auto &[appearance, name] : appearances) {
        Appearance::setApplicationAppearance(appearance);
        for (const bool running : {false, true}) {
            PuzzleTimer timer(nullptr, running ? 4000 : 425);
            TimerViewController controller(timer);
            QWidget window;
            window.setWindowTitle(u"Timer"_s);
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(controller.view());
            if (running)
                controller.startTimer();
            ok &= showAndWait(&window);
            ok &= save(&window, folder, u"timer-%1-%2@%3x.png"_s.arg(QString::fromLatin1(name), QString::fromLatin1(running ? "running" : "paused"), scale));
            timer.pause();
        }
    }
    Appearance::setApplicationAppearance(std::nullopt);
    return ok ? 0 : 1;
}
