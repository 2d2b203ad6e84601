#include <KTFoundation/Monitors/KTFileSystemEventMonitor.h>

#include <KTFoundation/Files/KTFilePath_p.h>
#include <KTFoundation/Files/KTFolderListing.h>
#include <KTFoundation/Logging.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <QDir>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

std::atomic<quint64> s_lastEventID {0};

constexpr uint32_t FolderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF
    | IN_DONT_FOLLOW | IN_EXCL_UNLINK | IN_ONLYDIR;

// How inotify's event bits map onto the event flags (inotify cannot tell more than this):
// - IN_CREATE → itemCreated; IN_DELETE → itemRemoved; both halves of a move (IN_MOVED_FROM, IN_MOVED_TO)
//   → itemRenamed, one event at the old and one at the new path, as a rename is reported elsewhere too.
// - IN_MODIFY and IN_CLOSE_WRITE → itemModified.
// - IN_ATTRIB → itemInodeMetaMod. Permission, owner, time, link-count and extended-attribute changes all
//   arrive as IN_ATTRIB, so itemChangeOwner and itemXattrMod are never set; finder info, clones and hard-link
//   bits have no counterpart.
// - IN_ISDIR → itemIsDir; otherwise itemIsSymlink when the item is (still) a symbolic link, else itemIsFile.
// - IN_DELETE_SELF or IN_MOVE_SELF of the watched folder itself → rootChanged at the folder. Moves of folders
//   above the watched one are not visible to inotify.
// - IN_Q_OVERFLOW → mustScanSubDirs | kernelDropped at the watched folder; IN_UNMOUNT → unmount.
KTFileSystemEventFlags flagsFor(uint32_t mask, const QString &path)
{
    KTFileSystemEventFlags flags;
    if (mask & IN_CREATE)
        flags.insert({KTFileSystemEventFlags::itemCreated});
    if (mask & IN_DELETE)
        flags.insert({KTFileSystemEventFlags::itemRemoved});
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO))
        flags.insert({KTFileSystemEventFlags::itemRenamed});
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        flags.insert({KTFileSystemEventFlags::itemModified});
    if (mask & IN_ATTRIB)
        flags.insert({KTFileSystemEventFlags::itemInodeMetaMod});
    if (mask & IN_ISDIR) {
        flags.insert({KTFileSystemEventFlags::itemIsDir});
    } else {
        struct stat st;
        const bool link = ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
        flags.insert({link ? KTFileSystemEventFlags::itemIsSymlink : KTFileSystemEventFlags::itemIsFile});
    }
    return flags;
}

} // namespace

class KTFileSystemEventMonitorPrivate : public std::enable_shared_from_this<KTFileSystemEventMonitorPrivate>
{
public:
    ~KTFileSystemEventMonitorPrivate()
    {
        flushItem.cancel();
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }

