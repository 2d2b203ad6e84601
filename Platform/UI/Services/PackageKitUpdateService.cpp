/*
 * Checks for an update of the running program's own package through PackageKit over D-Bus. A check
 * looks up which installed package owns the executable, asks for the available updates, picks the
 * one for that package and reports through the delegate and the user driver. Each request is a
 * PackageKitTransaction that gathers package IDs from signals and answers once through its
 * handler. Checks come from a timer that start() sets going or from the user, and one runs at a
 * time. Callbacks hold a QPointer to their object, because they can arrive after it is gone.
 */
#include "PackageKitUpdateService.h"

#include "PackageKitTransaction_p.h"

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/UI/Logging.h>

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace platform
{

namespace
{

constexpr uint PackageKitExitSuccess = 1;
// The info of a Package signal: the kind in the low 16 bits (the update's severity may fill the high ones).
constexpr uint PackageKitInfoMask = 0xFFFF;
// A raw info of 0x00030009 masked with 0xFFFF leaves 9, so a blocked package is recognised
// whatever the high bits hold.
constexpr uint PackageKitInfoBlocked = 9;

// A package ID is "name;version;arch;data".
std::optional<PackageUpdate> packageFromPackageKitID(const QString &packageID)
{
    // "foo;1.2;amd64;" still splits into four fields, since empty parts are kept; "foo;1.2" has
    // two and is rejected.
    const QStringList fields = packageID.split(u';');
    if (fields.size() != 4 || fields[0].isEmpty())
        return std::nullopt;
    // The ID carries one version, which fills both version fields. The caller knows which one
    // counts: the installed version after SearchFiles, the available one after GetUpdates.
    return PackageUpdate {fields[0], fields[1], fields[1]};
}

QString packageKitCallFailure(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    // These errors mean that the service or the bus cannot be reached. Any other error is a
    // refusal, reported with the service's own message.
    if (name == u"org.freedesktop.DBus.Error.ServiceUnknown"_s || name == u"org.freedesktop.DBus.Error.NameHasNoOwner"_s
        || name == u"org.freedesktop.DBus.Error.NoServer"_s || name == u"org.freedesktop.DBus.Error.Disconnected"_s)
        return u"The system’s package service (PackageKit) is not available."_s;
    return u"The system’s package service (PackageKit) refused the request: "_s + reply.errorMessage();
}

} // namespace

PackageKitTransaction::PackageKitTransaction(const QDBusConnection &bus, QString method, QList<QVariant> arguments, Handler handler, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_method(std::move(method))
    , m_arguments(std::move(arguments))
    , m_handler(std::move(handler))
{
}

// Matters when the object goes before end(), for example with its parent service; the handler is
// then not called. After end() the path is empty, so nothing is unsubscribed twice.
PackageKitTransaction::~PackageKitTransaction()
{
    if (m_timeout)
        m_timeout->invalidate();
    if (!m_path.isEmpty())
        subscribe(false);
}

void PackageKitTransaction::begin(double timeout)
{
    if (!m_bus.isConnected()) {
        // Here the handler runs before begin() returns. The object itself lives on until the event
        // loop handles deleteLater().
        end(u"The system’s package service (PackageKit) is not available."_s);
        return;
    }
    // One timer covers the whole exchange, from CreateTransaction to the Finished signal.
    m_timeout = Timer::scheduledTimer(timeout, false, [guard = QPointer(this)](Timer &) {
        if (guard)
            guard->end(u"The system’s package service (PackageKit) did not answer in time."_s);
    });
    const QDBusMessage create = QDBusMessage::createMethodCall(
        PackageKitUpdateService::Service, PackageKitUpdateService::Path, PackageKitUpdateService::Interface, u"CreateTransaction"_s);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(create), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        created(watcher->reply());
    });
}

