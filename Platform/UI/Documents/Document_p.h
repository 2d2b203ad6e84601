#pragma once

#include <Platform/Core/Dispatch/SerialQueue.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Documents/Document.h>

#include <QPointer>

#include <mutex>
#include <vector>

class QFileSystemWatcher;

namespace platform
{

class Timer;

/** What tells one version of a file from another: a rename-over write gives a new inode, any write a new time. */
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const FileStamp &) const = default;
    /** The stamp of the file at `url` now; nothing when it is missing or not a local file. */
    static std::optional<FileStamp> of(const QUrl &url);
};

class DocumentPrivate
{
public:
    explicit DocumentPrivate(Document *document);

    void setController(DocumentController *controller) { this->controller = controller; }
    void recordFileStamp();
    bool fileChangedSinceRecorded() const;
    void scheduleAutosave();
    void cancelAutosave();
    void autosaveTimerFired();
    void watchFile();
    void observeWindow(QWidget *window);
    bool handleWindowClose(QWidget *window);
    void setPresentedURL(const std::optional<QUrl> &url);
    QUrl newAutosaveURL() const;
    void removeAutosavedContents();

    Document *const q;
    QPointer<DocumentController> controller;
    std::optional<QUrl> fileURL;
    QString fileType;
    QString displayName;
    mutable QString untitledName;
    std::optional<FileStamp> fileStamp;
    /** The file the stamp was taken of. */
    std::optional<QUrl> stampedURL;
    std::optional<QDateTime> fileModificationDate;
    int changeCount = 0;
    bool readOtherContents = false;
    bool unautosaved = false;
    bool outsideChanges = false;
    bool autosaveFailed = false;
    bool closing = false;
    std::unique_ptr<UndoManager> undoManager;
    std::vector<ObserverToken> undoObservers;
    quint64 seenUndoSteps = 0;
    std::optional<QUrl> autosavedContentsFileURL;
    QList<QPointer<WindowController>> windowControllers;
    std::optional<QPageLayout> printInfo;
    std::shared_ptr<Timer> autosaveTimer;
    std::optional<double> firstUnautosavedChange;
    QFileSystemWatcher *watcher = nullptr;
    SerialQueue presenterQueue;
    // The presented URL is asked from the threads of coordinated writes.
    mutable std::mutex presentedURLMutex;
    std::optional<QUrl> presentedURL;
};

} // namespace platform
