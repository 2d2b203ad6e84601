// The crash report window with a sample report, in the light and dark appearances. Run under Xvfb by
// scripts/screenshots (once per scale); the PNGs go to the folder named by "--output".

#include <KTCrashReporter/Capture/KTCrashCapture.h>
#include <KTCrashReporter/Report/KTCrashReportPresenter.h>
#include <Platform/UI/Appearance/Appearance.h>

#include <tests/support/ScreenshotSupport.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <csignal>

using namespace Qt::StringLiterals;

namespace
{

// The numbers agree with each other as in a real crash: the module base 0x7f3a2c000000 plus the
// offset 0x41d2b6 gives 0x7f3a2c41d2b6, the top frame's address, which the signal frame repeats.
// Change them together.
KTCrashCapture sampleCapture()
{
    KTCrashCapture capture;
    capture.signal = KTCrashSignalFrame {SIGSEGV, SEGV_MAPERR, 0x18, 4711, 0, 0x7f3a2c41d2b6, 0x7ffd5e7a9c40};
    capture.faultLocation = u"/usr/lib/libGridscape.so + 0x41d2b6"_s;
    // This thread's number is also the process number that main() passes to record() and make(),
    // as on Linux a process's first thread shares its number.
    capture.threads.push_back({4711, u"vantrel"_s, true,
        {{0x7f3a2c41d2b6, u"gridscape::PuzzleView::drawGrid(QPainter&, QRectF const&)"_s, 86, u"/usr/lib/libGridscape.so"_s, 0x41d2b6,
             u"Gridscape/View/PuzzleView.cpp"_s, 412},
            {0x7f3a2c41a004, u"gridscape::PuzzleView::paintEvent(QPaintEvent*)"_s, 52, u"/usr/lib/libGridscape.so"_s, 0x41a004,
                u"Gridscape/View/PuzzleView.cpp"_s, 198},
            {0x7f3a2b6c2e11, u"QWidget::event(QEvent*)"_s, 1137, u"/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6"_s, 0x1c2e11, {}, 0},
            {0x55d0c3a01f2e, u"main"_s, 942, u"/usr/bin/vantrel"_s, 0x1f2e, u"Vantrel/main.cpp"_s, 98}}});
    capture.threads.push_back(
        {4712, u"QDBusConnection"_s, false, {{0x7f3a2a91e99f, u"__poll"_s, 79, u"/usr/lib/x86_64-linux-gnu/libc.so.6"_s, 0xf299f, {}, 0}}});
    capture.modules = {{u"/usr/bin/vantrel"_s, 0x55d0c3a00000, 0x55d0c3a2e000, u"5f0c1e9b2a7d43c8a1e6f0d2b9c8a7e6f5d4c3b2"_s},
        {u"/usr/lib/libGridscape.so"_s, 0x7f3a2c000000, 0x7f3a2c5a1000, u"a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d4e3f2a1b0"_s}};
    return capture;
}

} // namespace

int main(int argc, char **argv)
{
    // A data folder of the run's own, removed when main() returns, keeps the user's files out of
    // it. The variable is set before the application object and the presenter exist, so both start
    // with it.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qunsetenv("VANTREL_TEST_CRASH_PRESENTATION");
    QApplication app(argc, argv);
    const QDir output(vantrel::test::screenshotFolder(argc, argv));
    const int scale = int(std::lround(app.devicePixelRatio()));
    const QString log = home.filePath(u"Vantrel/Logs/Console.log"_s);
    QDir().mkpath(home.filePath(u"Vantrel/Logs"_s));
    // Called before the sample lines are written, so that both of them come after this point in
    // the log.
    KTCrashReportPresenter::noteWatchedProcess(4711, log);
    QFile file(log);
    if (file.open(QIODevice::WriteOnly))
        file.write("Opened \u201cWednesday.puz\u201d\nqt.qpa.xcb: QXcbConnection: XCB error: 3 (BadWindow)\n");
    file.close();
    bool ok = true;
    // The appearance is set before the presenter is made, so the window is built in it. The
    // capture is recorded anew for each pass.
    for (const bool dark : {false, true}) {
        platform::Appearance::setApplicationAppearance(platform::Appearance(dark ? platform::Appearance::Name::Dark : platform::Appearance::Name::Light));
        KTCrashCapturer::record(4711, sampleCapture());
        auto presenter = KTCrashReportPresenter::make(
            u"/usr/bin"_s, 4711, u"Fenwary"_s, platform::Date::now(), log, std::nullopt, u"Vantrel 0.1.0 (1) - com.fenwary.vantrel"_s);
        if (!presenter)
            return 1;
        presenter->presentCrashReport([] {});
        QWidget *window = presenter->window();
        window->move(40, 40);
        // Until the window manager has mapped and framed the window, and a moment more for its first paint.
        QElapsedTimer waited;
        // Exposure is awaited for five seconds at most; after that the shot is taken anyway. A
        // window exposed at 300 ms is shot at about 1000 ms.
        waited.start();
        while (waited.elapsed() < 5000 && !(window->windowHandle() && window->windowHandle()->isExposed()))
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        const qint64 exposed = waited.elapsed();
        while (waited.elapsed() < exposed + 700)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        // The call stands to the left of && so that the dark shot is still taken when the light
        // one failed; the failure stays in the exit status.
        ok = vantrel::test::saveWindowShot(window, output.path(), u"crash-report-%1@%2x.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(scale)) && ok;
    }
    return ok ? 0 : 1;
}