void PackageKitTransaction::created(const QDBusMessage &reply)
{
    // The reply can arrive after the time-out but before the deferred deletion; no transaction
    // method may be started then.
    if (m_ended)
        return;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        end(packageKitCallFailure(reply));
        return;
    }
    // A reply without arguments gives an invalid QVariant here and so an empty path, which is
    // caught below.
    m_path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (m_path.isEmpty()) {
        end(u"The system’s package service (PackageKit) gave no transaction."_s);
        return;
    }
    // Subscribed before the method is called, so no signal of the transaction comes before we listen.
    subscribe(true);
    QDBusMessage call = QDBusMessage::createMethodCall(PackageKitUpdateService::Service, m_path, PackageKitUpdateService::TransactionInterface, m_method);
    call.setArguments(m_arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage answer = watcher->reply();
        // A normal reply just acknowledges the call; the result comes by signals and ends at
        // Finished. An error reply ends the transaction here.
        if (answer.type() != QDBusMessage::ReplyMessage)
            end(packageKitCallFailure(answer));
    });
}

void PackageKitTransaction::subscribe(bool on)
{
    // One table serves both directions, because a disconnect must name the same signal and slot as
    // its connect.
    const struct
    {
        QString name;
        const char *slot;
    } signalSlots[]
        = {{u"Package"_s, SLOT(package(QDBusMessage))}, {u"ErrorCode"_s, SLOT(errorCode(QDBusMessage))}, {u"Finished"_s, SLOT(finished(QDBusMessage))}};
    for (const auto &[name, slot] : signalSlots) {
        if (on)
            m_bus.connect(PackageKitUpdateService::Service, m_path, PackageKitUpdateService::TransactionInterface, name, this, slot);
        else
            m_bus.disconnect(PackageKitUpdateService::Service, m_path, PackageKitUpdateService::TransactionInterface, name, this, slot);
    }
}

void PackageKitTransaction::package(const QDBusMessage &message)
{
    // A blocked update is held back by the system (a pinned or held package): it is not there to be had.
    if ((message.arguments().value(0).toUInt() & PackageKitInfoMask) == PackageKitInfoBlocked)
        return;
    const QString packageID = message.arguments().value(1).toString();
    if (!packageID.isEmpty())
        m_packageIDs.append(packageID);
}

void PackageKitTransaction::errorCode(const QDBusMessage &message)
{
    const uint code = message.arguments().value(0).toUInt();
    const QString details = message.arguments().value(1).toString();
    // Just stored: the transaction goes on until Finished. A second error replaces the first.
    m_reportedError = u"The system’s package service (PackageKit) reported an error (%1): %2"_s.arg(code).arg(details);
}

void PackageKitTransaction::finished(const QDBusMessage &message)
{
    const uint exit = message.arguments().value(0).toUInt();
    // The reported error goes before the exit code because it says more about what went wrong.
    if (m_reportedError)
        end(m_reportedError);
    else if (exit != PackageKitExitSuccess)
        end(u"The system’s package service (PackageKit) ended the request without success (%1)."_s.arg(exit));
    else
        end(std::nullopt);
}

void PackageKitTransaction::end(const std::optional<QString> &error)
{
    // Time-out, failed call and Finished can each get here; the first one decides the result and
    // later ones are ignored.
    if (m_ended)
        return;
    m_ended = true;
    if (m_timeout)
        m_timeout->invalidate();
    if (!m_path.isEmpty()) {
        subscribe(false);
        // Clearing the path keeps the destructor from unsubscribing again.
        m_path.clear();
    }
    deleteLater();
    // Moved into a local so that it and what it captured are released when this call ends. On an
    // error it also gets the IDs collected so far.
    const Handler handler = std::move(m_handler);
    if (handler)
        handler(m_packageIDs, error);
}

PackageKitUpdateService::PackageKitUpdateService(const QDBusConnection &bus, Configuration configuration)
    : m_bus(bus)
    , m_executablePath(std::move(configuration.executablePath))
    , m_userDriver(std::move(configuration.userDriver))
    , m_delegate(configuration.delegate)
{
}

PackageKitUpdateService::~PackageKitUpdateService()
{
    // Running transactions are children of the service and are destroyed with it, without calling
    // their handlers.
    if (m_timer)
        m_timer->invalidate();
}

