#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <KTFoundation/Monitors/KTFileSystemEventFlags.h>

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

/** One change in a watched folder tree. */
struct KTFOUNDATION_EXPORT KTFileSystemEvent
{
    /** The item the event is about, or the package that contains it (see considerPackagesAsFiles). */
    QUrl url;
    KTFileSystemEventFlags eventFlags;
    /** Increases with every event the process sees. */
    quint64 eventID = 0;

    bool operator==(const KTFileSystemEvent &) const = default;
};

class KTFileSystemEventMonitorPrivate;

/**
 * Watches one folder tree and hands batches of per-item events to a handler on the main thread.
 *
 * Built on inotify with a watch on every folder of the tree (folders created or moved in later are watched
 * as they appear, and the items already inside them are reported as created). A folder renamed or moved
 * within the tree is one rename (an event at its old and one at its new path); its watches follow it and
 * its contents are not reported. Events that arrive within
 * the latency of the first one are delivered together; events about the same URL within one batch are
 * merged into one event carrying all their flags. Nothing from before the monitor was created is reported.
 *
 * Owned by its creator (the handler gets it by reference); destroying it stops the watching. Create,
 * use and destroy it on the main thread.
 */
class KTFOUNDATION_EXPORT KTFileSystemEventMonitor
{
public:
    using ChangeHandler = std::function<void(KTFileSystemEventMonitor &monitor, const QList<KTFileSystemEvent> &events)>;

    /**
     * Starts watching \a folder. Returns null, after logging "Failed to create event stream", when the
     * folder cannot be watched, or "Failed to start FSEvent streaming on main run loop" when called off the
     * main thread. \a latency is in seconds (negative counts as 0).
     */
    [[nodiscard]] static std::unique_ptr<KTFileSystemEventMonitor> create(const QUrl &folder, double latency, ChangeHandler changeHandler);
    /**
     * Watches \a folder alone: changes of its own items, none below its subfolders (a file in the home folder
     * must not have the whole home tree watched). Otherwise as create().
     */
    [[nodiscard]] static std::unique_ptr<KTFileSystemEventMonitor> createForFolderOnly(const QUrl &folder, double latency, ChangeHandler changeHandler);
    ~KTFileSystemEventMonitor();
    KTFileSystemEventMonitor(const KTFileSystemEventMonitor &) = delete;
    KTFileSystemEventMonitor &operator=(const KTFileSystemEventMonitor &) = delete;

    /** When true (the default), an event inside a package is reported as an event of the innermost package. */
    bool considerPackagesAsFiles() const;
    void setConsiderPackagesAsFiles(bool considerPackagesAsFiles);

private:
    KTFileSystemEventMonitor();
    static std::unique_ptr<KTFileSystemEventMonitor> create(const QUrl &folder, double latency, ChangeHandler changeHandler, bool recursive);
    std::shared_ptr<KTFileSystemEventMonitorPrivate> d;
};
