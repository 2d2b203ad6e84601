/*
 * Gathers the state of syncing into a struct and renders it as text. syncDiagnosticsReport starts
 * on the main thread, where it makes the store, and then moves to a detached thread that runs
 * gather and renderedText. gather sends three probes to the server at once; each runs inside
 * valueWithin, which gives up waiting after a limit, and hops back to the main thread through
 * askedOnMainThread to start its request. The main event loop therefore has to keep running while
 * the gathering thread blocks. A probe or database read that fails with a std::exception becomes
 * text in its own field, so the rest of the report still appears.
 */
#include "CloudSyncDiagnosticsReport.h"

#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Sync/VTCloudSyncBackend.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator_p.h>
#include <VantrelFoundation/Sync/VTCloudSyncErrors.h>

#include <Platform/Core/Cloud/CloudContainer.h>
#include <Platform/Core/Cloud/CloudError.h>
#include <Platform/Core/Dates/ClockWait.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/MainThreadRelease.h>
#include <Platform/Core/Resources/Bundle.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QPromise>
#include <QStringList>
#include <QSysInfo>

#include <cmath>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>

using namespace Qt::StringLiterals;

namespace
{

QString isoDate(platform::Date date)
{
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(date.secondsSince1970())), Qt::UTC).toString(Qt::ISODate);
}

QString yesNo(bool value)
{
    return value ? u"yes"_s : u"no"_s;
}

QString orNever(const std::optional<platform::Date> &date)
{
    return date ? isoDate(*date) : u"never"_s;
}

// An absent key yields an invalid QVariant, whose type is not QString, so it reads "unknown" just
// as a number or a list would.
QString bundleText(const QString &key)
{
    const QVariant value = platform::Bundle::mainBundle().infoValue(key);
    return value.typeId() == QMetaType::QString ? value.toString() : u"unknown"_s;
}

// Brings every caught exception to one error type, so that the failure handling and the summary
// can take it. Anything but an ErrorException becomes an internalError carrying the text of
// what().
platform::Error errorOf(const std::exception &exception)
{
    if (const auto *error = dynamic_cast<const platform::ErrorException *>(&exception))
        return error->error();
    return platform::cloudError(platform::CloudErrorCode::internalError, QString::fromUtf8(exception.what()));
}

// Uses the activity log's own summary, so a failure reads the same here as an entry recorded under
// that summary in the list of recent failures.
QString unavailable(const platform::Error &error)
{
    return u"unavailable ("_s + CloudSyncActivityLog::failureSummary(error) + u')';
}

/**
 * The answer of `store` to what `ask` starts, started on the main thread (where a store's session lives) and awaited
 * on this one. The store is held only there, so it never goes on another thread, not even when this thread outlives
 * the application (a late probe); a store gone, or a main thread no longer running, fails the answer. Blocks: never on
 * the main thread, which must run meanwhile.
 */
template<typename T>
T askedOnMainThread(const std::weak_ptr<platform::CloudDatabase> &store, std::function<QFuture<T>(platform::CloudDatabase &)> ask)
{
    // Two futures are nested: the outer one becomes ready when the main thread has started the
    // request, the inner one carries the answer. The promise is shared because a std::promise
    // cannot be copied, while both this function and the queued closure need it.
    auto handoff = std::make_shared<std::promise<QFuture<T>>>();
    std::future<QFuture<T>> started = handoff->get_future();
    platform::MainQueue::async([handoff, store, ask = std::move(ask)] {
        // The strong reference lives only for this block, so if it turns out to be the last one,
        // the store is destroyed here on the main thread.
        if (const auto held = store.lock())
            handoff->set_value(ask(*held));
        else
            handoff->set_exception(std::make_exception_ptr(
                platform::ErrorException(platform::cloudError(platform::CloudErrorCode::operationCancelled, u"The report has ended."_s))));
    });
    // get() rethrows the cancellation error when the store was already gone; otherwise the wait
    // goes on for the request itself. Callers have to catch both kinds of failure.
    return VTCloudSyncInternal::awaitAnswer(started.get());
}

} // namespace

