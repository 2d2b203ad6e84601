#include "FileCoordinator.h"

#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/Core/Dispatch/WorkItem.h>
#include <Platform/Core/Files/PrivateRuntimeFolder.h>
#include <Platform/Core/Logging.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform
{

FilePresenter::~FilePresenter() = default;

void FilePresenter::presentedItemDidChange() { }

void FilePresenter::presentedSubitemDidChange(const QUrl &url)
{
    Q_UNUSED(url)
}

namespace
{

using Path = std::filesystem::path;

// How often a claim blocked only by another process's lock looks again: flock(2) offers no wake-up.
constexpr auto CrossProcessPollInterval = std::chrono::milliseconds(10);

// The path claims and lock files are keyed by: absolute, normalised, symbolic links of the existing part
// resolved, without a trailing separator.
std::string canonicalKey(const Path &path)
{
    std::error_code error;
    Path result = std::filesystem::weakly_canonical(path, error);
    if (error)
        result = path.lexically_normal();
    std::string text = result.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isInside(const std::string &folder, const std::string &item)
{
    if (item.size() <= folder.size() || item.compare(0, folder.size(), folder) != 0)
        return false;
    return folder.back() == '/' || item[folder.size()] == '/';
}

bool isRelated(const std::string &a, const std::string &b)
{
    return a == b || isInside(a, b) || isInside(b, a);
}

struct ClaimItem
{
    std::string path;
    bool writes = false;
};

bool conflicts(const ClaimItem &a, const ClaimItem &b)
{
    // Readers share only one and the same item; see the class documentation for why.
    return isRelated(a.path, b.path) && (a.writes || b.writes || a.path != b.path);
}

struct Claim
{
    const FileCoordinator *owner = nullptr;
    std::vector<ClaimItem> items;
    bool cancelled = false;
    // Set once the claim found itself blocked and its time-out (if any) is scheduled.
    bool isWaiting = false;
    std::vector<std::string> heldLocks;
};

bool conflicts(const Claim &a, const Claim &b)
{
    for (const ClaimItem &x : a.items) {
        for (const ClaimItem &y : b.items) {
            if (conflicts(x, y))
                return true;
        }
    }
    return false;
}

struct HeldLock
{
    int fd = -1;
    int count = 0;
    bool exclusive = false;
};

struct PresenterEntry
{
    FilePresenter *presenter = nullptr;
    // Held while a message of the presenter runs or is being queued, so removal waits for it.
    std::recursive_mutex mutex;
    bool removed = false;
};

struct Registry
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Claim *> granted;
    std::vector<std::shared_ptr<Claim>> waiting; // in arrival order
    std::map<std::string, HeldLock> locks; // by lock file path
    std::vector<std::shared_ptr<PresenterEntry>> presenters;
};

// Never destroyed: a claim may still end while the process exits.
Registry &registry()
{
    static Registry *instance = new Registry;
    return *instance;
}

SerialQueue &timeoutQueue()
{
    static SerialQueue *queue = new SerialQueue(u"com.fenwary.platform.FileCoordinator.timeouts"_s);
    return *queue;
}

std::optional<Path> makeLockFolder()
{
    const std::optional<Path> runtime = privateRuntimeFolder();
    if (!runtime) {
        qCWarning(lcPlatformCore) << "file coordination between processes is off: no private runtime folder";
        return std::nullopt;
    }
    const Path folder = *runtime / "vantrel-file-coordination";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcPlatformCore) << "file coordination between processes is off: cannot create" << folder.c_str() << std::strerror(errno);
        return std::nullopt;
    }
    struct stat info = {};
    // Somebody else's folder could hold locks that were never ours to honour.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        qCWarning(lcPlatformCore) << "file coordination between processes is off:" << folder.c_str() << "is not a folder of this user";
        return std::nullopt;
    }
    return folder;
}

const std::optional<Path> &lockFolder()
{
    static const std::optional<Path> folder = makeLockFolder();
    return folder;
}

Path lockFileForKey(const Path &folder, const std::string &key)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex();
    return folder / (digest.toStdString() + ".lock");
}

// The lock files a claim takes, each once, exclusive where any item needs it so: its own path exclusively,
// every folder above it shared.
std::map<std::string, bool> wantedLocks(const Claim &claim)
{
    std::map<std::string, bool> wanted;
    const std::optional<Path> &folder = lockFolder();
    if (!folder)
        return wanted;
    for (const ClaimItem &item : claim.items) {
        wanted[lockFileForKey(*folder, item.path).string()] = true;
        Path above = Path(item.path);
        while (above.has_relative_path()) {
            above = above.parent_path();
            const auto [it, inserted] = wanted.try_emplace(lockFileForKey(*folder, canonicalKey(above)).string(), false);
            Q_UNUSED(it)
            Q_UNUSED(inserted)
        }
    }
    return wanted;
}

// Whether the open lock file `fd` is still the one named `path`: a releasing process may have removed it
// between our open and our lock, and a lock on a removed file excludes nobody.
bool isStillNamed(int fd, const std::string &path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens and locks the lock file at `path` without waiting. Answers the descriptor, or -1 with errno set
// (EWOULDBLOCK: another process holds it).
int openLocked(const std::string &path, bool exclusive)
{
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        if (isStillNamed(fd, path))
            return fd;
        ::close(fd);
    }
}

