/*
 * Records where an installation folder is at construction and reacts when it is later found
 * elsewhere or gone. Two sources lead to the same react() step: an inotify watch on the folder,
 * and a comparison of locations when the application becomes active. react() stops both, asks the
 * monitor's handler, then leaves the rest to the process-wide presenter and relauncher. Those two
 * hooks sit behind a mutex, while the per-monitor state has no lock and relies on the main thread.
 */
#include <KTFoundation/Monitors/KTAppMovementMonitor.h>

#include <KTFoundation/Logging.h>
#include <KTFoundation/Observers/KTMainActorObserver.h>
#include <KTFoundation/System/KTFoundationBundle.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Resources/Bundle.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>

#include <mutex>

#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

const QString KTApplicationDidBecomeActiveNotification = u"NSApplicationDidBecomeActiveNotification"_s;

namespace
{

// Guards the two hooks below, which all monitors share.
std::mutex s_hooksMutex;
KTAppMovementMonitor::AlertPresenter s_presenter;
KTAppMovementMonitor::Relauncher s_relauncher;

// The running executable, followed by the kernel through renames of the folders above it.
std::optional<QString> executablePath()
{
    const QString path = QFile::symLinkTarget(u"/proc/self/exe"_s);
    // The kernel appends " (deleted)" to the link target once the executable is unlinked, so such
    // a path no longer leads to a file that can be started.
    if (path.isEmpty() || path.endsWith(u" (deleted)"_s))
        return std::nullopt;
    return path;
}

std::optional<QString> executableFolder()
{
    const auto path = executablePath();
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).absolutePath();
}

void defaultRelaunch(const QString &installationFolder)
{
    const auto executable = executablePath();
    if (!executable)
        return;
    // The file name is kept and only the folder changes: /opt/App/tool with the new folder
    // /srv/App gives /srv/App/tool.
    const QString relocated = installationFolder % u'/' % QFileInfo(*executable).fileName();
    // mid(1) drops the program name, which startDetached supplies itself.
    QProcess::startDetached(relocated, QCoreApplication::arguments().mid(1));
    QCoreApplication::quit();
}

} // namespace

class KTAppMovementMonitorPrivate
{
public:
    ~KTAppMovementMonitorPrivate() { stop(); }

    void stop()
    {
        // The notifier goes before its descriptor is closed, so it never polls a closed or reused
        // number. Setting fd to -1 makes a second call harmless and turns isWatching() false.
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        observer.reset();
        handler = nullptr;
    }

    void react(KTAppMovementMonitor &q)
    {
        // Copied first because invalidate() clears the handler. An empty handler counts as
        // consent; one that returns false ends the matter without an alert.
        KTAppMovementMonitor::MovementHandler taken = handler;
        q.invalidate();
        if (taken && !taken(q))
            return;
        present(q);
    }

    void present(KTAppMovementMonitor &q)
    {
        KTAppMovementMonitor::AlertPresenter presenter;
        KTAppMovementMonitor::Relauncher relauncher;
        {
            // The hooks are copied under the lock and called after it is released, so a presenter
            // may itself call the setters without deadlocking on this non-recursive mutex.
            std::lock_guard lock(s_hooksMutex);
            presenter = s_presenter;
            relauncher = s_relauncher ? s_relauncher : defaultRelaunch;
        }
        if (!presenter) {
            qCWarning(lcKTFoundation, "%s %s", qUtf8Printable(messageText), qUtf8Printable(informativeText));
            return;
        }
        if (!presenter(q))
            return;
        q.invalidate();
        if (const auto location = currentLocation ? currentLocation() : std::nullopt)
            relauncher(*location);
    }

    KTAppMovementMonitor::MovementHandler handler;
    // Survives stop(), because present() asks it for the new folder after the watching has ended.
    KTAppMovementMonitor::LocationProvider currentLocation;
    std::optional<QString> originalLocation;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    platform::ObserverToken observer;
    QString messageText;
    QString informativeText;
    QString relaunchButtonText;
};

KTAppMovementMonitor::KTAppMovementMonitor()
    : KTAppMovementMonitor(executableFolder().value_or(QString()), executableFolder)
{
}

