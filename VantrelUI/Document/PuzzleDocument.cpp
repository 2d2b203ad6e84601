/*
 * Turns file bytes into a puzzle, ties it to the document, its windows and the library, and
 * encodes it again for saving or export. read() parses the bytes, notes what the reader lost and
 * hands the puzzle to setPuzzleModelObject(), which moves observers, step delegate and windows
 * over and reconciles the solving history. A foreign format then gives up its file URL and is
 * filed in the library, whose copy later decides how closing behaves. The private object carries
 * the shared state, such as the revert flag and the overlay generation; close() and the destructor
 * release the outside registrations.
 */
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Document/PuzzleDocument_p.h>

#include <VantrelUI/Document/ImportedPuzzlesSource.h>
#include <VantrelUI/Document/PuzzleDocumentError.h>
#include <VantrelUI/Logging.h>
#include <VantrelUI/VantrelUIBundle.h>
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <Gridscape/View/PuzzleView.h>

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleData.h>
#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteReadingLosses.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/SolvingStepDelegate.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Documents/DocumentController.h>
#include <Platform/UI/Documents/DocumentInteraction.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <mutex>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{

// One loader shared by all documents, made on first use and empty until setOverlayImageLoader()
// assigns through the returned reference.
PuzzleDocument::OverlayImageLoader &overlayImageLoader()
{
    static PuzzleDocument::OverlayImageLoader loader;
    return loader;
}

// Which of a standardized path's components another's begin with: a folder named "Vantrel2" is not inside "Vantrel".
bool isInsideFolder(const QString &path, const QString &folder)
{
    // Both paths are made absolute and cleaned first, so "/data/Vantrel/../Other/x" compares as
    // "/data/Other/x" and is not inside "/data/Vantrel". Symbolic links are not resolved.
    const QStringList pathParts = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(u'/', Qt::SkipEmptyParts);
    const QStringList folderParts = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).split(u'/', Qt::SkipEmptyParts);
    // A path with no more parts than the folder cannot lie inside it, so the folder itself gives
    // false. The test also keeps pathParts[i] in range below.
    if (folderParts.size() >= pathParts.size())
        return false;
    for (qsizetype i = 0; i < folderParts.size(); ++i)
        if (pathParts[i] != folderParts[i])
            return false;
    return true;
}

// The data folder is XDG_DATA_HOME when that is an absolute path, otherwise ~/.local/share; a
// relative value is ignored, as the XDG rules ask. With XDG_DATA_HOME=/data the result is
// /data/Vantrel.
QString libraryParentFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + u"/.local/share"_s;
    return QDir(base).filePath(u"Vantrel"_s);
}

// Call it only inside a catch block: elsewhere std::current_exception() is null and there is no
// error to convert.
platform::Error platformErrorOfCurrentException()
{
    return CrosswordPuzzleError::platformErrorOf(std::current_exception());
}

} // namespace

// Runs in three stages: steps, then step times, then entries. A change reported by either of the
// last two marks the document as holding contents other than its file's; the result of the first
// is deliberately dropped.
void PuzzleDocumentPrivate::reconcileWithLibrary(CrosswordPuzzle &puzzle)
{
    // The archive is held weakly and may go at any moment: it is asked again for each step.
    const std::optional<QUrl> fileURL = q->fileURL();
    if (auto archive = PuzzleArchive::shared()) {
        // During a revert the file wins, so the archive discards steps the file lacks. Any other
        // read reconciles the two histories instead; mixing the branches up would bring back steps
        // the user has just reverted.
        if (revertingToSaved)
            (void)archive->discardStepsMissingFrom(puzzle, fileURL);
        else
            (void)archive->reconcileSteps(puzzle, fileURL);
    }
    if (auto archive = PuzzleArchive::shared())
        if (archive->reconcileStepTimes(puzzle))
            q->updateChangeCount(platform::Document::ChangeType::readOtherContents);
    if (auto archive = PuzzleArchive::shared())
        if (archive->reconcileEntries(puzzle, fileURL).first > 0)
            q->updateChangeCount(platform::Document::ChangeType::readOtherContents);
}

