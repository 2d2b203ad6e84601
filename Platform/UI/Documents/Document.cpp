/*
 * Implements a file-backed document: reading, saving, autosaving, edit tracking, reaction to
 * changes made to the file by others, and closing together with its windows. Undo notifications
 * and direct calls feed updateChangeCount(), which marks the document edited and arms a timer that
 * ends in autosave(). Saves and autosaves meet in saveToURL(), which writes first and then updates
 * stamp, autosave copy and change count as the operation demands. The recorded file stamp is what
 * tells the document's own writes from someone else's, so it has to be taken again after a read or
 * write of the document's file. Presenter calls may come from another thread and hop to the main
 * queue.
 */
#include <Platform/UI/Documents/Document.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/Undo/UndoManager.h>
#include <Platform/UI/Documents/DocumentController.h>
#include <Platform/UI/Documents/DocumentInteraction.h>
#include <Platform/UI/Documents/Document_p.h>
#include <Platform/UI/Logging.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/WindowController.h>

#include <algorithm>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QUuid>
#include <QWidget>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

// Coordinated claims on a document's file wait at most this long, as every claim on a user's file does.
constexpr double coordinationTimeout = 10.0;

// Builds the path from the bytes QFile::encodeName() yields, so a name outside ASCII reaches the
// file system in the encoding Qt itself uses for files.
std::filesystem::path localPath(const QUrl &url)
{
    return std::filesystem::path(QFile::encodeName(url.toLocalFile()).toStdString());
}

// An ErrorException hands over the error it carries unchanged, with its domain, code and user
// info; from other exceptions just the what() text survives, read as UTF-8.
Error errorFromException(const std::exception &exception)
{
    if (const auto *withError = dynamic_cast<const ErrorException *>(&exception))
        return withError->error();
    return Error::withDescription(DocumentController::ErrorDomain, DocumentController::FileReadError, QString::fromUtf8(exception.what()));
}

// Errors that only say why (a subclass's) get the sentence saying what could not be done to which document.
Error describedError(const Error &error, const QString &description)
{
    if (error.userInfo().contains(Error::LocalizedDescriptionKey))
        return error;
    return error.withUserInfoValue(Error::LocalizedDescriptionKey, description);
}

Error savingError(const Error &error, const QString &displayName)
{
    return describedError(error, u"The document “%1” could not be saved."_s.arg(displayName));
}

// Uses the coordinator's own domain and cancel code, so that callers testing with
// FileCoordinator::isCancellation() treat the user's refusal like a cancelled claim and present no
// alert.
Error userCancelledError()
{
    return Error::withDescription(FileCoordinator::ErrorDomain, FileCoordinator::CancelledError, u"The operation was cancelled."_s);
}

// Runs `work`, turning any exception into the error it carries.
template<typename Work>
std::optional<Error> catching(Work &&work)
{
    try {
        work();
    } catch (const std::exception &exception) {
        return errorFromException(exception);
    }
    return std::nullopt;
}

// Sits on a document window as an event filter: it lets the document veto a close before the
// window handles it, and reports moves and resizes as changes of restorable state.
class WindowCloseFilter : public QObject
{
public:
    explicit WindowCloseFilter(DocumentPrivate *document, QObject *parent)
        : QObject(parent)
        , m_document(document)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The isWidgetType() test is what makes the static_cast below valid. Returning true
        // consumes the event, so the window's own close handling does not run.
        if (event->type() == QEvent::Close && watched->isWidgetType()) {
            if (!m_document->handleWindowClose(static_cast<QWidget *>(watched)))
                return false;
            event->ignore(); // the window stays open
            return true;
        }
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_document->controller)
            m_document->controller->invalidateRestorableState();
        return false;
    }

private:
    DocumentPrivate *m_document;
};

} // namespace

