// Prints, for each path given, the MIME type the desktop's shared MIME database gives the file (by name and
// contents), one "<type>" line per path. Run by the desktop integration tests in a fresh process, so that the
// database is read from the XDG folders of its environment.

#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QMimeDatabase database;
    for (int index = 1; index < argc; ++index) {
        const QString name = database.mimeTypeForFile(QString::fromLocal8Bit(argv[index])).name();
        std::printf("%s\n", name.toUtf8().constData());
    }
    return 0;
}