void PuzzleDocumentPrivate::startOverlayDownload(const CrosswordPuzzle &puzzle)
{
    // The number taken here identifies this download. If it took 4 and a later start takes 5, the
    // callback holding 4 finds a mismatch and leaves the puzzle alone.
    const quint64 generation = ++overlayGeneration;
    // The loader works on a separate puzzle holding just the two overlay maps, so the document's
    // own puzzle stays untouched until the finished data is copied over in the callback.
    auto carrier = std::make_shared<CrosswordPuzzle>();
    carrier->setOverlayImageURLStrings(puzzle.overlayImageURLStrings());
    carrier->setOverlayImageData(puzzle.overlayImageData());
    const PuzzleDocument::OverlayImageLoader loader = overlayImageLoader();
    if (!loader)
        return; // nothing loads the images: the entries stay out
    // The callback may run long after this method returns, so it holds the document through a
    // QPointer, which turns null on destruction, and fetches the puzzle again instead of keeping a
    // reference to the one passed in.
    loader(carrier, [document = QPointer<PuzzleDocument>(q), carrier, generation] {
        // A newer read or the document's closing cancelled this download.
        if (!document || document->d->overlayGeneration != generation)
            return;
        if (!document->d->puzzle)
            return;
        CrosswordPuzzle &puzzle = *document->d->puzzle;
        puzzle.setOverlayImageData(carrier->overlayImageData());
        // The images are part of the puzzle now: the document's next save writes them, and an imported puzzle,
        // filed in the library before they arrived, has its library copy written again with them.
        document->updateChangeCount(platform::Document::ChangeType::done);
        // Only a document without a file but with a library copy needs this extra write; one with
        // a file of its own is covered by the change mark. A failed write is logged and the images
        // stay in memory.
        if (!document->fileURL() && puzzle.localPuzzleURL()) {
            if (const std::optional<platform::Error> error = CrosswordPuzzleDocument::writeBackToLocalFile(puzzle))
                qCWarning(lcVantrelUI).noquote() << u"The overlay images could not be stored in the library's copy: "_s + error->localizedDescription();
        }
        if (PuzzleWindowController *main = document->mainWindowController(); main && main->puzzleView())
            main->puzzleView()->updateOverlayImages();
    });
}

// Looks for the puzzle by content hash first and files the bytes only when no stored file turns
// up, so importing the same puzzle twice leads to one library copy. Either way localPuzzleURL() is
// set on success, which isHeldByLibraryCopy() depends on.
void PuzzleDocumentPrivate::archivePuzzleToLibrary(const QByteArray &data, CrosswordFormat format)
{
    const auto archive = PuzzleArchive::shared();
    if (!archive)
        return;
    if (const auto database = archive->puzzleDatabase(); database && puzzle) {
        std::optional<PuzzleRecord> record;
        try {
            record = database->getPuzzle(puzzle->contentHash());
        } catch (...) {
            record.reset(); // a failed look-up counts as not found
        }
        // A record alone is not enough: when the archive has no local file for it, control falls
        // through and the puzzle is saved again.
        if (record)
            if (const auto url = archive->localFileURL(*record)) {
                puzzle->setLocalPuzzleURL(*url);
                return;
            }
    }
    try {
        const auto source = PuzzleSource::puzzleSourceWithPropertyListDictionary(importedPuzzlesSourceDictionary());
        // The bytes are stored as they were read, with their original format, not re-encoded as
        // Across Lite.
        const auto url = archive->savePuzzle(PuzzleData(source, data, format, platform::Date::now()));
        if (url && puzzle)
            puzzle->setLocalPuzzleURL(*url);
    } catch (const std::exception &exception) {
        // A failure does not stop the import. The puzzle is left without a library URL from here,
        // so closing treats it like an ordinary untitled document.
        qCWarning(lcVantrelUI).noquote() << u"Failed to archive imported puzzle: "_s + QString::fromUtf8(exception.what());
    }
}

// Keeps opens and closes reported to cloud sync in pairs. Going from puzzle A to B reports A
// closed and then B opened; passing null reports the close and forgets the pair, so a second null
// does nothing. That is why close() and the destructor can both call it.
void PuzzleDocumentPrivate::reportOpenPuzzle(const std::shared_ptr<CrosswordPuzzle> &newPuzzle)
{
    if (reportedOpenPuzzle) {
        if (reportedOpenPuzzle->first == newPuzzle)
            return;
        VTCloudCoordinator::puzzleDidClose(reportedOpenPuzzle->second);
        if (!newPuzzle) {
            reportedOpenPuzzle.reset();
            return;
        }
    } else if (!newPuzzle) {
        return;
    }
    // The hash is stored with the puzzle so that the later close names exactly what was opened,
    // even if the puzzle would give another hash by then.
    const QString hash = newPuzzle->contentHash();
    reportedOpenPuzzle = std::make_pair(newPuzzle, hash);
    VTCloudCoordinator::puzzleDidOpen(hash);
}