// Whichever side first fills `answer` under the lock wins, and the other leaves it alone. The
// operation must catch its own exceptions: one that escapes a std::thread ends the process.
QString CloudSyncDiagnosticsReport::valueWithin(double seconds, const QString &otherwise, std::function<QString()> operation)
{
    // Shared by the caller and the detached thread, because after a timeout the thread still locks
    // and reads it when this call has long returned.
    struct Race
    {
        std::mutex lock;
        std::optional<QString> answer;
        std::stop_source answered;
    };
    auto race = std::make_shared<Race>();
    // The loser is not cancelled: a late operation runs to its end (its failure still handled) and is dropped.
    std::thread([race, operation = std::move(operation)] {
        // Runs outside the lock, so that a slow operation cannot hold up the caller when its time
        // is over.
        QString value = operation();
        {
            std::lock_guard lock(race->lock);
            if (!race->answer)
                race->answer = std::move(value);
        }
        // Comes after the answer is stored: the stop request ends the wait below, and a caller
        // woken earlier could find nothing and settle for `otherwise`.
        race->answered.request_stop();
    }).detach();
    platform::waitFor(seconds, race->answered.get_token());
    std::lock_guard lock(race->lock);
    // Filling in `otherwise` closes the race, so a late operation finds an answer and drops its
    // own. An operation that finishes between the end of the wait and this lock still wins.
    if (!race->answer)
        race->answer = otherwise;
    // The copy is made before the guard releases the lock.
    return *race->answer;
}

QString CloudSyncDiagnosticsReport::accountHashOf(const QString &userRecordName)
{
    // The cut comes before toHex and counts raw bytes: 6 bytes give 12 digits, whereas cutting
    // afterwards would leave 6 digits, only 3 bytes of the hash.
    return QString::fromLatin1(QCryptographicHash::hash(userRecordName.toUtf8(), QCryptographicHash::Sha256).left(6).toHex());
}

std::shared_ptr<platform::CloudDatabase> CloudSyncDiagnosticsReport::probedStore(const std::shared_ptr<VTCloudSyncCoordinator> &coordinator)
{
    // Checked only in builds with Qt's assertions on; elsewhere the caller has to keep to the rule
    // itself.
    Q_ASSERT(platform::MainQueue::isMainThread());
    return coordinator ? coordinator->recordStore()
                       : platform::CloudContainer::containerWithIdentifier(VTCloudSyncBackend::containerIdentifier)->privateCloudDatabase();
}

