// Photographs the whole X screen from outside a running program: "--after <ms> [--every <ms> --count <n>] --output
// <file.png>" (with a count above one, "-<n>" goes before ".png"). Used to catch the real vantrel program part-way
// through its start-up, where no window of its own can take the picture.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int after = 1000;
    int every = 500;
    int count = 1;
    QString output = QStringLiteral("screen.png");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--after") == 0)
            after = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--every") == 0)
            every = std::max(50, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--count") == 0)
            count = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--output") == 0)
            output = QString::fromLocal8Bit(argv[i + 1]);
    }
    int status = 0;
    int taken = 0;
    QTimer timer;
    const auto grab = [&] {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
        QString path = output;
        if (count > 1)
            path.insert(path.endsWith(QStringLiteral(".png")) ? path.size() - 4 : path.size(), u'-' + QString::number(taken + 1));
        const bool saved = !shot.isNull() && shot.save(path);
        status |= saved ? 0 : 1;
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
        if (++taken == count)
            QCoreApplication::quit();
    };
    QObject::connect(&timer, &QTimer::timeout, &app, grab);
    QTimer::singleShot(after, &app, [&] {
        grab();
        if (taken < count)
            timer.start(every);
    });
    app.exec();
    return status;
}