PuzzleDocument::PuzzleDocument(QObject *parent)
    : platform::Document(parent)
    , d(std::make_unique<PuzzleDocumentPrivate>(this))
{
    // No sender is named, because the centre compares senders by address only; the file's URL
    // travels in the user information instead. Delivery is on the posting thread, so the handler
    // must not assume it runs on the main thread.
    d->remoteStepsObserver = platform::NotificationCenter::defaultCenter().addObserver(PuzzleNotification::remoteStepsReceived(), nullptr,
        platform::NotificationCenter::Delivery::PostingThread, [this](const platform::Notification &notification) { d->handleRemoteSteps(notification); });
    installWindowActions();
    // The second function validates the action: the export item is available only while the
    // document has a puzzle.
    setActionHandler(
        u"exportAsAcrossLite:"_s, [this](QObject *) { exportAsAcrossLite(); }, [this](const platform::UserInterfaceItem &) { return d->puzzle != nullptr; });
}

PuzzleDocument::~PuzzleDocument()
{
    // Open puzzles are counted per document: one destroyed without a close must not keep its puzzle open for ever.
    d->reportOpenPuzzle(nullptr);
    // The puzzle and the forwarder are shared and can outlive the document, so the forwarder is
    // detached before the document goes away.
    d->stepForwarder->detach();
    // The delegate is cleared only if it is still this document's forwarder; another owner may
    // have replaced it since.
    if (d->puzzle && d->puzzle->solvingStepDelegate() == d->stepForwarder)
        d->puzzle->setSolvingStepDelegate(nullptr);
}

QList<platform::DocumentType> PuzzleDocument::documentTypes()
{
    QList<platform::DocumentType> types;
    for (const PuzzleContentType &contentType : PuzzleContentType::declaredTypes()) {
        const CrosswordFormat format = CrosswordFormat::fromUTI(contentType.identifier());
        // Declared types whose format cannot be read are left out, so each type offered here can
        // be opened.
        if (!format.isReadable())
            continue;
        platform::DocumentType type;
        type.name = contentType.identifier();
        type.displayName = contentType.description();
        type.mimeTypes = {contentType.mimeType()};
        type.extensions = contentType.fileExtensions();
        // Writable formats get the editor role, read-only ones the viewer role. read() matches
        // this by detaching documents of foreign formats from their file.
        type.role = format.isWritable() ? platform::DocumentType::Role::editor : platform::DocumentType::Role::viewer;
        type.makeDocument = [] { return new PuzzleDocument; };
        types.append(type);
    }
    return types;
}

// Replaces the loader for downloads started afterwards; one already started runs with the copy it
// took.
void PuzzleDocument::setOverlayImageLoader(OverlayImageLoader loader)
{
    overlayImageLoader() = std::move(loader);
}

std::shared_ptr<CrosswordPuzzle> PuzzleDocument::puzzleModelObject() const
{
    return d->puzzle;
}

void PuzzleDocument::setPuzzleModelObject(std::shared_ptr<CrosswordPuzzle> puzzle)
{
    // Worked out before the member is overwritten. Setting the same puzzle again, or the first
    // puzzle, counts as no replacement and keeps the companion windows.
    const bool replacesPuzzle = d->puzzle && d->puzzle != puzzle;
    if (d->puzzle) {
        // The old puzzle may live on elsewhere, so its ties to this document are cut first;
        // otherwise its status changes would still mark this document edited.
        d->statusObserver.reset();
        d->puzzle->setContainedByKeyName(std::nullopt);
        if (d->puzzle->solvingStepDelegate() == d->stepForwarder)
            d->puzzle->setSolvingStepDelegate(nullptr);
    }
    d->puzzle = std::move(puzzle);
    // A document without windows is not reported open here; makeWindowControllers() reports it
    // once there is a window.
    if (!windowControllers().isEmpty())
        d->reportOpenPuzzle(d->puzzle);
    if (const auto current = d->puzzle) {
        // The observer is bound to this one puzzle as sender, so a status change in another open
        // document does not mark this one edited.
        d->statusObserver = platform::NotificationCenter::defaultCenter().addObserver(
            PuzzleNotification::puzzleStatusChanged(), current.get(), [this](const platform::Notification &) { updateChangeCount(ChangeType::done); });
        current->setContainedByKeyName(u"puzzleModelObject"_s);
        current->setToManyRelationship(false);
        current->setSolvingStepDelegate(d->stepForwarder);
        // Skipped while a restored untitled document is being read, for the reason given in
        // read(). Otherwise it runs before the windows adopt the puzzle, so they show the
        // reconciled state.
        if (!d->reconciliationDeferred)
            d->reconcileWithLibrary(*current);
    }
    synchronizeWindowTitles();
    // Windows made before this puzzle (a revert, an outside change, a restored library copy) must edit it and
    // not the puzzle they were built with, which nothing saves or files any more.
    for (platform::WindowController *controller : windowControllers())
        if (auto *puzzleWindow = qobject_cast<PuzzleWindowController *>(controller))
            puzzleWindow->adoptDocumentPuzzle();
    // The replay and completion windows were made with the old puzzle, which no step reaches any more.
    if (replacesPuzzle)
        d->releasePuzzleCompanions();
    Q_EMIT displayNameChanged();
    Q_EMIT puzzleModelObjectChanged();
}