// The caller must hold `store` until this returns: the probes have only a weak reference, and
// without a strong one elsewhere they would fail as cancelled.
CloudSyncDiagnosticsReport CloudSyncDiagnosticsReport::gather(const std::shared_ptr<PuzzleDatabase> &database,
    const std::shared_ptr<VTCloudSyncCoordinator> &coordinator, const std::shared_ptr<platform::CloudDatabase> &store, const QString &deviceDescription)
{
    // The probes hold the store weakly: it goes on the main thread, with its caller's reference.
    const std::weak_ptr<platform::CloudDatabase> weakStore = store;
    // Runs on the probe's thread, not the main one, and may still be called after the report has
    // settled for noAnswer.
    const auto handled = [coordinator](const platform::Error &error) {
        if (coordinator)
            coordinator->handleSyncError(error);
    };
    // The wait happens inside the probe, so it counts against the time limit: a deferral longer
    // than 15 seconds makes the probe read "no answer".
    const auto deferralWait = [coordinator] {
        if (coordinator)
            coordinator->waitOutDeferral();
    };

    // The three probes at once, each bounded on its own.
    auto accountStatus = std::async(std::launch::async, [weakStore] {
        return valueWithin(probeTimeLimit, noAnswer, [weakStore] {
            platform::CloudAccountStatus status = platform::CloudAccountStatus::couldNotDetermine;
            try {
                status = askedOnMainThread<platform::CloudAccountCheck>(weakStore, [](platform::CloudDatabase &held) { return held.checkAccount(); }).status;
            } catch (const std::exception &) {
            }
            // A failed check leaves the status at couldNotDetermine and is not passed to the
            // coordinator, unlike failures of the other two probes' final requests.
            return VTCloudSyncCoordinator::describe(status);
        });
    });
    auto accountHashProbe = std::async(std::launch::async, [weakStore, handled, deferralWait] {
        return valueWithin(probeTimeLimit, noAnswer, [weakStore, handled, deferralWait] {
            deferralWait();
            try {
                return accountHashOf(askedOnMainThread<QString>(weakStore, [](platform::CloudDatabase &held) { return held.fetchUserRecordName(); }));
            } catch (const std::exception &exception) {
                handled(errorOf(exception));
                return unavailable(errorOf(exception));
            }
        });
    });
    auto zoneProbe = std::async(std::launch::async, [weakStore, handled, deferralWait] {
        return valueWithin(probeTimeLimit, noAnswer, [weakStore, handled, deferralWait] {
            deferralWait();
            try {
                // The account check reads the password from the keyring: a store made for the report has none before.
                try {
                    (void)askedOnMainThread<platform::CloudAccountCheck>(weakStore, [](platform::CloudDatabase &held) { return held.checkAccount(); });
                } catch (const std::exception &) {
                }
                (void)askedOnMainThread<platform::CloudRecordZone>(weakStore,
                    [](platform::CloudDatabase &held) { return held.fetchRecordZone(platform::CloudRecordZoneID {VTCloudSyncCoordinator::zoneName}); });
                return u"found"_s;
            } catch (const std::exception &exception) {
                const platform::Error error = errorOf(exception);
                // Reported before the error is sorted, so the coordinator also hears of a missing
                // zone, which the report shows as the plain answer "not found".
                handled(error);
                static const QSet<long> gone {long(platform::CloudErrorCode::zoneNotFound), long(platform::CloudErrorCode::userDeletedZone)};
                return VTCloudSyncErrors::errorContainsCode(error, gone) ? u"not found"_s : unavailable(error);
            }
        });
    });

    CloudSyncDiagnosticsReport report;
    if (database) {
        // Read on this thread while the probes are under way. A failure is kept as text; with no
        // database both fields stay empty, which renderedText shows as "not open".
        try {
            report.databaseSummary = database->syncDiagnosticSummary(VTCloudCoordinator::puzzleZoneChangeTokenKey, recentPuzzleLimit);
        } catch (const std::exception &error) {
            report.databaseError = QString::fromUtf8(error.what());
        }
    }
    report.appVersion = bundleText(platform::Bundle::ShortVersionStringKey) + u" ("_s + bundleText(platform::Bundle::VersionKey) + u')';
    report.generatedDate = platform::Date::now();
    report.systemVersion = QSysInfo::prettyProductName();
    report.device = deviceDescription;
    report.isSyncEnabled = VTCloudCoordinator::isSyncEnabled() && VTCloudSyncSettings::isConfigured();
    report.isCoordinatorRunning = coordinator != nullptr;
    if (const QString target = VTCloudSyncSettings::syncTarget(); !target.isEmpty())
        report.buildEnvironment = target;
    // The probes already run side by side, so three silent ones cost about 15 seconds in all, not
    // 45, and the order of these calls does not matter.
    report.accountStatus = accountStatus.get();
    report.accountHash = accountHashProbe.get();
    report.zoneStatus = zoneProbe.get();
    // A store made for the report goes with it: what its probes left unanswered ends now.
    if (!coordinator)
        platform::MainQueue::async([weakStore] {
            // Done only for a store made for the report, since cancelling every request on a
            // coordinator's store would reach beyond the probes. If the caller has let go of it by
            // then, there is nothing to cancel.
            if (const auto held = weakStore.lock())
                held->cancelAllRequests();
        });
    // Read after the probes, so that whatever was recorded in the log while they ran is included.
    report.activity = CloudSyncActivityLog::shared().state();
    return report;
}

QFuture<QString> CloudSyncDiagnosticsReport::syncDiagnosticsReport(
    std::shared_ptr<PuzzleDatabase> database, std::shared_ptr<VTCloudSyncCoordinator> coordinator, QString deviceDescription, bool syncRunsElsewhere)
{
    // Shared because a QPromise can be moved but not copied, and start() has to precede
    // addResult() and finish().
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    // Made here: a store and its session belong to the main thread.
    std::shared_ptr<platform::CloudDatabase> store = probedStore(coordinator);
    std::thread([promise, database = std::move(database), coordinator = std::move(coordinator), store = std::move(store), device = std::move(deviceDescription),
                    syncRunsElsewhere]() mutable {
        CloudSyncDiagnosticsReport report = gather(database, coordinator, store, device);
        // Has to follow gather, which sets isSyncEnabled: another launch counts as syncing only
        // when syncing is on, so with it off and no coordinator here the answer stays "no".
        report.isCoordinatorRunning = report.isCoordinatorRunning || (syncRunsElsewhere && report.isSyncEnabled);
        // The store goes where it was made.
        platform::releaseOnMainThread(std::move(store));
        promise->addResult(report.renderedText());
        promise->finish();
    }).detach();
    return future;
}

