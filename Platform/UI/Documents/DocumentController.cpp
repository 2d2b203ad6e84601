/*
 * Keeps the table of document types and the list of open documents, and turns files, autosaved
 * copies or raw bytes into documents in that list. An opening runs in a fixed order: look for an
 * open document of the file, find the type, make the document with the type's factory, read, add,
 * then make and show windows. Until it is added, a document belongs to the function making it,
 * which deletes it when reading fails. Low-level steps hand errors back as values; the action
 * handlers, the panel path and the autosave pass show them through the installed interaction.
 */
#include <Platform/UI/Documents/DocumentController.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Documents/DocumentController_p.h>
#include <Platform/UI/Documents/DocumentInteraction.h>
#include <Platform/UI/Documents/Document_p.h>
#include <Platform/UI/Threading/MainThreadChecker.h>
#include <Platform/UI/Windows/WindowController.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QPageSize>
#include <QPointer>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

// A QPointer becomes null by itself when the controller is destroyed, so the next controller
// constructed after that takes the shared role. Controllers that already exist are not promoted.
QPointer<DocumentController> s_shared;

QString defaultAutosaveFolderPath()
{
    // A relative XDG_DATA_HOME counts as unset, as the XDG base directory rules ask: "data" gives
    // a folder under ~/.local/share, not one that depends on the working folder. The path is only
    // put together here; no folder is created.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + u"/.local/share"_s;
    return QDir(base).filePath(u"Vantrel/Autosave Information"_s);
}

} // namespace

DocumentController::DocumentController(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    if (!s_shared) {
        s_shared = this;
        Application::setDocumentController(this);
    }
    setActionHandler(u"newDocument:"_s, [this](QObject *) {
        Error error;
        if (!openUntitledDocument(true, &error))
            presentError(nullptr, error);
    });
    setActionHandler(u"openDocument:"_s, [this](QObject *) { openDocumentFromPanel(); });
    // The quit work hangs on the application object, so a controller constructed before
    // QCoreApplication exists gets no autosave and no state write at quit.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            // The order matters. Documents first bring their contents up to date, then the
            // autosave writes those changes, and the restorable state comes last because an
            // untitled document can be listed only once it has an autosaved copy.
            for (Document *document : documents())
                document->applicationWillTerminate();
            autosaveAllDocuments();
            (void)writeRestorableState();
        });
    // Opening or closing a document changes what a relaunch should bring back, so both signals
    // schedule a new write of the restorable state.
    connect(this, &DocumentController::documentAdded, this, [this] { invalidateRestorableState(); });
    connect(this, &DocumentController::documentRemoved, this, [this] { invalidateRestorableState(); });
}

DocumentController::~DocumentController()
{
    // A scheduled timer keeps itself alive until it is invalidated.
    if (d->restorationTimer)
        d->restorationTimer->invalidate();
    // Documents are child objects, and ~QObject deletes children only after this body has run and
    // the private data is gone. Clearing their controller pointer now keeps their destructors from
    // reaching a half-destroyed controller.
    for (const auto &document : std::as_const(d->documents))
        if (document)
            document->d->setController(nullptr);
    // Only the controller that is registered with the application withdraws itself; destroying a
    // secondary one leaves the registration alone.
    if (Application::documentController() == this)
        Application::setDocumentController(nullptr);
}

DocumentController *DocumentController::shared()
{
    return s_shared;
}

void DocumentController::registerDocumentType(const DocumentType &type)
{
    // Replacing a type keeps its place in the list. The place counts: defaultType() takes the
    // first writable entry, and typeForContentsOfURL() answers the first match.
    for (auto &existing : d->types) {
        if (existing.name == type.name) {
            existing = type;
            return;
        }
    }
    d->types.append(type);
}

QList<DocumentType> DocumentController::documentTypes() const
{
    return d->types;
}

std::optional<DocumentType> DocumentController::documentType(const QString &typeName) const
{
    for (const auto &type : std::as_const(d->types))
        if (type.name == typeName)
            return type;
    return std::nullopt;
}

QString DocumentController::defaultType() const
{
    for (const auto &type : std::as_const(d->types))
        if (type.isWritable())
            return type.name;
    return {};
}

QStringList DocumentController::writableTypes() const
{
    QStringList names;
    for (const auto &type : std::as_const(d->types))
        if (type.isWritable())
            names.append(type.name);
    return names;
}