std::shared_ptr<CrosswordPuzzle> PuzzleDocument::loadPuzzleModel(const QByteArray &data, const QString &utiType)
{
    // Whatever the reader throws leaves here as a PuzzleDocumentError, the one type read()
    // catches.
    try {
        return CrosswordPuzzle::fromData(data, utiType);
    } catch (...) {
        // The document's error says which format the file was read as and carries the reader's reason, so
        // that a truncated file and a file of another kind do not read the same.
        const platform::Error readerError = CrosswordPuzzleError::platformErrorOf(std::current_exception());
        throw PuzzleDocumentError(
            PuzzleDocumentError::Code::unrecognizedPuzzleFormatError, CrosswordFormat::fromUTI(utiType), readerError.localizedFailureReason());
    }
}

QList<std::shared_ptr<PuzzleClue>> PuzzleDocument::allClues() const
{
    return d->puzzle ? d->puzzle->allClues() : QList<std::shared_ptr<PuzzleClue>>();
}

bool PuzzleDocument::isPrintingAsDiagramless() const
{
    return d->printingAsDiagramless;
}

void PuzzleDocument::setIsPrintingAsDiagramless(bool diagramless)
{
    d->printingAsDiagramless = diagramless;
}

void PuzzleDocument::read(const QByteArray &data, const QString &typeName)
{
    std::shared_ptr<CrosswordPuzzle> puzzle;
    try {
        puzzle = loadPuzzleModel(data, typeName);
    } catch (const PuzzleDocumentError &error) {
        throw platform::ErrorException(error.toPlatformError());
    }
    // A restored untitled document reads its autosaved copy first; an imported puzzle then takes its library copy
    // (restoreState()). The autosaved puzzle is another puzzle to the library (the format drops part of what its
    // content hash covers): reconciled now, it would leave a puzzle row and a session of found entries behind.
    d->reconciliationDeferred = !fileURL() && documentController() && documentController()->isRestoringWindows();
    const CrosswordFormat format = CrosswordFormat::fromUTI(typeName);
    // Assigned on each read, so reading another format, or a complete file, clears earlier losses
    // and lets autosavesInPlace() return true again.
    d->readingLosses = format == CrosswordFormat::acrossLite ? acrossLiteReadingLosses(data) : QStringList();
    if (!d->readingLosses.isEmpty())
        qCInfo(lcVantrelUI).noquote() << u"The file is read without "_s + d->readingLosses.join(u", "_s) + u"; it is written only when it is saved"_s;
    // Must come before the overlay download, whose callback writes into the document's current
    // puzzle and gives up when there is none.
    setPuzzleModelObject(puzzle);

    const auto &urls = puzzle->overlayImageURLStrings();
    const auto &images = puzzle->overlayImageData();
    // A download starts only when images are missing: 3 URLs with 1 stored image gives 3 > 1 and
    // starts it, 3 with 3 does not. No data map counts as 0 images.
    if (urls && urls->size() > (images ? images->size() : 0))
        d->startOverlayDownload(*puzzle);

    if (format == CrosswordFormat::vantrel || format == CrosswordFormat::acrossLite)
        return; // edited in place
    // From here the document is untitled and typed as Across Lite, so saving asks for a new file
    // and leaves the foreign one as it was.
    setFileURL(std::nullopt);
    setFileType(CrosswordFormat::defaultUTI());
    updateChangeCount(ChangeType::readOtherContents);
    // Comes after setPuzzleModelObject(), because the look-up and the library URL both work on the
    // document's current puzzle.
    d->archivePuzzleToLibrary(data, format);
}