// Reads only the struct's fields, so it also works on a partly filled report; an empty string in
// the list becomes a blank line between sections.
QString CloudSyncDiagnosticsReport::renderedText() const
{
    QStringList lines {u"Vantrel Sync Diagnostics"_s, u"Generated: "_s + isoDate(generatedDate), u"App: "_s + appVersion, u"System: "_s + systemVersion,
        u"Device: "_s + device, QString(), u"SETTINGS"_s, u"Sync enabled: "_s + yesNo(isSyncEnabled), u"Sync running: "_s + yesNo(isCoordinatorRunning),
        u"Sync target: "_s + buildEnvironment.value_or(u"none"_s), QString(), u"SYNC SERVER"_s, u"Account status: "_s + accountStatus,
        u"Account hash: "_s + accountHash, u"Sync database: "_s + zoneStatus, QString(), u"LOCAL DATABASE"_s};
    if (databaseSummary) {
        const SyncDiagnosticSummary &summary = *databaseSummary;
        lines << u"Recorded environment: "_s + summary.recordedEnvironment.value_or(u"none"_s)
              << u"Change token: "_s + (summary.hasServerChangeToken ? u"present"_s : u"none"_s)
              << u"Puzzles: %1 (%2 known to the server, %3 local only, %4 awaiting upload)"_s.arg(summary.puzzleCount)
                     .arg(summary.puzzlesKnownToCloudCount)
                     .arg(summary.puzzlesLocalOnlyCount)
                     .arg(summary.puzzlesAwaitingUploadCount)
              << u"Sessions: "_s + QString::number(summary.sessionCount)
              << u"Steps: %1 pending, %2 synced, %3 excluded"_s.arg(summary.pendingStepCount).arg(summary.uploadedStepCount).arg(summary.excludedStepCount)
              << QString() << u"RECENT PUZZLES (hash, on server, pending/synced/excluded steps, last activity)"_s;
        // The columns follow the heading above. A known puzzle with 2 pending, 40 synced and 1
        // excluded steps reads as 12 characters of its hash, "yes", "2/40/1" and its last
        // activity. Each arg() call fills the lowest markers left, so the order of the calls
        // matters.
        for (const SyncDiagnosticPuzzle &puzzle : summary.recentPuzzles)
            lines << u"%1 %2 %3/%4/%5 %6"_s.arg(puzzle.contentHash.left(12), yesNo(puzzle.isKnownToCloud))
                         .arg(puzzle.pendingStepCount)
                         .arg(puzzle.uploadedStepCount)
                         .arg(puzzle.excludedStepCount)
                         .arg(isoDate(puzzle.lastActivityDate));
        if (summary.recentPuzzles.isEmpty())
            lines << u"None"_s;
    } else {
        lines << u"Unavailable: "_s + databaseError.value_or(u"not open"_s);
    }
    lines << QString() << u"ACTIVITY"_s << u"Last completed fetch: "_s + orNever(activity.lastFetchCompletedDate)
          << u"Last fetch with changes: %1 (%2 puzzles, %3 steps)"_s.arg(orNever(activity.lastFetchWithRecordsDate))
                 .arg(activity.lastFetchReceivedPuzzleCount)
                 .arg(activity.lastFetchReceivedStepCount)
          << u"Last step upload: %1 (%2 steps)"_s.arg(orNever(activity.lastStepUploadDate)).arg(activity.lastStepUploadCount)
          << u"Last puzzle upload: %1 (%2 puzzles)"_s.arg(orNever(activity.lastPuzzleUploadDate)).arg(activity.lastPuzzleUploadCount)
          << u"Remote steps dropped: "_s + QString::number(activity.droppedRemoteStepCount)
          << u"Remote puzzles skipped: "_s + QString::number(activity.skippedRemotePuzzleCount);
    // Each puzzle sync could not take in, so that a support request names it; listed only when there are some.
    const auto notes = [&lines](const QString &heading, const QList<CloudSyncActivityLog::PuzzleNote> &list) {
        // Leaves out the heading too, unlike the recent puzzles and failures, which print "None"
        // when empty.
        if (list.isEmpty())
            return;
        lines << heading + u": "_s + QString::number(list.size());
        // All four texts go into one arg() call, which does not look for markers in what it
        // inserts. With chained calls a puzzle named "Top %4" would have the reason put into its
        // name.
        for (const CloudSyncActivityLog::PuzzleNote &note : list)
            lines << u"  %1 %2 “%3”: %4"_s.arg(note.contentHash.left(12), isoDate(note.date), note.name, note.reason);
    };
    notes(u"Puzzles refused by the server until the next start"_s, activity.refusedPuzzles);
    notes(u"Remote puzzles not written here until the next start"_s, activity.remotePuzzlesNotWritten);
    lines << QString() << u"RECENT FAILURES"_s;
    // Keeps the order of the log, most recently recorded first.
    for (const CloudSyncActivityLog::RecentFailure &failure : activity.recentFailures)
        lines << isoDate(failure.lastDate) + u" × "_s + QString::number(failure.count) + u": "_s + failure.summary;
    if (activity.recentFailures.isEmpty())
        lines << u"None"_s;
    return lines.join(u'\n');
}