// False means it was already started. With automatic checks off it still answers true, but
// schedules nothing.
bool PackageKitUpdateService::start()
{
    if (m_started)
        return false;
    m_started = true;
    if (!automaticallyChecksForUpdates())
        return true;
    // The wait is what remains of the interval, but at least FirstCheckDelay. If the interval were
    // 1000 and the first delay 60, a check 700 seconds ago would give 300, and one 990 seconds ago
    // would give 60 rather than 10.
    double delay = FirstCheckDelay;
    const QVariant last = UserDefaults::standard().objectForKey(LastCheckTimeKey);
    if (last.isValid()) {
        const double since = Date::now().secondsSince(Date::fromSecondsSinceReferenceDate(UserDefaults::standard().doubleForKey(LastCheckTimeKey)));
        // A last check in the future (the clock was set back) counts as long ago.
        if (since >= 0)
            delay = std::max(FirstCheckDelay, CheckInterval - since);
    }
    scheduleNextCheck(delay);
    return true;
}

void PackageKitUpdateService::scheduleNextCheck(double delay)
{
    // Drops the pending timer, so at most one check is scheduled at a time.
    if (m_timer)
        m_timer->invalidate();
    if (m_delegate)
        m_delegate->willScheduleUpdateCheck(delay);
    m_timer = Timer::scheduledTimer(delay, false, [guard = QPointer(this)](Timer &) {
        if (guard)
            guard->runScheduledCheck();
    });
}

void PackageKitUpdateService::runScheduledCheck()
{
    // The setting is read again when the timer fires. If it was turned off meanwhile, no further
    // check is scheduled from here.
    if (!automaticallyChecksForUpdates())
        return;
    check(CheckKind::Scheduled);
    // Set as soon as the check has begun, not when it ends, so a slow or failed check does not
    // hold up the next one.
    scheduleNextCheck(CheckInterval);
}

void PackageKitUpdateService::checkForUpdates()
{
    check(CheckKind::UserInitiated);
}

void PackageKitUpdateService::findInstalledPackage(PackageHandler handler)
{
    // The installed package is looked up until found, then remembered for the life of the service.
    // The remembered answer is still delivered through the main queue, after this method has
    // returned.
    if (m_installed) {
        MainQueue::async([handler = std::move(handler), installed = m_installed] { handler(installed, std::nullopt); });
        return;
    }
    const QList<QVariant> arguments {QVariant::fromValue(FilterInstalled), QStringList {m_executablePath}};
    runTransaction(u"SearchFiles"_s, arguments, [guard = QPointer(this), handler = std::move(handler)](const TransactionResult &result) {
        if (!guard)
            return;
        // The first ID that parses is taken. If none does and there was no error, the handler gets
        // two empty values: no package owns the executable.
        std::optional<PackageUpdate> installed;
        for (const QString &packageID : result.packageIDs) {
            if ((installed = packageFromPackageKitID(packageID)))
                break;
        }
        // Failures are not remembered, so the next check looks again.
        if (!result.error && installed)
            guard->m_installed = installed;
        handler(result.error ? std::nullopt : installed, result.error);
    });
}