// Encodes for the type asked for, not the type read. Failures leave as platform::ErrorException,
// whether the puzzle is missing, the encoder fails or the type is neither of the two writable
// ones.
QByteArray PuzzleDocument::data(const QString &typeName)
{
    if (!d->puzzle)
        throw platform::ErrorException(PuzzleDocumentError(PuzzleDocumentError::Code::emptyDocumentError).toPlatformError());
    try {
        if (CrosswordFormat::isVantrelUTI(typeName))
            return CrosswordPuzzleDocument::vantrelDataRepresentation(*d->puzzle);
        if (CrosswordFormat::isAcrossLiteUTI(typeName))
            return AcrossLiteEncoder::acrossLiteDataRepresentation(*d->puzzle);
    } catch (const platform::ErrorException &) {
        // Passed on unchanged, since it already carries a platform error; the handler below
        // converts the other kinds.
        throw;
    } catch (...) {
        throw platform::ErrorException(platformErrorOfCurrentException());
    }
    throw platform::ErrorException(PuzzleDocumentError(PuzzleDocumentError::Code::unrecognizedPuzzleFormatError).toPlatformError());
}

bool PuzzleDocument::autosavesInPlace() const
{
    return d->readingLosses.isEmpty();
}

const QStringList &PuzzleDocument::readingLosses() const
{
    return d->readingLosses;
}

// Strips straight quotes from both ends, paired or not, and leaves those inside: "It's Late" in
// double quotes becomes It's Late. For a title of two quotes start reaches 2, the end, so nothing
// is left and the platform's name is used.
QString PuzzleDocument::displayName() const
{
    if (d->puzzle) {
        QString title = d->puzzle->title();
        static const QString quotes = u"\"'"_s;
        qsizetype start = 0;
        qsizetype end = title.size();
        while (start < end && quotes.contains(title.at(start)))
            ++start;
        while (end > start && quotes.contains(title.at(end - 1)))
            --end;
        title = title.mid(start, end - start);
        if (!title.isEmpty())
            return title;
    }
    return platform::Document::displayName();
}

std::optional<platform::Error> PuzzleDocument::revertToContentsOfURL(const QUrl &url, const QString &typeName)
{
    auto error = platform::Document::revertToContentsOfURL(url, typeName);
    // Only a successful revert has new contents to show; repaint() draws them at once instead of
    // waiting for the event loop.
    if (!error)
        if (QWidget *window = windowForSheet())
            window->repaint();
    return error;
}

void PuzzleDocument::revertDocumentToSaved()
{
    // The flag is how reconcileWithLibrary() learns, from deep inside the platform's reread, that
    // the file's history must win. The earlier value is put back afterwards, so a nested call does
    // not clear the flag for the outer one.
    const bool wasReverting = std::exchange(d->revertingToSaved, true);
    platform::Document::revertDocumentToSaved();
    d->revertingToSaved = wasReverting;
}

platform::Document *PuzzleDocument::duplicate(platform::Error *error)
{
    const std::optional<QUrl> url = fileURL();
    if (url && url->isLocalFile() && isInsideFolder(url->toLocalFile(), libraryParentFolder())) {
        // The platform's duplicate() sees an untitled document while the URL is away. It is put
        // back right after, so the original stays tied to its library file even when duplication
        // fails and returns null.
        setFileURL(std::nullopt);
        platform::Document *copy = platform::Document::duplicate(error);
        setFileURL(url);
        return copy;
    }
    return platform::Document::duplicate(error);
}

void PuzzleDocument::exportAsAcrossLite()
{
    platform::DocumentController *controller = documentController();
    if (!controller || !d->puzzle)
        return;
    const auto url = controller->interaction().runSavePanel(*this, {CrosswordFormat::defaultUTI()}, nullptr);
    // No URL means the panel was cancelled, which ends the export without an error.
    if (!url)
        return;
    std::optional<platform::Error> error;
    try {
        const QByteArray bytes = AcrossLiteEncoder::acrossLiteDataRepresentation(*d->puzzle);
        // Encoding finishes before the file is touched, and the atomic write keeps an existing
        // file intact if writing fails. The document's URL and change count are not involved.
        error = platform::writeFileAtomically(std::filesystem::path(QFile::encodeName(url->toLocalFile()).toStdString()), bytes);
    } catch (...) {
        error = platformErrorOfCurrentException();
    }
    if (error)
        controller->presentError(this,
            platform::Error::withDescription(PuzzleDocumentError::Domain, -1, VantrelUILocalizedString(u"Export Failed"_s), error->localizedDescription()));
}