// Ends this process's lock on a lock file and removes the file when no other process holds it, so the
// folder keeps only the lock files of claims in force. The file is removed only under an exclusive lock
// (which a shared one is turned into, or given up for, when nobody else holds one), and takers check that
// the file they locked still has its name (openLocked()).
void unlockAndRemove(int fd, const std::string &path, bool exclusive)
{
    if (exclusive || ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (isStillNamed(fd, path))
            ::unlink(path.c_str());
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

void releaseLocks(Registry &r, std::vector<std::string> &taken)
{
    for (const std::string &path : taken) {
        const auto it = r.locks.find(path);
        if (it == r.locks.end() || --it->second.count > 0)
            continue;
        if (it->second.fd >= 0)
            unlockAndRemove(it->second.fd, path, it->second.exclusive);
        r.locks.erase(it);
    }
    taken.clear();
}

// Takes every lock of the claim without waiting, or none. Called with the registry locked.
bool tryLocks(Registry &r, Claim &claim)
{
    for (const auto &[path, exclusive] : wantedLocks(claim)) {
        if (const auto it = r.locks.find(path); it != r.locks.end()) {
            // Held by a compatible claim of this process. The registry's rules keep the modes equal; should
            // they ever differ, wait rather than convert a lock, which flock(2) does not do atomically.
            if (it->second.exclusive != exclusive) {
                releaseLocks(r, claim.heldLocks);
                return false;
            }
            ++it->second.count;
            claim.heldLocks.push_back(path);
            continue;
        }
        const int fd = openLocked(path, exclusive);
        if (fd < 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                releaseLocks(r, claim.heldLocks);
                return false;
            }
            qCWarning(lcPlatformCore) << "cannot lock" << path.c_str() << std::strerror(error) << "- coordinating within this process only";
        }
        r.locks[path] = HeldLock {fd, 1, exclusive};
        claim.heldLocks.push_back(path);
    }
    return true;
}

bool blockedInProcess(const Registry &r, const Claim &claim)
{
    for (const Claim *other : r.granted) {
        if (conflicts(claim, *other))
            return true;
    }
    // Earlier waiting claims go first, so a stream of readers cannot starve a writer.
    for (const auto &other : r.waiting) {
        if (other.get() == &claim)
            break;
        if (conflicts(claim, *other))
            return true;
    }
    return false;
}

void cancelClaim(const std::weak_ptr<Claim> &weak)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (const auto claim = weak.lock()) {
        claim->cancelled = true;
        r.changed.notify_all();
    }
}

Error cancelledError()
{
    return Error::withDescription(FileCoordinator::ErrorDomain, FileCoordinator::CancelledError, u"The coordinated file access was cancelled."_s);
}

void notifyPresenters(const std::vector<std::string> &writtenPaths, const FilePresenter *excluded)
{
    if (writtenPaths.empty())
        return;
    Registry &r = registry();
    std::vector<std::shared_ptr<PresenterEntry>> entries;
    {
        std::lock_guard lock(r.mutex);
        entries = r.presenters;
    }
    for (const auto &entry : entries) {
        if (entry->presenter == excluded)
            continue;
        std::lock_guard lock(entry->mutex);
        if (entry->removed)
            continue;
        const std::optional<QUrl> url = entry->presenter->presentedItemURL();
        if (!url || !url->isLocalFile())
            continue;
        const std::string presented = canonicalKey(Path(url->toLocalFile().toStdString()));
        for (const std::string &written : writtenPaths) {
            if (presented == written) {
                entry->presenter->presentedItemOperationQueue().async([entry] {
                    std::lock_guard lock(entry->mutex);
                    if (!entry->removed)
                        entry->presenter->presentedItemDidChange();
                });
            } else if (isInside(presented, written)) {
                const QUrl subitem = QUrl::fromLocalFile(QString::fromStdString(written));
                entry->presenter->presentedItemOperationQueue().async([entry, subitem] {
                    std::lock_guard lock(entry->mutex);
                    if (!entry->removed)
                        entry->presenter->presentedSubitemDidChange(subitem);
                });
            }
        }
    }
}

} // namespace

FileCoordinator::FileCoordinator(FilePresenter *filePresenter)
    : m_filePresenter(filePresenter)
{
}

FileCoordinator::~FileCoordinator() = default;

void FileCoordinator::addFilePresenter(FilePresenter *presenter)
{
    if (!presenter)
        return;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto &entry : r.presenters) {
        if (entry->presenter == presenter)
            return;
    }
    auto entry = std::make_shared<PresenterEntry>();
    entry->presenter = presenter;
    r.presenters.push_back(std::move(entry));
}

