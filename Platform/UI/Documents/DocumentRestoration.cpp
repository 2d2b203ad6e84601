/*
 * Keeps the open documents and the places of their windows across launches in one XML property
 * list. invalidateRestorableState() starts a one-second timer, and when it fires
 * writeRestorableState() stores an entry for each document that has contents on disk.
 * restoreWindows() reads the same keys back, reopens the documents and returns geometry and state
 * to their windows. The restoring flag in the private data keeps that work from scheduling a write
 * of a half-restored session.
 */
#include <Platform/UI/Documents/DocumentController.h>

#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/PropertyList/PropertyList.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Documents/DocumentController_p.h>
#include <Platform/UI/Documents/RestorableState.h>
#include <Platform/UI/Logging.h>
#include <Platform/UI/Windows/WindowController.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSize>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace platform
{

RestorableState::~RestorableState() = default;

namespace
{

// Keys of the restoration file.
const QString documentsKey = u"Documents"_s;
const QString fileURLKey = u"FileURL"_s;
// Where the contents are read from: the document's file or, when it has none, its autosaved
// contents. In the second case the FileURL key is left out of the entry.
const QString contentsURLKey = u"ContentsURL"_s;
const QString typeKey = u"Type"_s;
const QString documentStateKey = u"DocumentState"_s;
const QString windowsKey = u"Windows"_s;
const QString frameKey = u"Frame"_s;
const QString contentSizeKey = u"ContentSize"_s;
const QString windowStateKey = u"State"_s;

// The order x, y, width, height is the file format that rectOfList() reads back.
QVariantList listOfRect(const QRect &rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// Answers nothing unless there are exactly four integers with a positive width and height, because
// the file may have been damaged or edited. {10, 20, 0, 300} is refused for its zero width, while
// a negative x or y is accepted, as a window may lie left of or above the origin.
std::optional<QRect> rectOfList(const QVariant &value)
{
    const QVariantList list = value.toList();
    if (list.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = list[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

std::optional<QSize> sizeOfList(const QVariant &value)
{
    const QVariantList list = value.toList();
    if (list.size() != 2)
        return std::nullopt;
    bool widthOK = false;
    bool heightOK = false;
    const int width = list[0].toInt(&widthOK);
    const int height = list[1].toInt(&heightOK);
    if (!widthOK || !heightOK || width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}

/**
 * Puts a window back where it was: the frame's corner, and the window's own size when it was kept. A window
 * not yet shown knows nothing of the window manager's frame, so giving it the frame's size would grow it by
 * the frame's title bar and borders at every launch.
 */
void restoreWindowGeometry(QWidget *window, const QRect &frame, const std::optional<QSize> &contentSize)
{
    // Without a usable content size the frame is all there is to go by.
    if (!contentSize) {
        setWindowFrame(window, frame);
        return;
    }
    window->resize(*contentSize);
    window->move(frame.topLeft());
}

QString defaultRestorationFilePath()
{
    // The variable counts only when it holds an absolute path; unset, empty or relative, it gives
    // way to .local/share in the home folder.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + u"/.local/share"_s;
    return QDir(base).filePath(u"Vantrel/Saved State/Windows.plist"_s);
}

} // namespace

QString DocumentController::restorationFilePath() const
{
    return d->restorationFilePath.isEmpty() ? defaultRestorationFilePath() : d->restorationFilePath;
}

void DocumentController::setRestorationFilePath(const QString &path)
{
    d->restorationFilePath = path;
}

void DocumentController::invalidateRestorableState()
{
    // A pending timer is left running rather than restarted, so steady changes can't put the write
    // off forever. Changes at 0 and 0.6 seconds both go into the write at 1 second.
    if (d->restoring || (d->restorationTimer && d->restorationTimer->isValid()))
        return;
    // The timer may outlive the controller, so the callback holds a guarded pointer and does
    // nothing once the controller is gone.
    d->restorationTimer = Timer::scheduledTimer(1.0, false, [controller = QPointer<DocumentController>(this)](Timer &) {
        if (!controller)
            return;
        if (const auto error = controller->writeRestorableState())
            qCWarning(lcPlatformUI).noquote() << u"Could not write the window restoration state: "_s + error->localizedDescription();
    });
}

std::optional<Error> DocumentController::writeRestorableState()
{
    // A direct call takes the place of the pending write. Dropping the timer also lets the next
    // invalidation schedule a new one.
    if (d->restorationTimer)
        d->restorationTimer->invalidate();
    d->restorationTimer.reset();
    QVariantList entries;
    for (Document *document : documents()) {
        // A document with neither a file nor autosaved contents is skipped, since there would be
        // nothing to reopen.
        const std::optional<QUrl> contents = document->fileURL() ? document->fileURL() : document->autosavedContentsFileURL();
        if (!contents)
            continue;
        QVariantMap entry;
        if (document->fileURL())
            entry.insert(fileURLKey, document->fileURL()->toString());
        entry.insert(contentsURLKey, contents->toString());
        entry.insert(typeKey, document->fileType());
        QVariantMap documentState;
        document->encodeRestorableState(documentState);
        entry.insert(documentStateKey, documentState);
        QVariantList windows;
        for (WindowController *controller : document->windowControllers()) {
            QVariantMap window;
            // A window not yet loaded has no geometry to store, but its map is still appended:
            // restoring matches windows to controllers by position, and a gap would shift the
            // later ones.
            if (controller->isWindowLoaded()) {
                window.insert(frameKey, listOfRect(windowFrame(controller->window())));
                window.insert(contentSizeKey, QVariantList {controller->window()->width(), controller->window()->height()});
            }
            QVariantMap state;
            // A controller that doesn't implement RestorableState gets an empty state map.
            if (const auto *restorable = dynamic_cast<const RestorableState *>(controller))
                restorable->encodeRestorableState(state);
            window.insert(windowStateKey, state);
            windows.append(window);
        }
        entry.insert(windowsKey, windows);
        entries.append(entry);
    }
    QString message;
    const auto bytes = PropertyList::toData(QVariantMap {{documentsKey, entries}}, PropertyList::Format::XML, &message);
    if (!bytes)
        return Error::withDescription(ErrorDomain, FileReadError, u"The window restoration state could not be encoded."_s, message);
    const QString path = restorationFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFileAtomically(std::filesystem::path(QFile::encodeName(path).toStdString()), *bytes);
}

// Answers how many documents were reopened, including those that were open already. A missing or
// unreadable file gives no entries, so the result is 0 and the notification is still posted.
int DocumentController::restoreWindows()
{
    d->restoring = true;
    int restored = 0;
    QFile file(restorationFilePath());
    std::optional<QVariant> stored;
    if (file.open(QIODevice::ReadOnly))
        stored = PropertyList::fromData(file.readAll());
    const QVariantList entries = stored ? stored->toMap().value(documentsKey).toList() : QVariantList();
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        const QUrl contents(entry.value(contentsURLKey).toString());
        const QString type = entry.value(typeKey).toString();
        // An entry without local contents or a type can't be reopened; it is skipped and the rest
        // go on.
        if (!contents.isLocalFile() || type.isEmpty())
            continue;
        std::optional<QUrl> fileURL;
        if (entry.contains(fileURLKey))
            fileURL = QUrl(entry.value(fileURLKey).toString());
        const auto result = reopenDocument(fileURL, contents, type, false);
        if (!result.document) {
            qCWarning(lcPlatformUI).noquote() << u"Could not restore "_s + contents.toLocalFile() + u": "_s
                    + (result.error ? result.error->localizedDescription() : QString());
            continue;
        }
        Document *document = result.document;
        struct Placement
        {
            // Guarded because showing the document may destroy a window before its frame is set
            // the second time.
            QPointer<QWidget> window;
            QRect frame;
            std::optional<QSize> contentSize;
        };
        std::vector<Placement> placements;
        // A document that was already open keeps its present windows and state and is merely
        // shown.
        if (!result.documentWasAlreadyOpen) {
            document->makeWindowControllers();
            const QVariantList windows = entry.value(windowsKey).toList();
            const QList<WindowController *> controllers = document->windowControllers();
            // Windows are paired by position up to the shorter list: with three stored and two
            // controllers, the third is ignored.
            for (qsizetype i = 0; i < std::min(windows.size(), controllers.size()); ++i) {
                const QVariantMap window = windows[i].toMap();
                if (const auto frame = rectOfList(window.value(frameKey)))
                    if (QWidget *widget = controllers[i]->window()) {
                        const std::optional<QSize> contentSize = sizeOfList(window.value(contentSizeKey));
                        restoreWindowGeometry(widget, *frame, contentSize);
                        placements.push_back({widget, *frame, contentSize});
                    }
                if (auto *restorable = dynamic_cast<RestorableState *>(controllers[i]))
                    restorable->restoreState(window.value(windowStateKey).toMap());
            }
            // The document's state comes last, when its window controllers exist and have been
            // given theirs.
            document->restoreState(entry.value(documentStateKey).toMap());
        }
        document->showWindows();
        // Once shown the window manager's decorations may be known: the frame is set again to include them.
        for (const Placement &placement : placements)
            if (placement.window)
                restoreWindowGeometry(placement.window, placement.frame, placement.contentSize);
        ++restored;
    }
    // Cleared before the notification, so observers find isRestoringWindows() false and their
    // changes can schedule a write again.
    d->restoring = false;
    NotificationCenter::defaultCenter().post(DidFinishRestoringWindowsNotification, this);
    return restored;
}

bool DocumentController::isRestoringWindows() const
{
    return d->restoring;
}

} // namespace platform
