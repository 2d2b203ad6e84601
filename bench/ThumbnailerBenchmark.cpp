// The thumbnailer program from the start of its process to its PNG, as a file manager runs it: a 15 × 15 and a
// 21 × 21 puzzle at 256 pixels, once with the system's font configuration and its cache, and once inside the binds
// of GNOME's thumbnailer sandbox, which hide /etc/fonts and /var/cache (fontconfig then scans the font folders).
// Goal: under 500 ms with the font cache.

#include "ThumbnailerSandbox.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

const QString thumbnailer = QStringLiteral(VANTREL_THUMBNAILER);

QString fixture(const char *name)
{
    const QByteArray overridden = qgetenv("VANTREL_FIXTURES_DIR");
    const QString folder = overridden.isEmpty() ? QStringLiteral(VANTREL_FIXTURES_DIR) : QString::fromLocal8Bit(overridden);
    return QDir(folder).filePath(u"puz/"_s + QString::fromUtf8(name));
}

void BM_Thumbnailer(benchmark::State &state, const char *name, bool inSandbox)
{
    const QString input = fixture(name);
    if (!QFileInfo::exists(input)) {
        state.SkipWithError("the outside puzzle fixtures are not there");
        return;
    }
    const QString bwrap = QStandardPaths::findExecutable(u"bwrap"_s);
    if (inSandbox && bwrap.isEmpty()) {
        state.SkipWithError("bubblewrap is not installed");
        return;
    }
    QTemporaryDir temporary;
    // In the sandbox the build folder is bound where it is, so that the program finds its libraries as built.
    const QString build = QDir::cleanPath(QFileInfo(thumbnailer).absoluteDir().absoluteFilePath(u".."_s));
    const QString inside = u"/tmp/gnome-desktop-file-to-thumbnail.puz"_s;
    QStringList command = inSandbox ? vantrel::test::gnomeThumbnailerSandbox(bwrap, {{build, build}}, temporary.path(), input, inside, thumbnailer,
                              {u"-s"_s, u"256"_s, inside, u"/tmp/gnome-desktop-thumbnailer.png"_s})
                                    : QStringList {thumbnailer, u"-s"_s, u"256"_s, input, temporary.filePath(u"thumbnail.png"_s)};
    const QString program = command.takeFirst();
    for (auto _ : state) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        process.start(program, command);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            state.SkipWithError("the thumbnailer failed");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

BENCHMARK_CAPTURE(BM_Thumbnailer, Grid15WithFontCache, "xdtools__alpha-bits.puz", false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Thumbnailer, Grid21WithFontCache, "crossyourheart__Mar2920.puz", false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Thumbnailer, Grid15InGnomeSandbox, "xdtools__alpha-bits.puz", true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Thumbnailer, Grid21InGnomeSandbox, "crossyourheart__Mar2920.puz", true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
