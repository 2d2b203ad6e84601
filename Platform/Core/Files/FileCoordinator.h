#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform
{

class SerialQueue;

/**
 * An object that shows a file or folder to the user and wants to hear when another party changes it.
 *
 * Register it with FileCoordinator::addFilePresenter() and remove it with removeFilePresenter() in its own
 * destructor, before its queue goes away: the coordinator keeps only a plain pointer. After a coordinated
 * write by a coordinator made for another presenter (or for none), the presenter of the written item is told
 * presentedItemDidChange() and the presenter of a folder above it presentedSubitemDidChange(), each as a
 * task on the presenter's operation queue. A presenter never hears of writes made by a coordinator made for
 * it.
 */
class PLATFORMCORE_EXPORT FilePresenter
{
public:
    virtual ~FilePresenter();

    /** The file URL of the presented item; nothing while it presents none. */
    virtual std::optional<QUrl> presentedItemURL() const = 0;
    /**
     * The queue on which the presenter's messages run. Asked each time a message is sent, from the thread of
     * the coordinated write; it must not take a coordinated claim itself.
     */
    virtual SerialQueue &presentedItemOperationQueue() = 0;

    /** Another party's coordinated write changed the presented item. Does nothing unless overridden. */
    virtual void presentedItemDidChange();
    /** Another party's coordinated write changed `url`, an item inside the presented folder. Does nothing unless overridden. */
    virtual void presentedSubitemDidChange(const QUrl &url);
};

/**
 * Coordinated access to files and folders: a claim to read or write an item that other coordinated readers
 * and writers honour, in this process and in other processes.
 *
 * In this process a registry of claims decides: a claim on a folder excludes every claim on the folder
 * itself or on anything inside it, and the reverse; claims on unrelated items never wait for each other.
 * Readers of one and the same item share it; a writer excludes everybody. (A reader of a folder and a reader
 * of an item inside it take turns, which keeps the locks between processes simple.)
 *
 * Between processes the claim is an advisory flock(2) on lock files kept in the folder
 * "vantrel-file-coordination" of the user's private runtime folder (privateRuntimeFolder()), one per item
 * path, named by the SHA-256 digest of the item's canonical path (symbolic links of the existing part
 * resolved) plus ".lock" (lockFilePath()). A lock file exists only while some process holds it: the last
 * holder removes it.
 * A claim on an item, file or folder, holds an exclusive lock on the lock file of its own path and a shared
 * lock on the lock file of every folder above it. So a claim on a folder in one process and a claim on the
 * folder or anything inside it in another exclude each other, and claims on two files never do. Other
 * processes therefore see every claim as a writer's. When the lock folder cannot be made, claims are
 * coordinated within the process only (one warning in the log).
 *
 * A claim waits until it is granted or cancelled: by cancel(), or by its time-out, which is measured on
 * platform::Clock (so a ManualClock moved past the deadline cancels a waiting claim at once). Waiting for
 * another process means looking again every few milliseconds. Once granted, the accessor runs on the calling
 * thread to its end however long it takes, and the claim ends when it returns (or throws; the exception
 * passes through).
 *
 * All functions are thread-safe. A thread that holds a claim and asks for a conflicting one waits for
 * itself until the time-out: callers that nest claims must run the inner work directly.
 *
 * \code
 * platform::FileCoordinator coordinator(presenter);
 * const auto error = coordinator.coordinateWriting(url, [&](const QUrl &writingURL) { save(writingURL); }, 10.0);
 * if (error && platform::FileCoordinator::isCancellation(*error))
 *     ...; // timed out
 * \endcode
 */
class PLATFORMCORE_EXPORT FileCoordinator
{
public:
    /** The domain of the coordinator's errors. */
    static inline const QString ErrorDomain = QStringLiteral("com.fenwary.platform.FileCoordinator");
    enum ErrorCode : long {
        /** The claim was cancelled (or timed out) before it was granted; the accessor did not run. */
        CancelledError = 1,
        /** An item URL is not a local file URL. */
        InvalidURLError = 2,
    };

    using Accessor = std::function<void(const QUrl &url)>;
    using ReadWriteAccessor = std::function<void(const QUrl &readingURL, const QUrl &writingURL)>;

    /** A coordinator whose writes are not reported to `filePresenter` (which may be null). */
    explicit FileCoordinator(FilePresenter *filePresenter = nullptr);
    ~FileCoordinator();
    FileCoordinator(const FileCoordinator &) = delete;
    FileCoordinator &operator=(const FileCoordinator &) = delete;

    /** Registers a presenter; the caller keeps it alive until removeFilePresenter(). Adding one twice has no effect. */
    static void addFilePresenter(FilePresenter *presenter);
    /** Unregisters a presenter; waits for a message of it that is running on another thread. */
    static void removeFilePresenter(const FilePresenter *presenter);
    /** The number of registered presenters. */
    static int filePresenterCount();

    /**
     * Claims `url` for reading, runs `accessor` with it and ends the claim. Returns nothing when the accessor
     * ran, else the error (CancelledError after cancel() or the time-out, in seconds, when given).
     */
    [[nodiscard]] std::optional<Error> coordinateReading(const QUrl &url, const Accessor &accessor, std::optional<double> timeout = std::nullopt);
    /** The same as a writer; presenters of the item and of folders above it hear of the write afterwards. */
    [[nodiscard]] std::optional<Error> coordinateWriting(const QUrl &url, const Accessor &accessor, std::optional<double> timeout = std::nullopt);
    /** One claim reading `readingURL` and writing `writingURL` (which may be the same item). */
    [[nodiscard]] std::optional<Error> coordinateReadingAndWriting(
        const QUrl &readingURL, const QUrl &writingURL, const ReadWriteAccessor &accessor, std::optional<double> timeout = std::nullopt);

    /** Cancels the claims of this coordinator that are waiting now; a granted claim runs on. Any thread. */
    void cancel();

    /** True for the error of a cancelled or timed-out claim. */
    static bool isCancellation(const Error &error);
    /**
     * How many claims of this process are blocked at this moment; a claim counts once its time-out is running
     * (for diagnostics and tests).
     */
    static int waitingClaimCount();
    /** The lock file another process locks for `url`; nothing for a URL that is not a local file URL. */
    static std::optional<std::filesystem::path> lockFilePath(const QUrl &url);

private:
    struct Item
    {
        std::filesystem::path path;
        bool writes = false;
    };

    std::optional<Error> coordinate(const std::vector<Item> &items, const std::function<void()> &accessor, std::optional<double> timeout);

    FilePresenter *m_filePresenter = nullptr;
};

} // namespace platform
