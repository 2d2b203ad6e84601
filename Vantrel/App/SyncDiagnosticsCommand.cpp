#include "SyncDiagnosticsCommand.h"

#include "ApplicationCloudSync.h"
#include "SingleInstance.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Sync/CloudSyncDiagnosticsReport.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSysInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

bool SyncDiagnosticsCommand::isRequested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == argument)
            return true;
    return false;
}

QString SyncDiagnosticsCommand::deviceDescription()
{
    return QSysInfo::machineHostName() + u", "_s + QSysInfo::prettyProductName() + u", "_s + QSysInfo::currentCpuArchitecture();
}

int SyncDiagnosticsCommand::run(int argc, char **argv)
{
    // No window: a support request may come from a terminal without a display.
    QCoreApplication application(argc, argv);
    VTCloudCoordinator::registerDefaults();
    ApplicationCloudSync::installSyncBackend();

    // Only looked at: a library that has no database yet gets none from here.
    std::shared_ptr<PuzzleDatabase> database;
    const QString folder = PuzzleLibraryLayout::defaultLibraryFolder().toLocalFile();
    const QString path = QFileInfo(folder).path() + u'/' + PuzzleArchive::databaseFileName;
    if (QFileInfo::exists(path)) {
        try {
            database = PuzzleDatabase::openReadOnly(QUrl::fromLocalFile(path));
        } catch (const std::exception &) {
        }
    }

    QFutureWatcher<QString> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &application, [&watcher] {
        const QByteArray text = watcher.result().toUtf8() + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    // The coordinator runs in the user's running Vantrel, if any: this launch only reports.
    watcher.setFuture(CloudSyncDiagnosticsReport::syncDiagnosticsReport(database, nullptr, deviceDescription(), SingleInstance::isAnotherLaunchRunning()));
    application.exec();
    // What the report's probes left in flight ends now.
    platform::MainQueue::drain();
    return 0;
}