// Identifies a file's current contents by device, inode, size and modification time. Gives nullopt
// for a URL that is not local and when stat() fails, as it does for a missing file.
std::optional<FileStamp> FileStamp::of(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) != 0)
        return std::nullopt;
    // Seconds and nanoseconds are joined into one count of nanoseconds: 5 s and 250 ns give
    // 5'000'000'250. The cast to 64 bits comes before the multiplication so that it cannot
    // overflow a narrower type.
    return FileStamp {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

DocumentPrivate::DocumentPrivate(Document *document)
    : q(document)
    , presenterQueue(u"com.fenwary.platform.Document.presenter"_s)
{
}

// Takes the file as it is now for the state the document knows, and with that drops any pending
// note of outside changes. Call it after fileURL is set, because the stamp and stampedURL are both
// taken from it.
void DocumentPrivate::recordFileStamp()
{
    fileStamp = fileURL ? FileStamp::of(*fileURL) : std::nullopt;
    stampedURL = fileURL;
    fileModificationDate = fileURL ? std::optional<QDateTime>(QFileInfo(fileURL->toLocalFile()).lastModified()) : std::nullopt;
    // QFileInfo gives an invalid date for a file that does not exist; it is turned into no date at
    // all.
    if (fileModificationDate && !fileModificationDate->isValid())
        fileModificationDate.reset();
    outsideChanges = false;
}

// Compares the file's present stamp with the recorded one. A replacement of equal size still
// counts as a change because its inode or time differs, which is why the document's own atomic
// writes must be followed by recordFileStamp().
bool DocumentPrivate::fileChangedSinceRecorded() const
{
    if (!fileURL)
        return false;
    const auto now = FileStamp::of(*fileURL);
    // A file that went away is written again by the next save; only a different file is someone else's work.
    // The stamp says nothing about a file the document has not read or written since it was set.
    return now && stampedURL == fileURL && now != fileStamp;
}

// Restarts the timer on each change, so autosaving waits for a pause in editing, but no longer
// than the maximum delay after the first change that is not yet autosaved.
void DocumentPrivate::scheduleAutosave()
{
    if (closing)
        return;
    const double delay = controller ? controller->autosavingDelay() : 2.0;
    const double maximum = controller ? controller->autosavingMaximumDelay() : 15.0;
    const double now = Clock::current()->monotonicSeconds();
    if (!firstUnautosavedChange)
        firstUnautosavedChange = now;
    // With the defaults of 2 and 15 seconds and steady changes since second 100, a change at 110
    // is due at 112, while one at 114 is due at 115 and not 116, which leaves a delay of 1 second.
    const double due = std::min(now + delay, *firstUnautosavedChange + maximum);
    if (autosaveTimer)
        autosaveTimer->invalidate();
    // The weak pointer keeps a timer that fires after the document's deletion from touching it.
    autosaveTimer = Timer::scheduledTimer(std::max(0.0, due - now), false, [document = QPointer<Document>(q)](Timer &) {
        if (document)
            document->d->autosaveTimerFired();
    });
}

// Forgetting the first change matters as much as stopping the timer: otherwise the next edit would
// measure its maximum delay from a change already dealt with.
void DocumentPrivate::cancelAutosave()
{
    if (autosaveTimer)
        autosaveTimer->invalidate();
    autosaveTimer.reset();
    firstUnautosavedChange.reset();
}

// The timer has done its work, so its state is cleared before saving; a change made from here on
// starts a fresh waiting period. autosaveFailed stays set until updateChangeCount() resets it.
void DocumentPrivate::autosaveTimerFired()
{
    autosaveTimer.reset();
    firstUnautosavedChange.reset();
    if (closing || !unautosaved || autosaveFailed)
        return;
    if (const auto error = q->autosave()) {
        // One report per failure: the next change tries again.
        autosaveFailed = true;
        if (!FileCoordinator::isCancellation(*error) && controller)
            controller->presentError(q, q->willPresentError(savingError(*error, q->displayName())));
    }
}

// Keeps a separate copy of the URL under a mutex for presentedItemURL(), so that a reader on
// another thread does not touch fileURL, which the main thread changes without a lock.
void DocumentPrivate::setPresentedURL(const std::optional<QUrl> &url)
{
    std::lock_guard lock(presentedURLMutex);
    presentedURL = url;
}

// Points the one watcher at the current file. The watcher is created on first use and is a child
// of the document; the check for existence is there because a missing path cannot be watched.
void DocumentPrivate::watchFile()
{
    if (!watcher) {
        watcher = new QFileSystemWatcher(q);
        QObject::connect(watcher, &QFileSystemWatcher::fileChanged, q, [this](const QString &path) {
            // A file replaced by a rename leaves the watch list: watch the new one.
            if (QFileInfo::exists(path) && !watcher->files().contains(path))
                watcher->addPath(path);
            q->fileDidChangeOnDisk();
        });
    }
    if (!watcher->files().isEmpty())
        watcher->removePaths(watcher->files());
    if (fileURL && fileURL->isLocalFile() && QFileInfo::exists(fileURL->toLocalFile()))
        watcher->addPath(fileURL->toLocalFile());
}

// Installs the close filter once per window; the dynamic property marks windows that already have
// it, since a second filter would ask the user twice about one close. The window owns the filter.
void DocumentPrivate::observeWindow(QWidget *window)
{
    if (!window || window->property("platformDocumentCloseFilter").toBool())
        return;
    window->setProperty("platformDocumentCloseFilter", true);
    window->installEventFilter(new WindowCloseFilter(this, window));
    q->synchronizeWindowTitles();
}

// Decides about a close event: true means swallow it and keep the window, false means let it go
// through. close() sets closing first, so the close events it causes itself pass without another
// question.
bool DocumentPrivate::handleWindowClose(QWidget *window)
{
    if (closing)
        return false;
    // Another window of the document stays: this one only hides.
    int shown = 0;
    // The window being closed is still visible here and counts itself: with two windows showing
    // the count is 2 and no question is asked, with one it is 1 and the document is to close.
    for (const auto &controller : std::as_const(windowControllers))
        if (controller && controller->isWindowLoaded() && controller->window()->isVisible())
            ++shown;
    if (shown > 1)
        return false;
    if (!q->canClose())
        return true; // the event is swallowed: the window stays
    Q_UNUSED(window);
    // The window is still inside its close event, and close() schedules the deletion of its
    // controller, so the document closes on a later turn of the main queue.
    MainQueue::async([document = QPointer<Document>(q)] {
        if (document)
            document->close();
    });
    return false;
}

// Makes a fresh file name from a UUID in the controller's autosave folder, so untitled documents
// do not collide. The extension comes from the document type and is left out when the type is
// unknown or has none.
QUrl DocumentPrivate::newAutosaveURL() const
{
    const QString folder = controller ? controller->autosaveFolder() : QString();
    QString extension;
    if (controller)
        if (const auto type = controller->documentType(fileType))
            extension = type->preferredExtension();
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + (extension.isEmpty() ? QString() : u"."_s + extension);
    return QUrl::fromLocalFile(QDir(folder).filePath(name));
}

void DocumentPrivate::removeAutosavedContents()
{
    // When the autosaved contents and the document's file are the same file, it is the user's
    // document and must not be deleted; just the reference to it is dropped.
    if (autosavedContentsFileURL && autosavedContentsFileURL != fileURL)
        QFile::remove(autosavedContentsFileURL->toLocalFile());
    autosavedContentsFileURL.reset();
}

Document::Document(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<DocumentPrivate>(this))
{
    if (auto *controller = qobject_cast<DocumentController *>(parent))
        d->controller = controller;
    setActionHandler(u"saveDocument:"_s, [this](QObject *) { saveDocument(); });
    setActionHandler(u"saveDocumentAs:"_s, [this](QObject *) { saveDocumentAs(); });
    // The second function validates the action: reverting is offered when there is a file to read
    // again and edits to give up.
    setActionHandler(
        u"revertDocumentToSaved:"_s, [this](QObject *) { revertDocumentToSaved(); },
        [this](const UserInterfaceItem &) { return d->fileURL && isDocumentEdited(); });
    setActionHandler(u"duplicateDocument:"_s, [this](QObject *) {
        Error error;
        if (!duplicate(&error) && d->controller)
            d->controller->presentError(this, error);
    });
    setActionHandler(u"printDocument:"_s, [this](QObject *sender) { printDocument(sender); });
    FileCoordinator::addFilePresenter(this);
}

Document::~Document()
{
    // Before anything goes: a presenter message running on another thread finishes first.
    FileCoordinator::removeFilePresenter(this);
    d->cancelAutosave();
    // The observers' callbacks capture this document, so they are dropped before its members are
    // destroyed.
    d->undoObservers.clear();
}

const std::optional<QUrl> &Document::fileURL() const
{
    return d->fileURL;
}

// Moves the document to another URL and brings the presenter copy, the watcher and the window
// titles along. It does not record a stamp: until recordFileStamp() runs, stampedURL differs from
// the new URL and no outside change is reported.
void Document::setFileURL(const std::optional<QUrl> &url)
{
    if (d->fileURL == url)
        return;
    d->fileURL = url;
    d->setPresentedURL(url);
    d->watchFile();
    Q_EMIT fileURLChanged();
    Q_EMIT displayNameChanged();
    synchronizeWindowTitles();
}

const QString &Document::fileType() const
{
    return d->fileType;
}

void Document::setFileType(const QString &typeName)
{
    d->fileType = typeName;
}

// Picks an explicit name first, then the file name, then an untitled name. The untitled name is
// fetched from the controller once and kept, so that repeated calls do not use up further numbers
// or change the title.
QString Document::displayName() const
{
    if (!d->displayName.isEmpty())
        return d->displayName;
    if (d->fileURL)
        return d->fileURL->fileName();
    if (d->untitledName.isEmpty())
        d->untitledName = d->controller ? d->controller->nextUntitledDocumentName() : u"Untitled"_s;
    return d->untitledName;
}

void Document::setDisplayName(const QString &name)
{
    d->displayName = name;
    Q_EMIT displayNameChanged();
    synchronizeWindowTitles();
}

std::optional<QDateTime> Document::fileModificationDate() const
{
    return d->fileModificationDate;
}

DocumentController *Document::documentController() const
{
    return d->controller;
}

// Loads the bytes under a coordinated claim, then parses them with read() after the claim has
// ended, so slow parsing does not hold up others. Failures inside the claim are carried out in
// readError and thrown afterwards, not through the coordinator.
void Document::readFromURL(const QUrl &url, const QString &typeName)
{
    FileCoordinator coordinator(this);
    QByteArray bytes;
    std::optional<Error> readError;
    const auto claimError = coordinator.coordinateReading(
        url,
        [&](const QUrl &readingURL) {
            QFile file(readingURL.toLocalFile());
            if (!file.open(QIODevice::ReadOnly)) {
                readError = Error::withDescription(DocumentController::ErrorDomain, DocumentController::FileReadError,
                    u"The file “%1” couldn’t be opened."_s.arg(readingURL.fileName()), file.errorString())
                                .withUserInfoValue(Error::FilePathKey, readingURL.toLocalFile());
                return;
            }
            bytes = file.readAll();
        },
        coordinationTimeout);
    if (claimError)
        throw ErrorException(*claimError);
    if (readError)
        throw ErrorException(*readError);
    read(bytes, typeName);
}

void Document::writeToURL(const QUrl &url, const QString &typeName, SaveOperation operation)
{
    Q_UNUSED(operation);
    // The contents are produced before the claim is taken: if data() throws, the file has not been
    // touched, and others do not wait while it works.
    const QByteArray bytes = data(typeName);
    FileCoordinator coordinator(this);
    std::optional<Error> writeError;
    const auto claimError = coordinator.coordinateWriting(
        url, [&](const QUrl &writingURL) { writeError = writeFileAtomically(localPath(writingURL), bytes); }, coordinationTimeout);
    if (claimError)
        throw ErrorException(*claimError);
    if (writeError)
        throw ErrorException(*writeError);
}

// Puts the document's present type first if the controller can write it: types A, B, C with
// present type C give C, A, B. A present type that is not writable is not added.
QStringList Document::writableTypes() const
{
    QStringList types = d->controller ? d->controller->writableTypes() : QStringList();
    if (types.removeAll(d->fileType) > 0)
        types.prepend(d->fileType);
    return types;
}

// The URL and type are set before reading, so a subclass can consult or change them in its read.
// If reading fails the document has no URL again and the error is returned.
std::optional<Error> Document::initWithContentsOfURL(const QUrl &url, const QString &typeName)
{
    setFileURL(url);
    setFileType(typeName);
    if (auto error = catching([&] { readFromURL(url, typeName); })) {
        setFileURL(std::nullopt);
        return error;
    }
    // Reading may have made the document untitled (contents imported from another format).
    if (d->fileURL == url)
        d->recordFileStamp();
    return std::nullopt;
}

// Performs every kind of save. Nothing is updated until the write has succeeded, so a failed save
// leaves the edits, the URL and the autosave copy as they were. Must run on the main thread.
std::optional<Error> Document::saveToURL(const QUrl &url, const QString &typeName, SaveOperation operation)
{
    checkMainThread("Document::saveToURL");
    const bool ownFile = d->fileURL && *d->fileURL == url;
    // Asks before overwriting the document's own file when someone else changed it; saveTo is
    // exempt. Without a controller nobody can be asked, and the save counts as cancelled.
    if (ownFile && operation != SaveOperation::saveTo && (d->outsideChanges || d->fileChangedSinceRecorded())) {
        switch (d->controller ? d->controller->interaction().askAboutOutsideChange(*this) : DocumentInteraction::OutsideChangeChoice::cancel) {
        case DocumentInteraction::OutsideChangeChoice::overwrite:
            break;
        case DocumentInteraction::OutsideChangeChoice::revert:
            // A successful revert returns no error, so the caller sees the save as done although
            // the file was read and not written.
            return revertToContentsOfURL(url, d->fileType);
        case DocumentInteraction::OutsideChangeChoice::cancel:
            return userCancelledError();
        }
    }
    if (auto error = catching([&] { writeToURL(url, typeName, operation); }))
        return error;

    switch (operation) {
    case SaveOperation::save:
    case SaveOperation::autosaveInPlace:
        d->recordFileStamp();
        d->watchFile(); // the write put a new file in place of the one watched
        d->removeAutosavedContents();
        updateChangeCount(ChangeType::cleared);
        break;
    case SaveOperation::saveAs:
        d->removeAutosavedContents();
        // URL first, stamp after: recordFileStamp() stamps whatever fileURL names at that moment.
        setFileURL(url);
        setFileType(typeName);
        d->recordFileStamp();
        updateChangeCount(ChangeType::cleared);
        break;
    case SaveOperation::saveTo:
        break;
    case SaveOperation::autosaveElsewhere:
        // An untitled document keeps one autosave copy at most: a copy under another name is
        // deleted once the new one is written.
        if (d->autosavedContentsFileURL && *d->autosavedContentsFileURL != url)
            QFile::remove(d->autosavedContentsFileURL->toLocalFile());
        d->autosavedContentsFileURL = url;
        // The contents are now recoverable but not in the user's file, so the change count stays
        // and the document still shows as edited.
        d->unautosaved = false;
        d->cancelAutosave();
        break;
    }
    return std::nullopt;
}

// Reads the contents anew, and touches undo stack and change count only if that worked. The undo
// actions go because they describe steps on contents that are no longer there.
std::optional<Error> Document::revertToContentsOfURL(const QUrl &url, const QString &typeName)
{
    if (auto error = catching([&] { readFromURL(url, typeName); }))
        return error;
    if (d->undoManager)
        d->undoManager->removeAllActions();
    if (d->fileURL == url)
        d->recordFileStamp();
    updateChangeCount(ChangeType::cleared);
    Q_EMIT didRevert();
    return std::nullopt;
}

// Writes into the document's own file if it has one and autosaves in place, otherwise into a
// separate copy, reusing the location of an earlier copy. Does nothing when there is no change
// since the last save or autosave.
std::optional<Error> Document::autosave()
{
    if (!d->unautosaved)
        return std::nullopt;
    if (d->fileURL && autosavesInPlace())
        return saveToURL(*d->fileURL, d->fileType, SaveOperation::autosaveInPlace);
    QUrl target = d->autosavedContentsFileURL.value_or(d->newAutosaveURL());
    if (!QDir().mkpath(QFileInfo(target.toLocalFile()).absolutePath()))
        return Error::withDescription(DocumentController::ErrorDomain, DocumentController::FileReadError,
            u"The document “%1” could not be autosaved."_s.arg(displayName()), u"The autosave folder could not be created."_s);
    return saveToURL(target, d->fileType, SaveOperation::autosaveElsewhere);
}

// Returns whether the save went through. A cancellation is not presented to the user, but still
// gives false.
bool Document::saveDocument()
{
    if (!d->fileURL)
        return saveDocumentAs();
    if (const auto error = saveToURL(*d->fileURL, d->fileType, SaveOperation::save)) {
        if (!FileCoordinator::isCancellation(*error) && d->controller)
            d->controller->presentError(this, willPresentError(savingError(*error, displayName())));
        return false;
    }
    return true;
}

bool Document::saveDocumentAs()
{
    if (!d->controller)
        return false;
    QString type;
    const auto url = d->controller->interaction().runSavePanel(*this, writableTypes(), &type);
    if (!url)
        return false;
    // A panel that reports no type leaves the document's present type in force.
    if (type.isEmpty())
        type = d->fileType;
    if (const auto error = saveToURL(*url, type, SaveOperation::saveAs)) {
        if (!FileCoordinator::isCancellation(*error))
            d->controller->presentError(this, willPresentError(savingError(*error, displayName())));
        return false;
    }
    return true;
}

void Document::revertDocumentToSaved()
{
    if (!d->fileURL)
        return;
    if (const auto error = revertToContentsOfURL(*d->fileURL, d->fileType); error && d->controller)
        d->controller->presentError(this, willPresentError(describedError(*error, u"The document “%1” could not be read again."_s.arg(displayName()))));
}

// Takes the contents from memory, so unsaved edits are part of the copy. On failure it returns
// null and fills error, which may be null if the caller does not want it.
Document *Document::duplicate(Error *error)
{
    if (!d->controller) {
        if (error)
            *error
                = Error::withDescription(DocumentController::ErrorDomain, DocumentController::NoDocumentClassError, u"The document could not be duplicated."_s);
        return nullptr;
    }
    QByteArray bytes;
    if (auto failure = catching([&] { bytes = data(d->fileType); })) {
        if (error)
            *error = *failure;
        return nullptr;
    }
    return d->controller->makeUntitledDocument(bytes, d->fileType, true, error);
}

// The single place where edited state changes. Each change other than cleared also needs
// autosaving, an undo included, and lets a failed autosave be tried again.
void Document::updateChangeCount(ChangeType change)
{
    const bool wasEdited = isDocumentEdited();
    switch (change) {
    case ChangeType::done:
    case ChangeType::redone:
        ++d->changeCount;
        break;
    case ChangeType::undone:
        // The count may go below zero: undoing one step right after a save gives -1, which is
        // nonzero and therefore edited, as the contents no longer match the file.
        --d->changeCount;
        break;
    case ChangeType::cleared:
        d->changeCount = 0;
        d->readOtherContents = false;
        d->unautosaved = false;
        d->autosaveFailed = false;
        d->cancelAutosave();
        break;
    case ChangeType::readOtherContents:
        d->readOtherContents = true;
        break;
    }
    if (change != ChangeType::cleared) {
        d->unautosaved = true;
        d->autosaveFailed = false;
        d->scheduleAutosave();
    }
    // Signals just the transitions: three edits on an unedited document emit once, when the count
    // goes from 0 to 1.
    if (wasEdited != isDocumentEdited()) {
        Q_EMIT documentEditedChanged(isDocumentEdited());
        synchronizeWindowTitles();
    }
}

bool Document::isDocumentEdited() const
{
    return d->changeCount != 0 || d->readOtherContents;
}

bool Document::hasUnautosavedChanges() const
{
    return d->unautosaved;
}

// Created on first use, with its notifications tied to the change count. Observers are registered
// for this manager alone, so other documents' undo steps are not counted here.
UndoManager *Document::undoManager()
{
    if (!d->undoManager) {
        d->undoManager = std::make_unique<UndoManager>();
        UndoManager *manager = d->undoManager.get();
        auto &center = NotificationCenter::defaultCenter();
        // A step counts once, when it is closed (or, without event grouping, when it is registered).
        const auto stepRecorded = [this, manager](const Notification &) {
            // Two notifications can announce the same step; comparing the number of recorded steps
            // with the last one seen makes the second a no-op.
            if (manager->recordedStepCount() != d->seenUndoSteps) {
                d->seenUndoSteps = manager->recordedStepCount();
                updateChangeCount(ChangeType::done);
            }
        };
        d->undoObservers.push_back(center.addObserver(UndoManager::DidCloseUndoGroupNotification, manager, stepRecorded));
        d->undoObservers.push_back(center.addObserver(UndoManager::CheckpointNotification, manager, stepRecorded));
        d->undoObservers.push_back(
            center.addObserver(UndoManager::DidUndoChangeNotification, manager, [this](const Notification &) { updateChangeCount(ChangeType::undone); }));
        d->undoObservers.push_back(
            center.addObserver(UndoManager::DidRedoChangeNotification, manager, [this](const Notification &) { updateChangeCount(ChangeType::redone); }));
    }
    return d->undoManager.get();
}

bool Document::hasOutsideChanges() const
{
    return d->outsideChanges;
}

const std::optional<QUrl> &Document::autosavedContentsFileURL() const
{
    return d->autosavedContentsFileURL;
}

void Document::setAutosavedContentsFileURL(const std::optional<QUrl> &url)
{
    d->autosavedContentsFileURL = url;
}

// The document becomes the controller's parent. A window that is already loaded is observed at
// once, a later one through windowLoaded; null and repeated controllers are ignored.
void Document::addWindowController(WindowController *controller)
{
    if (!controller || d->windowControllers.contains(controller))
        return;
    controller->setParent(this);
    controller->setDocument(this);
    d->windowControllers.append(controller);
    if (controller->isWindowLoaded())
        d->observeWindow(controller->window());
    connect(controller, &WindowController::windowLoaded, this, [this](QWidget *window) { d->observeWindow(window); });
}

void Document::removeWindowController(WindowController *controller)
{
    if (!d->windowControllers.removeOne(controller))
        return;
    // Cut the connection first, so that a window loaded before the deferred deletion is not
    // observed for this document.
    disconnect(controller, nullptr, this, nullptr);
    controller->setDocument(nullptr);
    controller->deleteLater();
}

// Returns a fresh list without controllers that have been deleted meanwhile, so callers can loop
// over it while the document's own list changes.
QList<WindowController *> Document::windowControllers() const
{
    QList<WindowController *> controllers;
    for (const auto &controller : std::as_const(d->windowControllers))
        if (controller)
            controllers.append(controller);
    return controllers;
}

void Document::showWindows()
{
    for (WindowController *controller : windowControllers())
        controller->showWindow();
    synchronizeWindowTitles();
}

void Document::synchronizeWindowTitles()
{
    const QString name = displayName();
    for (WindowController *controller : windowControllers()) {
        if (!controller->isWindowLoaded())
            continue;
        QWidget *window = controller->window();
        // Qt shows the [*] placeholder as the platform's modified mark when windowModified is set,
        // so the title has to contain it before the next call.
        window->setWindowTitle(name + u"[*]"_s);
        window->setWindowModified(isDocumentEdited());
    }
}

QWidget *Document::windowForSheet() const
{
    for (WindowController *controller : windowControllers())
        if (controller->isWindowLoaded())
            return controller->window();
    return nullptr;
}

// Settles unsaved changes and tells whether closing may go on; it does not close anything. It may
// block on a question to the user.
bool Document::canClose()
{
    // Both tests are needed: an edit that was undone leaves the count at 0 but the autosaved
    // contents out of date.
    if (!isDocumentEdited() && !hasUnautosavedChanges())
        return true;
    if (d->fileURL && autosavesInPlace()) {
        const auto error = saveToURL(*d->fileURL, d->fileType, SaveOperation::autosaveInPlace);
        if (!error)
            return true;
        // A cancelled save means the user wants to stay. Other failures are presented, and then
        // the user is asked what to do with the changes.
        if (FileCoordinator::isCancellation(*error))
            return false;
        if (d->controller)
            d->controller->presentError(this, willPresentError(savingError(*error, displayName())));
    }
    if (!d->controller)
        return false;
    switch (d->controller->interaction().askToSaveChanges(*this)) {
    case DocumentInteraction::SaveChoice::save:
        return saveDocumentAs();
    case DocumentInteraction::SaveChoice::dontSave:
        d->removeAutosavedContents();
        return true;
    case DocumentInteraction::SaveChoice::cancel:
        return false;
    }
    return false;
}

// Closes without asking; canClose() comes first where the user should have a say. The flag makes
// repeated calls harmless and stops autosaving and file reactions; the document is deleted later
// by the event loop, after didClose has gone out.
void Document::close()
{
    if (d->closing)
        return;
    d->closing = true;
    d->cancelAutosave();
    for (WindowController *controller : windowControllers()) {
        controller->close();
        controller->deleteLater();
    }
    d->windowControllers.clear();
    if (d->controller)
        d->controller->removeDocument(this);
    Q_EMIT didClose();
    deleteLater();
}

void Document::encodeRestorableState(QVariantMap &state) const
{
    Q_UNUSED(state);
}

void Document::restoreState(const QVariantMap &state)
{
    Q_UNUSED(state);
}

void Document::invalidateRestorableState()
{
    if (d->controller)
        d->controller->invalidateRestorableState();
}

QPageLayout Document::printInfo() const
{
    if (d->printInfo)
        return *d->printInfo;
    return d->controller ? d->controller->defaultPrintInfo() : QPageLayout();
}

void Document::setPrintInfo(const QPageLayout &layout)
{
    d->printInfo = layout;
}

void Document::printDocument(QObject *sender)
{
    Q_UNUSED(sender);
    print({}, true, {});
}

// The base behaviour is to refuse: it presents an error if there is a controller and reports false
// to the callback, so a caller waiting for didPrint still gets its answer.
void Document::print(const QVariantMap &printSettings, bool showPrintPanel, std::function<void(bool success)> didPrint)
{
    Q_UNUSED(printSettings);
    Q_UNUSED(showPrintPanel);
    if (d->controller)
        d->controller->presentError(this,
            Error::withDescription(
                DocumentController::ErrorDomain, DocumentController::NoDocumentClassError, u"The document “%1” cannot be printed."_s.arg(displayName())));
    if (didPrint)
        didPrint(false);
}

// Returns a copy made under the lock, as the caller may be on another thread while setFileURL()
// replaces the URL.
std::optional<QUrl> Document::presentedItemURL() const
{
    std::lock_guard lock(d->presentedURLMutex);
    return d->presentedURL;
}

SerialQueue &Document::presentedItemOperationQueue()
{
    return d->presenterQueue;
}

void Document::presentedItemDidChange()
{
    // On the presenter queue: the document itself is main-thread state.
    MainQueue::async([document = QPointer<Document>(this)] {
        if (document)
            document->fileDidChangeOnDisk();
    });
}

// Reached from both the file watcher and the presenter, possibly twice for one change. The stamp
// test drops the second call after a successful revert, as well as notices about the document's
// own saves.
void Document::fileDidChangeOnDisk()
{
    if (d->closing || !d->fileURL || !d->fileChangedSinceRecorded())
        return;
    if (isDocumentEdited() || hasUnautosavedChanges()) {
        // The edits stay; the next save asks before it overwrites the other party's file.
        d->outsideChanges = true;
        return;
    }
    // With no edits to lose, the new contents are read in without asking.
    if (const auto error = revertToContentsOfURL(*d->fileURL, d->fileType); error && d->controller)
        d->controller->presentError(this, willPresentError(describedError(*error, u"The document “%1” could not be read again."_s.arg(displayName()))));
}

} // namespace platform