// Builds the text from the display name, or the type name when that is empty. With the display
// name "Plain Text" and the extensions "txt" and "text" the answer is "Plain Text (*.txt *.text)".
// An unknown type gives an empty string.
QString DocumentController::nameFilter(const QString &typeName) const
{
    const auto type = documentType(typeName);
    if (!type)
        return {};
    QStringList patterns;
    for (const QString &extension : type->extensions)
        patterns.append(u"*."_s + extension);
    const QString name = type->displayName.isEmpty() ? type->name : type->displayName;
    return patterns.isEmpty() ? name : name + u" ("_s + patterns.join(u' ') + u')';
}

std::optional<QString> DocumentController::typeForContentsOfURL(const QUrl &url, Error *error)
{
    if (url.isLocalFile()) {
        const QMimeType mimeType = QMimeDatabase().mimeTypeForFile(url.toLocalFile());
        // The default MIME type, application/octet-stream, is what the database answers when it
        // does not recognize a file, so it must not decide the type; the extension gets its turn
        // instead.
        if (mimeType.isValid() && !mimeType.isDefault()) {
            // Registration order decides between several matches, not closeness. Because
            // inherits() accepts parent types, a type listing text/plain that is registered before
            // one listing text/html also takes HTML files.
            for (const auto &type : std::as_const(d->types))
                for (const QString &name : type.mimeTypes)
                    if (mimeType.inherits(name))
                        return type.name;
        }
        // suffix() is the part after the last dot, so "a.tar.gz" is looked up as "gz".
        const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (!extension.isEmpty())
            for (const auto &type : std::as_const(d->types))
                for (const QString &candidate : type.extensions)
                    if (candidate.compare(extension, Qt::CaseInsensitive) == 0)
                        return type.name;
    }
    if (error)
        *error = Error::withDescription(ErrorDomain, UnknownTypeError, u"The document “%1” could not be opened."_s.arg(url.fileName()),
            u"The application cannot open files of this type."_s)
                     .withUserInfoValue(Error::URLKey, url);
    return std::nullopt;
}

QString DocumentController::standardizedPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    // canonicalFilePath() is empty for a file that does not exist. The fallback then cleans the
    // path as text alone, so a missing "/tmp/a/../b.txt" becomes "/tmp/b.txt" with symbolic links
    // left unresolved.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Builds a new list without the entries whose document has been deleted. Callers loop over this
// copy, so a document may be added or removed during their loop.
QList<Document *> DocumentController::documents() const
{
    QList<Document *> documents;
    for (const auto &document : std::as_const(d->documents))
        if (document)
            documents.append(document);
    return documents;
}

void DocumentController::addDocument(Document *document)
{
    // Null and repeated additions are ignored without a signal. For a new document the parent,
    // controller and list entry are all set before documentAdded goes out, so listeners find it in
    // documents().
    if (!document || d->documents.contains(document))
        return;
    document->setParent(this);
    document->d->setController(this);
    d->documents.append(document);
    Q_EMIT documentAdded(document);
}

void DocumentController::removeDocument(Document *document)
{
    // The signal follows the removal, so listeners no longer see the document in documents(); a
    // document that is not listed causes no signal.
    if (!d->documents.removeOne(document))
        return;
    Q_EMIT documentRemoved(document);
}

Document *DocumentController::documentForURL(const QUrl &url) const
{
    const QString path = standardizedPath(url);
    // Without this test two URLs that are not local files would both have an empty path and count
    // as the same file.
    if (path.isEmpty())
        return nullptr;
    for (Document *document : documents())
        if (document->fileURL() && standardizedPath(*document->fileURL()) == path)
            return document;
    return nullptr;
}

Document *DocumentController::currentDocument() const
{
    QWidget *window = Application::mainWindow();
    if (!window)
        return nullptr;
    if (WindowController *controller = WindowController::forWindow(window))
        return qobject_cast<Document *>(controller->document());
    return nullptr;
}

// An unregistered type and a registered one without a factory fail alike, with
// NoDocumentClassError. On success the caller owns the document until it passes it to
// addDocument(), and must delete it if it gives up earlier.
Document *DocumentController::makeDocument(const QString &typeName, Error *error)
{
    const auto type = documentType(typeName);
    Document *document = type && type->makeDocument ? type->makeDocument() : nullptr;
    if (!document) {
        if (error)
            *error = Error::withDescription(ErrorDomain, NoDocumentClassError, u"The application cannot make documents of this type."_s);
        return nullptr;
    }
    // Known to the controller before it reads (untitled names, autosave folder), listed only once it is open.
    document->d->setController(this);
    document->setFileType(typeName);
    return document;
}