void PackageKitUpdateService::check(CheckKind kind)
{
    if (m_checking) {
        // The check under way answers the person when it ends.
        if (kind == CheckKind::UserInitiated)
            m_userAskedDuringCheck = true;
        return;
    }
    m_checking = true;
    // Written when the check begins, so a check that fails also counts as the last one.
    UserDefaults::standard().setValue(LastCheckTimeKey, Date::now().secondsSinceReferenceDate);
    // Packages come from the system's sources, whatever feed the delegate names: it is asked and logged only.
    if (m_delegate) {
        if (const std::optional<QString> feed = m_delegate->feedURLString())
            qCInfo(lcPlatformUI, "Package update check: the feed %ls is not used; packages come from the system's sources", qUtf16Printable(*feed));
    }
    findInstalledPackage([guard = QPointer(this), kind](const std::optional<PackageUpdate> &installed, const std::optional<QString> &error) {
        if (!guard)
            return;
        // Both cases pass an error text on, so finishCheck() can rely on an installed package
        // whenever there is no error.
        if (error || !installed) {
            guard->finishCheck(
                kind, installed, std::nullopt, error ? error : std::optional(u"This copy of the program was not installed from a package of this system."_s));
            return;
        }
        guard->runTransaction(u"GetUpdates"_s, {QVariant::fromValue(FilterNone)}, [guard, kind, installed](const TransactionResult &result) {
            if (!guard)
                return;
            std::optional<PackageUpdate> update;
            for (const QString &packageID : result.packageIDs) {
                const std::optional<PackageUpdate> offered = packageFromPackageKitID(packageID);
                // Versions are compared for inequality, not order; the package service decides
                // what is an update. With foo 1.2 installed, offers "foo;1.2;…" and "bar;2.0;…"
                // are passed over and "foo;1.3;…" is taken. If several match, the last one wins.
                if (offered && offered->packageName == installed->packageName && offered->availableVersion != installed->installedVersion)
                    update = PackageUpdate {installed->packageName, installed->installedVersion, offered->availableVersion};
            }
            // An update seen before the transaction failed is dropped, so an error and an update
            // are not reported together.
            guard->finishCheck(kind, installed, result.error ? std::nullopt : update, result.error);
        });
    });
}

void PackageKitUpdateService::finishCheck(
    CheckKind kind, const std::optional<PackageUpdate> &installed, const std::optional<PackageUpdate> &update, const std::optional<QString> &error)
{
    // Cleared before anyone is told, so a delegate or driver can start a new check from its
    // callback.
    m_checking = false;
    // A user request made during a scheduled check turns its result into a user-initiated one, and
    // the flag is reset for the next check.
    if (std::exchange(m_userAskedDuringCheck, false))
        kind = CheckKind::UserInitiated;
    // Captures by value, because the driver may keep it and call it after this method has
    // returned.
    const auto showVersionHistory = [guard = QPointer(this), update] {
        if (guard && guard->m_delegate && update)
            guard->m_delegate->showVersionHistory(*update);
    };
    // Captures by reference, as it is called just within this method, and needs an update to be
    // present.
    const auto showUpdate = [&] {
        if (m_delegate) {
            m_delegate->willShowModalAlert();
            m_delegate->didGiveUserAttentionToUpdate(*update);
        }
        if (m_userDriver)
            m_userDriver->showUpdateAvailable(*update, showVersionHistory);
    };
    if (kind == CheckKind::UserInitiated) {
        if (update) {
            showUpdate();
            return;
        }
        // The delegate hears of the alert before the driver shows it.
        if (m_delegate)
            m_delegate->willShowModalAlert();
        if (!m_userDriver)
            return;
        // Tested first because the installed package can be empty when there is an error.
        if (error)
            m_userDriver->showCheckFailed(*error);
        else
            m_userDriver->showUpToDate(installed->packageName, installed->installedVersion);
        return;
    }
    // Nobody asked for a scheduled check, so its failure goes to the log and not to the screen.
    if (error) {
        qCInfo(lcPlatformUI, "Scheduled package update check failed: %ls", qUtf16Printable(*error));
        return;
    }
    if (!update)
        return;
    const bool immediateFocus = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // Without a delegate a found update is shown. A delegate can decline, and is then told of the
    // update just when it supports gentle reminders.
    const bool show = !m_delegate || m_delegate->shouldShowScheduledUpdate(immediateFocus);
    if (show) {
        if (m_delegate)
            m_delegate->willHandleShowingUpdate(true, *update);
        showUpdate();
    } else if (m_delegate && m_delegate->supportsGentleScheduledUpdateReminders()) {
        m_delegate->willHandleShowingUpdate(false, *update);
    }
}

void PackageKitUpdateService::runTransaction(const QString &method, const QList<QVariant> &arguments, TransactionHandler handler)
{
    // Not kept in a member: the service is its parent, and it deletes itself once it has ended.
    auto *transaction = new PackageKitTransaction(
        m_bus, method, arguments,
        [handler = std::move(handler)](const QStringList &packageIDs, const std::optional<QString> &error) {
            handler({packageIDs, error});
        },
        this);
    transaction->begin(TransactionTimeout);
}

} // namespace platform