KTAppMovementMonitor::KTAppMovementMonitor(const QString &installationFolder, LocationProvider currentLocation)
    : d(std::make_shared<KTAppMovementMonitorPrivate>())
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    d->currentLocation = std::move(currentLocation);
    if (!installationFolder.isEmpty())
        d->originalLocation = QDir::cleanPath(installationFolder);

    const QVariant bundleName = platform::Bundle::mainBundle().infoValue(platform::Bundle::NameKey);
    const QString appName = bundleName.typeId() == QMetaType::QString ? bundleName.toString() : KTFoundationLocalizedString(u"This app"_s);
    d->messageText = KTFoundationLocalizedString(u"%@ was moved or renamed while open."_s).replace(u"%@"_s, appName);
    d->informativeText = KTFoundationLocalizedString(u"Moving an open application can cause unexpected behavior. Relaunch the application to continue."_s);
    d->relaunchButtonText = KTFoundationLocalizedString(u"Relaunch"_s);

    // An empty folder name leaves no location to compare with, so neither the watch nor the
    // observer is set up.
    if (!d->originalLocation)
        return;

    // Only the folder's own removal and renames matter; what happens inside it does not.
    d->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->fd >= 0 && ::inotify_add_watch(d->fd, QFile::encodeName(*d->originalLocation).constData(), IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        ::close(d->fd);
        d->fd = -1;
    }
    if (d->fd >= 0) {
        d->notifier = std::make_unique<QSocketNotifier>(d->fd, QSocketNotifier::Read);
        KTAppMovementMonitorPrivate *p = d.get();
        QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(), [this, p] {
            alignas(struct inotify_event) char buffer[4096];
            bool moved = false;
            for (ssize_t length; (length = ::read(p->fd, buffer, sizeof buffer)) > 0;) {
                for (ssize_t offset = 0; offset < length;) {
                    const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
                    // Records vary in length: each is a header plus len name bytes, so with a
                    // 16-byte header and len 0 the next one starts 16 bytes on.
                    offset += ssize_t(sizeof(struct inotify_event) + event->len);
                    moved = moved || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF));
                }
            }
            if (moved) {
                // Reacting tears the notifier down: leave its signal first.
                platform::MainQueue::async([weak = std::weak_ptr<KTAppMovementMonitorPrivate>(d), this] {
                    // If the monitor is destroyed before this runs, lock() fails and the captured
                    // this is not touched.
                    if (const auto alive = weak.lock())
                        alive->react(*this);
                });
            }
        });
    }

    // A strong reference here would form a cycle, as d owns the observer token that keeps this
    // callback.
    std::weak_ptr<KTAppMovementMonitorPrivate> weak = d;
    d->observer = ktAddMainActorObserver(
        platform::NotificationCenter::defaultCenter(), KTApplicationDidBecomeActiveNotification, nullptr, [weak, this](const platform::Notification &) {
            const auto p = weak.lock();
            if (!p || p->fd < 0)
                return;
            const auto now = p->currentLocation ? p->currentLocation() : std::nullopt;
            // With /opt/App recorded, /opt/App/ cleans to the same path and is ignored; /srv/App,
            // or no location at all, leads to react().
            if (now.has_value() == p->originalLocation.has_value() && (!now || QDir::cleanPath(*now) == *p->originalLocation))
                return;
            p->react(*this);
        });
}

KTAppMovementMonitor::~KTAppMovementMonitor() = default;

void KTAppMovementMonitor::setAlertPresenter(AlertPresenter presenter)
{
    std::lock_guard lock(s_hooksMutex);
    s_presenter = std::move(presenter);
}

void KTAppMovementMonitor::setRelauncher(Relauncher relauncher)
{
    std::lock_guard lock(s_hooksMutex);
    // An empty function brings back defaultRelaunch, which present() picks.
    s_relauncher = std::move(relauncher);
}

KTAppMovementMonitor::MovementHandler KTAppMovementMonitor::appMovementHandler() const
{
    return d->handler;
}

void KTAppMovementMonitor::setAppMovementHandler(MovementHandler handler)
{
    // Setting a handler after invalidate() stores it but does not resume watching.
    d->handler = std::move(handler);
}

void KTAppMovementMonitor::invalidate()
{
    d->stop();
}

bool KTAppMovementMonitor::isWatching() const
{
    return d->fd >= 0;
}

std::optional<QString> KTAppMovementMonitor::originalLocation() const
{
    return d->originalLocation;
}

QString KTAppMovementMonitor::alertMessageText() const
{
    return d->messageText;
}

QString KTAppMovementMonitor::alertInformativeText() const
{
    return d->informativeText;
}

QString KTAppMovementMonitor::alertRelaunchButtonText() const
{
    return d->relaunchButtonText;
}