bool PuzzleDocument::isChangedBySolver() const
{
    return d->changedBySolver;
}

// Sorts steps by two flags. A timer start changes nothing and returns early; a check marks the
// document edited; a typed letter also tells the puzzle windows, which matters for a paused timer.
void PuzzleDocument::puzzleDidApplyStep(bool changesPuzzle, bool typesEntry)
{
    // The timer's own starts and stops follow the window's activation, not the solver: opening a file and
    // looking at it leaves it as it was. The time counted is marked by the window when the timer stops.
    if (!changesPuzzle)
        return;
    d->changedBySolver = true;
    updateChangeCount(ChangeType::done);
    if (typesEntry)
        for (platform::WindowController *controller : windowControllers())
            if (auto *puzzleWindow = qobject_cast<PuzzleWindowController *>(controller))
                puzzleWindow->solverTypedIntoPuzzle();
}

void PuzzleDocument::pauseWindowTimers()
{
    for (platform::WindowController *controller : windowControllers())
        if (auto *puzzleWindow = qobject_cast<PuzzleWindowController *>(controller))
            puzzleWindow->pausePuzzleTimerAfterDeactivation();
}

void PuzzleDocument::applicationWillTerminate()
{
    pauseWindowTimers();
}

// Looks at the disk on each call, so a library copy deleted meanwhile makes this false, and
// closing then asks as for any untitled document.
bool PuzzleDocument::isHeldByLibraryCopy() const
{
    return !fileURL() && d->puzzle && d->puzzle->localPuzzleURL() && QFileInfo::exists(d->puzzle->localPuzzleURL()->toLocalFile());
}

void PuzzleDocument::synchronizeWindowTitles()
{
    // The platform's version runs first because it may set the edited mark that is cleared below;
    // in the other order the mark would come back.
    platform::Document::synchronizeWindowTitles();
    if (!isHeldByLibraryCopy())
        return;
    // Windows not loaded yet are passed over, as they show no mark to clear.
    for (platform::WindowController *controller : windowControllers())
        if (controller->isWindowLoaded())
            controller->window()->setWindowModified(false);
}

bool PuzzleDocument::canClose()
{
    // Comes before everything else, so that the time counted so far is in the puzzle when the
    // library is flushed or the platform offers to save.
    pauseWindowTimers();
    // An imported puzzle is untitled, but the library copy holds it with every step (written as each step is
    // applied): there is nothing to ask about, as for any puzzle of the library.
    if (isHeldByLibraryCopy()) {
        // Closing without a question relies on the library copy being complete, so writes still
        // waiting in the archive are carried out first.
        if (const auto archive = PuzzleArchive::shared())
            archive->flushPendingFileWrites();
        // The autosaved copy is no longer needed. Its file is removed and the URL cleared with it,
        // so the document does not go on pointing at a deleted file.
        if (const std::optional<QUrl> autosaved = autosavedContentsFileURL()) {
            QFile::remove(autosaved->toLocalFile());
            setAutosavedContentsFileURL(std::nullopt);
        }
        return true;
    }
    return platform::Document::canClose();
}

void PuzzleDocument::close()
{
    ++d->overlayGeneration; // cancels a running overlay download
    // Reported now and not left to destruction, which may come later; the destructor's own call
    // then finds nothing to report.
    d->reportOpenPuzzle(nullptr);
    d->remoteStepsObserver.reset();
    // The controller is moved into a local first, so the document no longer holds it while its
    // window closes, and it is released at the end of this block.
    if (auto replay = std::move(d->replayWindowController))
        replay->close();
    if (auto completion = std::move(d->completionWindowController)) {
        // Closing it must not call back into this closing document.
        completion->setWindowWillCloseHandler({});
        completion->close();
    }
    if (d->puzzleNotesController)
        d->puzzleNotesController->closePopover();
    // Runs last, once the companions are closed and the observers gone, so none of them acts on a
    // document the platform has already closed.
    platform::Document::close();
}
