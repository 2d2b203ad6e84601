// Thumbnails of the puzzle preview for a person to look at (scripts/screenshots): a 15 × 15 and a 21 × 21 puzzle at
// 256 pixels and a part-solved one at 512, each drawn with the application in the light and in the dark appearance,
// and laid on a dark backdrop as a file manager's dark view shows them. Writes PNGs into "--output <folder>".

#include <Preview/PreviewImage.h>
#include <Preview/PreviewViewController.h>

#include <Gridscape/Preferences/StoredColorDefaults.h>

#include <Platform/UI/Appearance/Appearance.h>

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{
// One row of the table in main: the name goes into the output file names, so two rows sharing one
// would overwrite each other, and the fixture is a path below the fixtures folder.
struct Shot
{
    const char *name;
    const char *fixture;
    int size;
};
} // namespace

int main(int argc, char **argv)
{
    // Has to exist before the arguments are read, since Qt serves them from the application
    // object.
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype option = arguments.indexOf(u"--output"_s);
    // A missing option gives index -1, and one that comes last has no value after it; both fall
    // back to the current folder.
    const QString output = option >= 0 && option + 1 < arguments.size() ? arguments.at(option + 1) : QDir::currentPath();
    QDir().mkpath(output);
    const auto fixtures = vantrel::test::fixturesDir();
    if (!fixtures) {
        std::fprintf(stderr, "outside puzzle fixtures not found\n");
        return 1;
    }
    installGridscapeServices();
    // Only labels the files here, as in "grid15-light-scale1.png", so runs at different scales can
    // share a folder.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", u"1"_s);
    const Shot shots[] = {{"grid15", "puz/xdtools__alpha-bits.puz", 256}, {"grid21", "puz/crossyourheart__Mar2920.puz", 256},
        {"part-solved", "puz/xpuz__NYT_Jan0710-partially-filled-wrong-rebus.puz", 512}};
    int status = 0;
    for (const platform::Appearance::Name appearance : {platform::Appearance::Name::Light, platform::Appearance::Name::Dark}) {
        // Set before this pass makes its controllers, so their views are built and drawn under it.
        platform::Appearance::setApplicationAppearance(platform::Appearance::named(appearance));
        const QString appearanceName = appearance == platform::Appearance::Name::Light ? u"light"_s : u"dark"_s;
        for (const Shot &shot : shots) {
            PreviewViewController controller;
            bool answered = false;
            bool shown = false;
            controller.preparePreviewOfFileAtURL(
                QUrl::fromLocalFile(QString::fromStdString((*fixtures / shot.fixture).string())), [&](const std::optional<platform::Error> &error) {
                    answered = true;
                    shown = !error;
                });
            // The callback writes to locals of this iteration by reference, so the loop must not
            // move on before it has run. An answer given during the call itself skips the wait.
            while (!answered)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!shown) {
                std::fprintf(stderr, "%s: no preview\n", shot.name);
                // One failed puzzle makes the exit status 1, but the remaining shots are still
                // drawn.
                status = 1;
                continue;
            }
            const QImage thumbnail = renderPreviewImage(controller.view(), shot.size);
            const QString stem = u"%1/%2-%3-scale%4"_s.arg(output, QString::fromUtf8(shot.name), appearanceName, scale);
            thumbnail.save(stem + u".png"_s);
            // The extra 32 pixels leave a margin of 16 on each side: 256 across becomes 288.
            QImage backdrop(thumbnail.size() + QSize(32, 32), QImage::Format_ARGB32);
            backdrop.fill(QColor(0x2b, 0x2b, 0x2b));
            QPainter painter(&backdrop);
            painter.drawImage(QPoint(16, 16), thumbnail);
            // Finishes the drawing before the image is read for saving.
            painter.end();
            backdrop.save(stem + u"-on-dark.png"_s);
        }
    }
    return status;
}