DocumentController::OpenResult DocumentController::openDocument(const QUrl &url, bool display)
{
    checkMainThread("DocumentController::openDocument");
    // Looking for an open document comes before the type lookup, so asking again for an open file
    // neither reads it twice nor fails over its type.
    if (Document *existing = documentForURL(url)) {
        if (display)
            existing->showWindows();
        return {existing, true, std::nullopt};
    }
    Error error;
    const auto type = typeForContentsOfURL(url, &error);
    if (!type)
        return {nullptr, false, error};
    Document *document = makeDocument(*type, &error);
    if (!document)
        return {nullptr, false, error};
    if (auto failure = document->initWithContentsOfURL(url, *type)) {
        // The document is not in the list and has no windows yet, so it can be deleted at once and
        // no documentRemoved is due.
        delete document;
        // Errors that only say why (a reader's) get the sentence saying which document could not be opened.
        if (!failure->userInfo().contains(Error::LocalizedDescriptionKey))
            failure = failure->withUserInfoValue(Error::LocalizedDescriptionKey, u"The document “%1” could not be opened."_s.arg(url.fileName()));
        return {nullptr, false, failure};
    }
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return {document, false, std::nullopt};
}

Document *DocumentController::openUntitledDocument(bool display, Error *error)
{
    // Without a writable type defaultType() is an empty name, which normally matches no type, and
    // the call then ends with NoDocumentClassError.
    Document *document = makeDocument(defaultType(), error);
    if (!document)
        return nullptr;
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

DocumentController::OpenResult DocumentController::reopenDocument(
    const std::optional<QUrl> &fileURL, const QUrl &contentsURL, const QString &typeName, bool display)
{
    // When the contents are the file itself this is an ordinary opening: the type is found afresh,
    // typeName is not used, and the document starts clean.
    if (fileURL && *fileURL == contentsURL)
        return openDocument(contentsURL, display);
    // A document already open for the file wins: it is answered as it stands and the copy at
    // contentsURL is not read.
    if (fileURL)
        if (Document *existing = documentForURL(*fileURL))
            return {existing, true, std::nullopt};
    Error error;
    Document *document = makeDocument(typeName, &error);
    if (!document)
        return {nullptr, false, error};
    // The document gets its own file, not the one it is read from, so a later save goes to fileURL
    // and not to the autosaved copy.
    document->setFileURL(fileURL);
    try {
        document->readFromURL(contentsURL, typeName);
    } catch (const ErrorException &exception) {
        delete document;
        return {nullptr, false, exception.error()};
    } catch (const std::exception &exception) {
        delete document;
        return {nullptr, false, Error::withDescription(ErrorDomain, FileReadError, QString::fromUtf8(exception.what()))};
    }
    document->d->recordFileStamp();
    if (!document->fileURL())
        document->setAutosavedContentsFileURL(contentsURL);
    addDocument(document);
    // The contents came from the autosaved copy, not the document's own file.
    document->updateChangeCount(Document::ChangeType::readOtherContents);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return {document, false, std::nullopt};
}

Document *DocumentController::makeUntitledDocument(const QByteArray &data, const QString &typeName, bool display, Error *error)
{
    Document *document = makeDocument(typeName, error);
    if (!document)
        return nullptr;
    try {
        document->read(data, typeName);
    } catch (const std::exception &exception) {
        if (error) {
            // A reader may throw any standard exception. An ErrorException keeps the Error it
            // carries; for others the what() text becomes the description of a FileReadError.
            const auto *withError = dynamic_cast<const ErrorException *>(&exception);
            *error = withError ? withError->error() : Error::withDescription(ErrorDomain, FileReadError, QString::fromUtf8(exception.what()));
        }
        delete document;
        return nullptr;
    }
    addDocument(document);
    document->updateChangeCount(Document::ChangeType::readOtherContents);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

QString DocumentController::nextUntitledDocumentName()
{
    // Closing a document does not lower the count, so a number is not handed out again while this
    // controller lives.
    ++d->untitledCount;
    return d->untitledCount == 1 ? u"Untitled"_s : u"Untitled %1"_s.arg(d->untitledCount);
}

double DocumentController::autosavingDelay() const
{
    return d->autosavingDelay;
}

void DocumentController::setAutosavingDelay(double seconds)
{
    // Negative delays become zero: -3 is stored as 0.
    d->autosavingDelay = std::max(0.0, seconds);
}

double DocumentController::autosavingMaximumDelay() const
{
    return d->autosavingMaximumDelay;
}

void DocumentController::setAutosavingMaximumDelay(double seconds)
{
    d->autosavingMaximumDelay = std::max(0.0, seconds);
}

QString DocumentController::autosaveFolder() const
{
    return d->autosaveFolder.isEmpty() ? defaultAutosaveFolderPath() : d->autosaveFolder;
}

void DocumentController::setAutosaveFolder(const QString &path)
{
    d->autosaveFolder = path;
}

bool DocumentController::autosaveAllDocuments()
{
    bool allSaved = true;
    // One failure does not stop the pass; the remaining documents are still written. A cancelled
    // write makes the answer false too, but is not shown as an error.
    for (Document *document : documents()) {
        if (!document->hasUnautosavedChanges())
            continue;
        if (const auto error = document->autosave()) {
            allSaved = false;
            if (!FileCoordinator::isCancellation(*error))
                presentError(document, *error);
        }
    }
    return allSaved;
}

bool DocumentController::closeAllDocuments()
{
    // Stops at the first refusal. Documents closed before it stay closed, and later ones are not
    // asked.
    for (Document *document : documents()) {
        if (!document->canClose())
            return false;
        document->close();
    }
    return true;
}

DocumentInteraction &DocumentController::interaction() const
{
    return *d->interaction;
}

void DocumentController::setInteraction(std::shared_ptr<DocumentInteraction> interaction)
{
    // The pointer must not become null, since interaction() and presentError() dereference it
    // without a test.
    d->interaction = interaction ? std::move(interaction) : std::make_shared<DialogDocumentInteraction>();
}

void DocumentController::presentError(Document *document, const Error &error)
{
    d->interaction->presentError(document, error);
}

int DocumentController::runModalOpenPanel(QFileDialog &panel, const QStringList &types)
{
    Q_UNUSED(types);
    return panel.exec();
}

// open() returns at once, so the caller must keep the panel alive until it finishes. The
// connection is tied to this controller; if the controller is destroyed first, the completion is
// not called.
void DocumentController::beginOpenPanel(QFileDialog &panel, const QStringList &types, std::function<void(int result)> completion)
{
    Q_UNUSED(types);
    connect(&panel, &QDialog::finished, this, [completion = std::move(completion)](int result) {
        if (completion)
            completion(result);
    });
    panel.open();
}

QString DocumentController::panelFolder()
{
    const std::optional<QString> last = UserDefaults::standard().stringForKey(LastPanelFolderKey);
    // The remembered folder may have been removed since, so it is tested at each use. A relative
    // path is refused because it would resolve against the working folder.
    if (last && QDir::isAbsolutePath(*last) && QFileInfo(*last).isDir())
        return *last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void DocumentController::notePanelFolder(const QUrl &url)
{
    if (!url.isLocalFile())
        return;
    const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
    if (QFileInfo(folder).isDir())
        UserDefaults::standard().setValue(LastPanelFolderKey, folder);
}

QList<QUrl> DocumentController::urlsFromRunningOpenPanel()
{
    QFileDialog panel(Application::mainWindow());
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setDirectory(panelFolder());
    QStringList types;
    QStringList filters;
    QStringList allPatterns;
    for (const auto &type : std::as_const(d->types)) {
        types.append(type.name);
        filters.append(nameFilter(type.name));
        for (const QString &extension : type.extensions)
            allPatterns.append(u"*."_s + extension);
    }
    // The combined filter goes first because a file dialog starts with its first filter; types
    // with "puz" and "txt" give "All Documents (*.puz *.txt)". Without any extension there is
    // nothing to combine and it is left out.
    if (!allPatterns.isEmpty())
        filters.prepend(u"All Documents ("_s + allPatterns.join(u' ') + u')');
    panel.setNameFilters(filters);
    if (runModalOpenPanel(panel, types) != QDialog::Accepted)
        return {};
    const QList<QUrl> urls = panel.selectedUrls();
    // The folder is remembered only after an accepted choice, and the first file stands for the
    // whole selection.
    if (!urls.isEmpty())
        notePanelFolder(urls.first());
    return urls;
}

void DocumentController::openDocumentFromPanel()
{
    // Each file is opened on its own: a failure is shown and the loop goes on with the next one. A
    // cancelled panel gives an empty list, so nothing happens.
    for (const QUrl &url : urlsFromRunningOpenPanel()) {
        const auto result = openDocument(url, true);
        if (result.error)
            presentError(nullptr, *result.error);
    }
}

QPageLayout DocumentController::defaultPrintInfo() const
{
    return d->defaultPrintInfo;
}

void DocumentController::setDefaultPrintInfo(const QPageLayout &layout)
{
    d->defaultPrintInfo = layout;
}

} // namespace platform