void FileCoordinator::removeFilePresenter(const FilePresenter *presenter)
{
    Registry &r = registry();
    std::shared_ptr<PresenterEntry> removed;
    {
        std::lock_guard lock(r.mutex);
        const auto it = std::find_if(r.presenters.begin(), r.presenters.end(), [presenter](const auto &entry) { return entry->presenter == presenter; });
        if (it == r.presenters.end())
            return;
        removed = *it;
        r.presenters.erase(it);
    }
    std::lock_guard lock(removed->mutex);
    removed->removed = true;
}

int FileCoordinator::filePresenterCount()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return int(r.presenters.size());
}

std::optional<Error> FileCoordinator::coordinateReading(const QUrl &url, const Accessor &accessor, std::optional<double> timeout)
{
    if (!url.isLocalFile())
        return Error::withDescription(ErrorDomain, InvalidURLError, u"Only local files can be coordinated."_s);
    return coordinate(
        {Item {Path(url.toLocalFile().toStdString()), false}}, [&] { accessor(url); }, timeout);
}

std::optional<Error> FileCoordinator::coordinateWriting(const QUrl &url, const Accessor &accessor, std::optional<double> timeout)
{
    if (!url.isLocalFile())
        return Error::withDescription(ErrorDomain, InvalidURLError, u"Only local files can be coordinated."_s);
    return coordinate(
        {Item {Path(url.toLocalFile().toStdString()), true}}, [&] { accessor(url); }, timeout);
}

std::optional<Error> FileCoordinator::coordinateReadingAndWriting(
    const QUrl &readingURL, const QUrl &writingURL, const ReadWriteAccessor &accessor, std::optional<double> timeout)
{
    if (!readingURL.isLocalFile() || !writingURL.isLocalFile())
        return Error::withDescription(ErrorDomain, InvalidURLError, u"Only local files can be coordinated."_s);
    return coordinate(
        {Item {Path(readingURL.toLocalFile().toStdString()), false}, Item {Path(writingURL.toLocalFile().toStdString()), true}},
        [&] { accessor(readingURL, writingURL); }, timeout);
}

std::optional<Error> FileCoordinator::coordinate(const std::vector<Item> &items, const std::function<void()> &accessor, std::optional<double> timeout)
{
    auto claim = std::make_shared<Claim>();
    claim->owner = this;
    for (const Item &item : items)
        claim->items.push_back(ClaimItem {canonicalKey(item.path.is_absolute() ? item.path : std::filesystem::absolute(item.path)), item.writes});

    Registry &r = registry();
    WorkItem timeoutItem;
    {
        std::unique_lock lock(r.mutex);
        r.waiting.push_back(claim);
        bool timeoutScheduled = false;
        for (;;) {
            if (claim->cancelled) {
                std::erase(r.waiting, claim);
                r.changed.notify_all();
                lock.unlock();
                timeoutItem.cancel();
                return cancelledError();
            }
            const bool blocked = blockedInProcess(r, *claim);
            if (!blocked && tryLocks(r, *claim)) {
                std::erase(r.waiting, claim);
                r.granted.push_back(claim.get());
                break;
            }
            if (timeout && !timeoutScheduled) {
                timeoutScheduled = true;
                if (*timeout <= 0) {
                    claim->cancelled = true;
                    continue;
                }
                timeoutItem = timeoutQueue().asyncAfter(*timeout, [weak = std::weak_ptr<Claim>(claim)] { cancelClaim(weak); });
            }
            claim->isWaiting = true;
            if (blocked)
                r.changed.wait(lock);
            else
                r.changed.wait_for(lock, CrossProcessPollInterval);
        }
    }
    timeoutItem.cancel();

    // The claim ends however the accessor ends; presenters hear of writes even when it threw half-way.
    struct EndClaim
    {
        Registry &r;
        std::shared_ptr<Claim> claim;
        const FilePresenter *presenter;
        ~EndClaim()
        {
            try {
                end();
            } catch (...) {
                qCWarning(lcPlatformCore) << "a file presenter failed while hearing of a coordinated write";
            }
        }
        void end()
        {
            std::vector<std::string> written;
            for (const ClaimItem &item : claim->items) {
                if (item.writes)
                    written.push_back(item.path);
            }
            {
                std::lock_guard lock(r.mutex);
                std::erase(r.granted, claim.get());
                releaseLocks(r, claim->heldLocks);
                r.changed.notify_all();
            }
            notifyPresenters(written, presenter);
        }
    } endClaim {r, claim, m_filePresenter};
    accessor();
    return std::nullopt;
}

void FileCoordinator::cancel()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto &claim : r.waiting) {
        if (claim->owner == this)
            claim->cancelled = true;
    }
    r.changed.notify_all();
}

bool FileCoordinator::isCancellation(const Error &error)
{
    return error.domain() == ErrorDomain && error.code() == CancelledError;
}

int FileCoordinator::waitingClaimCount()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return int(std::count_if(r.waiting.begin(), r.waiting.end(), [](const auto &claim) { return claim->isWaiting; }));
}

std::optional<std::filesystem::path> FileCoordinator::lockFilePath(const QUrl &url)
{
    if (!url.isLocalFile() || !lockFolder())
        return std::nullopt;
    return lockFileForKey(*lockFolder(), canonicalKey(Path(url.toLocalFile().toStdString())));
}

} // namespace platform