    bool watchTree(const QString &folder, bool reportContents)
    {
        const int wd = ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), FolderMask);
        if (wd < 0) {
            if (errno == ENOSPC && !warnedAboutLimit) {
                warnedAboutLimit = true;
                qCWarning(lcKTFoundation, "The inotify watch limit is reached; changes below %s are not seen", qUtf8Printable(folder));
            }
            return false;
        }
        folders[wd] = folder;
        const auto names = ktfiles::namesInFolder(folder);
        for (const QString &name : names.value_or(QStringList())) {
            const QString child = folder % u'/' % name;
            struct stat st;
            if (::lstat(QFile::encodeName(child).constData(), &st) != 0)
                continue;
            // Items that appeared in a new folder before its watch existed would otherwise go unseen.
            if (reportContents)
                add(child, S_ISDIR(st.st_mode) ? (IN_CREATE | IN_ISDIR) : IN_CREATE);
            if (S_ISDIR(st.st_mode) && recursive)
                watchTree(child, reportContents);
        }
        return true;
    }

    void forgetTree(const QString &folder)
    {
        for (auto it = folders.begin(); it != folders.end();) {
            if (it->second == folder || it->second.startsWith(folder + u'/')) {
                ::inotify_rm_watch(fd, it->first);
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    QString reportedPath(const QString &path) const
    {
        if (!considerPackagesAsFiles)
            return path;
        QString candidate = path;
        while (!candidate.isEmpty() && candidate != u"/"_s) {
            if (ktIsFilePackageAtPath(candidate))
                return candidate;
            const qsizetype slash = candidate.lastIndexOf(u'/');
            candidate = slash <= 0 ? QString() : candidate.left(slash);
        }
        return path;
    }

    void add(const QString &path, uint32_t mask) { add(path, flagsFor(mask, path)); }

    void add(const QString &path, KTFileSystemEventFlags flags)
    {
        pending.append({path, flags});
        scheduleFlush();
    }

    void scheduleFlush()
    {
        if (flushScheduled)
            return;
        flushScheduled = true;
        std::weak_ptr<KTFileSystemEventMonitorPrivate> weak = weak_from_this();
        flushItem = platform::MainQueue::asyncAfter(latency, [weak] {
            if (const auto self = weak.lock())
                self->flush();
        });
    }

    void flush()
    {
        flushScheduled = false;
        forgetUnpairedMoves();
        if (pending.isEmpty())
            return;
        // Packages are looked up at delivery, so a change of considerPackagesAsFiles applies to the next batch.
        QList<KTFileSystemEvent> batch;
        for (const auto &[path, flags] : std::exchange(pending, {})) {
            const QUrl url = QUrl::fromLocalFile(reportedPath(path));
            auto same = std::find_if(batch.begin(), batch.end(), [&url](const KTFileSystemEvent &event) { return event.url == url; });
            if (same != batch.end())
                same->eventFlags.insert(flags);
            else
                batch.append({url, flags, ++s_lastEventID});
        }
        try {
            handler(*q, batch);
        } catch (const std::exception &error) {
            qCWarning(lcKTFoundation, "A file-system event handler failed: %s", error.what());
        } catch (...) {
            qCWarning(lcKTFoundation, "A file-system event handler failed");
        }
    }

    void readEvents()
    {
        alignas(struct inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length <= 0)
                return;
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
                offset += ssize_t(sizeof(struct inotify_event) + event->len);
                handle(*event);
            }
        }
    }

    void handle(const struct inotify_event &event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            add(root, KTFileSystemEventFlags {KTFileSystemEventFlags::mustScanSubDirs, KTFileSystemEventFlags::kernelDropped});
            return;
        }
        const auto found = folders.find(event.wd);
        if (found == folders.end())
            return;
        const QString folder = found->second;
        if (event.mask & IN_IGNORED) {
            folders.erase(found);
            return;
        }
        if (event.mask & IN_UNMOUNT) {
            add(folder, KTFileSystemEventFlags {KTFileSystemEventFlags::unmount});
            return;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            // A subfolder's own removal or move is reported by its parent's watch; only the root is special.
            if (folder == root)
                add(root, KTFileSystemEventFlags {KTFileSystemEventFlags::rootChanged});
            return;
        }
        if (event.len == 0)
            return;
        const QString path = folder % u'/' % QFile::decodeName(QByteArray(event.name));
        if ((event.mask & IN_ISDIR) && (event.mask & IN_MOVED_FROM)) {
            // The matching IN_MOVED_TO (same cookie) follows when the folder stays inside the tree; until it
            // comes, or the batch is delivered without it, the folder's watches are kept.
            movedFolders[event.cookie] = path;
        }
        add(path, event.mask);
        if ((event.mask & IN_ISDIR) && (event.mask & IN_MOVED_TO)) {
            if (const auto from = movedFolders.find(event.cookie); from != movedFolders.end()) {
                // A move within the tree: the watches follow the folder, only their paths change, and its
                // contents are not new.
                renameTree(from->second, path);
                movedFolders.erase(from);
            } else {
                if (recursive)
                    watchTree(path, true); // moved in from outside: everything in it is new here
            }
        } else if ((event.mask & IN_ISDIR) && (event.mask & IN_CREATE) && recursive) {
            watchTree(path, true);
        }
    }

    void renameTree(const QString &from, const QString &to)
    {
        for (auto &[wd, folder] : folders) {
            if (folder == from)
                folder = to;
            else if (folder.startsWith(from + u'/'))
                folder = to + folder.mid(from.size());
        }
    }

    // Folders moved away whose other half never came: they left the tree, so their watches go.
    void forgetUnpairedMoves()
    {
        for (const auto &[cookie, folder] : std::exchange(movedFolders, {}))
            forgetTree(folder);
    }

    KTFileSystemEventMonitor *q = nullptr;
    KTFileSystemEventMonitor::ChangeHandler handler;
    QString root;
    double latency = 0;
    bool considerPackagesAsFiles = true;
    bool recursive = true;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::map<int, QString> folders;
    std::map<uint32_t, QString> movedFolders; // IN_MOVED_FROM of folders by cookie, awaiting IN_MOVED_TO
    QList<std::pair<QString, KTFileSystemEventFlags>> pending;
    bool flushScheduled = false;
    bool warnedAboutLimit = false;
    platform::WorkItem flushItem;
};

KTFileSystemEventMonitor::KTFileSystemEventMonitor()
    : d(std::make_shared<KTFileSystemEventMonitorPrivate>())
{
    d->q = this;
}

KTFileSystemEventMonitor::~KTFileSystemEventMonitor() = default;

std::unique_ptr<KTFileSystemEventMonitor> KTFileSystemEventMonitor::createForFolderOnly(const QUrl &folder, double latency, ChangeHandler changeHandler)
{
    return create(folder, latency, std::move(changeHandler), false);
}

std::unique_ptr<KTFileSystemEventMonitor> KTFileSystemEventMonitor::create(const QUrl &folder, double latency, ChangeHandler changeHandler)
{
    return create(folder, latency, std::move(changeHandler), true);
}

std::unique_ptr<KTFileSystemEventMonitor> KTFileSystemEventMonitor::create(const QUrl &folder, double latency, ChangeHandler changeHandler, bool recursive)
{
    if (!platform::MainQueue::isMainThread()) {
        qCWarning(lcKTFoundation, "Failed to start FSEvent streaming on main run loop");
        return nullptr;
    }
    std::unique_ptr<KTFileSystemEventMonitor> monitor(new KTFileSystemEventMonitor());
    KTFileSystemEventMonitorPrivate &p = *monitor->d;
    p.handler = std::move(changeHandler);
    p.latency = latency > 0 ? latency : 0;
    p.recursive = recursive;
    p.root = folder.isLocalFile() ? QDir::cleanPath(folder.toLocalFile()) : QString();
    p.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (p.root.isEmpty() || p.fd < 0 || !p.watchTree(p.root, false)) {
        qCWarning(lcKTFoundation, "Failed to create event stream");
        return nullptr;
    }
    p.notifier = std::make_unique<QSocketNotifier>(p.fd, QSocketNotifier::Read);
    KTFileSystemEventMonitorPrivate *raw = monitor->d.get();
    QObject::connect(p.notifier.get(), &QSocketNotifier::activated, p.notifier.get(), [raw] { raw->readEvents(); });
    return monitor;
}

bool KTFileSystemEventMonitor::considerPackagesAsFiles() const
{
    return d->considerPackagesAsFiles;
}

void KTFileSystemEventMonitor::setConsiderPackagesAsFiles(bool considerPackagesAsFiles)
{
    d->considerPackagesAsFiles = considerPackagesAsFiles;
}
