#pragma once

#include <VantrelFoundation/Database/SyncDiagnostics.h>
#include <VantrelFoundation/Sync/CloudSyncActivityLog.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PuzzleDatabase;
class VTCloudSyncCoordinator;

namespace platform
{
class CloudDatabase;
}

/**
 * The state of syncing on this computer as plain text, for a support request: the versions, the sync setting and
 * target, the account and the sync database as the server sees them now, the library database's sync state, the
 * activity log and its recent failures.
 */
struct VANTRELFOUNDATION_EXPORT CloudSyncDiagnosticsReport
{
    /** How long each probe of the server may take before it reads noAnswer. */
    static constexpr double probeTimeLimit = 15.0;
    static inline const QString noAnswer = QStringLiteral("no answer");
    static constexpr qint64 recentPuzzleLimit = 10;

    platform::Date generatedDate;
    QString appVersion;
    QString systemVersion;
    QString device;
    /** Syncing is on and a server is set: without a server nothing syncs, whatever the setting says. */
    bool isSyncEnabled = false;
    /** A coordinator runs: the one given, or that of another launch of Vantrel for this user. */
    bool isCoordinatorRunning = false;
    /** The sync target of the settings; absent while no server is configured. */
    std::optional<QString> buildEnvironment;
    QString accountStatus;
    QString accountHash;
    QString zoneStatus;
    std::optional<SyncDiagnosticSummary> databaseSummary;
    std::optional<QString> databaseError;
    CloudSyncActivityLog::State activity;

    /** The report's lines joined by line feeds, without one after the last; dates in UTC to the second. */
    QString renderedText() const;

    /**
     * The store the probes ask: the coordinator's when one is given, otherwise one made afresh from the settings.
     * Main thread: a store has to be made there.
     */
    static std::shared_ptr<platform::CloudDatabase> probedStore(const std::shared_ptr<VTCloudSyncCoordinator> &coordinator);
    /**
     * Gathers the report: `database` is the library's (or none), `coordinator` the running one (or none), `store` the
     * probedStore() for it. The three probes of the server run at once, each given probeTimeLimit seconds on
     * platform::Clock; the store's operations are started on the main thread; with a coordinator the probes' failures
     * go through its failure handling. Changes nothing else. Blocks for the probes: never on the main thread, whose
     * event loop must run meanwhile.
     */
    static CloudSyncDiagnosticsReport gather(const std::shared_ptr<PuzzleDatabase> &database, const std::shared_ptr<VTCloudSyncCoordinator> &coordinator,
        const std::shared_ptr<platform::CloudDatabase> &store, const QString &deviceDescription);
    /**
     * The same on a thread of its own: the text, once gathered. Called on the main thread. `syncRunsElsewhere`: another
     * launch of Vantrel runs for this user, which syncs when syncing is on and a server is set.
     */
    static QFuture<QString> syncDiagnosticsReport(std::shared_ptr<PuzzleDatabase> database, std::shared_ptr<VTCloudSyncCoordinator> coordinator,
        QString deviceDescription, bool syncRunsElsewhere = false);

    /**
     * The operation's answer when it comes within `seconds` on platform::Clock, otherwise `otherwise`. The operation
     * is not cancelled: it runs to its end on a thread of its own and a late answer is dropped. Blocks.
     */
    static QString valueWithin(double seconds, const QString &otherwise, std::function<QString()> operation);
    /** The first 6 bytes of SHA-256 over the UTF-8 of the user's record name, as 12 lowercase hexadecimal digits. */
    static QString accountHashOf(const QString &userRecordName);
};
