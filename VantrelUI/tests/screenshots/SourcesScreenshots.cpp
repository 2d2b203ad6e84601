// The source aggregator photographed on a real display (scripts/screenshots runs it under Xvfb): the sources'
// icons in a list, and the alert a download request shows in this build, in the light and the dark appearance.

#include <VantrelUI/Document/ImportedPuzzlesSource.h>
#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <KTUIKit/Alerts/KTAlertPanel.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Windows/ModalSession.h>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

bool save(const QRect &area, QScreen *screen, const QString &folder, const QString &name)
{
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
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
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--output") == 0)
            folder = QString::fromLocal8Bit(argv[i + 1]);
    }
    QDir().mkpath(folder);
    QTemporaryDir library;
    const QString scale = QString::number(app.devicePixelRatio());
    bool ok = true;
    {
        const QVariantList configuration {
            QVariantMap {{kPuzzleSourceNameKey, u"Daily Crossword"_s}, {kPuzzleSourceUniqueIdentifer, u"daily"_s},
                {kPuzzleSourceURLKey, u"https://example.com/%Y%m%d.puz"_s}, {kPuzzleSourceAvailableDaysKey, qint64(127)}},
            importedPuzzlesSourceDictionary(),
        };
        const auto aggregator = PuzzleAggregator::make(configuration, QUrl::fromLocalFile(library.filePath(u"Puzzles"_s)));
        for (const auto &[appearance, name] : {std::pair<std::optional<platform::Appearance>, const char *> {std::nullopt, "light"},
                 {platform::Appearance(platform::Appearance::Name::Dark), "dark"}}) {
            platform::Appearance::setApplicationAppearance(appearance);
            QWidget window;
            window.setWindowTitle(u"Sources"_s);
            auto *layout = new QVBoxLayout(&window);
            auto *list = new QListWidget;
            list->setIconSize(QSize(16, 16));
            for (const auto &source : aggregator->puzzleSources())
                list->addItem(new QListWidgetItem(source->image(), source->displayName()));
            layout->addWidget(list);
            window.resize(420, 300);
            window.move(40, 40);
            window.show();
            ok &= QTest::qWaitForWindowExposed(&window);
            QTest::qWait(100);
            ok &= save(window.frameGeometry(), window.screen(), folder, u"sources-%1-%2x.png"_s.arg(QLatin1String(name), scale));

            aggregator->setPresentationContext(KTPresentationContext(&window));
            QTimer::singleShot(300, [&] {
                QWidget *alert = platform::modalWindow();
                if (!alert) {
                    ok = false;
                    return;
                }
                ok &= save(alert->frameGeometry(), alert->screen(), folder, u"download-unavailable-%1-%2x.png"_s.arg(QLatin1String(name), scale));
                QTest::keyClick(alert, Qt::Key_Return);
            });
            aggregator->downloadPuzzle(aggregator->puzzleSource(u"daily"_s), std::nullopt);
            platform::MainQueue::drain();
        }
        platform::WorkerPool::shared().waitForAll();
        platform::MainQueue::drain();
    }
    return ok ? 0 : 1;
}
