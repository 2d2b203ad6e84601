#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/Core/Errors/Error.h>
#include <Platform/UI/Documents/DocumentType.h>
#include <Platform/UI/Responders/ActionHandlers.h>

#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;

namespace platform
{

class Document;
class DocumentInteraction;

/**
 * The application's documents: the document types it knows, the open documents, opening files (finding their
 * type, never opening one file twice), untitled documents and their autosaved copies, the open panel, the
 * default page layout and, when the application quits, the last autosave of every document.
 *
 * The first controller made becomes the shared one and the end of the responder chain
 * (Application::setDocumentController()); it handles "newDocument:" and "openDocument:". Subclasses change how
 * a file's type is found (typeForContentsOfURL()) and how the open panel runs (runModalOpenPanel(),
 * beginOpenPanel()). Main thread only.
 */
class PLATFORMUI_EXPORT DocumentController : public QObject, public ActionHandlers
{
    Q_OBJECT
public:
    /** The domain of the controller's own errors. */
    static inline const QString ErrorDomain = QStringLiteral("com.fenwary.platform.DocumentController");
    enum ErrorCode : long {
        /** No document type matches the file. */
        UnknownTypeError = 1,
        /** The type has no document class. */
        NoDocumentClassError = 2,
        /** The file could not be read. */
        FileReadError = 3,
    };

    /** Result of openDocument(). */
    struct OpenResult
    {
        /** The document (null on failure). */
        Document *document = nullptr;
        /** The file was open already; the existing document is answered. */
        bool documentWasAlreadyOpen = false;
        std::optional<Error> error;
    };

    explicit DocumentController(QObject *parent = nullptr);
    ~DocumentController() override;

    /** The first controller made and not yet destroyed, or null. */
    static DocumentController *shared();

    /** @name Document types
     * @{ */
    /** Adds (or replaces, by name) a document type; the first editor type is the default one. */
    void registerDocumentType(const DocumentType &type);
    QList<DocumentType> documentTypes() const;
    std::optional<DocumentType> documentType(const QString &typeName) const;
    /** The type new untitled documents get: the first editor type registered; empty without one. */
    QString defaultType() const;
    /** The writable type names, in registration order. */
    QStringList writableTypes() const;
    /** The name filter for a file dialog of the type ("Puzzle files (*.puz)"), from its name and extensions. */
    QString nameFilter(const QString &typeName) const;
    /**
     * The type of the file at `url`: the type whose MIME types hold the one the desktop's MIME database gives
     * the file (by name and contents, aliases and parent types included), else the type of the file's
     * extension. Fails with UnknownTypeError when neither knows the file.
     */
    virtual std::optional<QString> typeForContentsOfURL(const QUrl &url, Error *error = nullptr);
    /** @} */

    /** @name Documents
     * @{ */
    QList<Document *> documents() const;
    /** Adds `document` (taking ownership); it is told of the controller. */
    void addDocument(Document *document);
    /** Removes `document` (ownership goes back to the caller). */
    void removeDocument(Document *document);
    /** The open document whose file is `url` (compared as standardized local paths), or null. */
    Document *documentForURL(const QUrl &url) const;
    /**
     * The local file path of `url` with "." and ".." resolved and, when the file exists, symbolic links too:
     * two URLs name the same file when their standardized paths are equal. Empty for a URL that is no file.
     */
    static QString standardizedPath(const QUrl &url);
    /** The document of the main window, or null. */
    Document *currentDocument() const;
    /** A new empty document of `typeName`, not yet added. Null when the type has no class. */
    Document *makeDocument(const QString &typeName, Error *error = nullptr);
    /**
     * Opens `url`: answers the open document of that file, else makes a document of its type, reads the file,
     * adds the document and, when `display`, makes and shows its windows.
     */
    OpenResult openDocument(const QUrl &url, bool display);
    /** A new untitled document of the default type, added and, when `display`, shown. */
    Document *openUntitledDocument(bool display, Error *error = nullptr);
    /**
     * Reopens a document from `contentsURL` (an autosaved copy, or the file itself): the document's file is
     * `fileURL` (nothing: untitled, with `contentsURL` as its autosaved copy) and it counts as edited when the
     * contents did not come from its own file.
     */
    OpenResult reopenDocument(const std::optional<QUrl> &fileURL, const QUrl &contentsURL, const QString &typeName, bool display);
    /** An untitled document of `typeName` with `data` as contents, added, made edited and, when `display`, shown. */
    Document *makeUntitledDocument(const QByteArray &data, const QString &typeName, bool display, Error *error = nullptr);
    /** @} */

    /** @name Untitled documents and autosave
     * @{ */
    /** The next name of an untitled document: "Untitled", then "Untitled 2", … */
    QString nextUntitledDocumentName();
    /** Seconds after the last change before an edited document is autosaved (default 2). */
    double autosavingDelay() const;
    void setAutosavingDelay(double seconds);
    /** The longest an unsaved change waits for its autosave while changes keep coming (default 15 s). */
    double autosavingMaximumDelay() const;
    void setAutosavingMaximumDelay(double seconds);
    /** Where untitled documents are autosaved: "$XDG_DATA_HOME/Vantrel/Autosave Information" unless set. */
    QString autosaveFolder() const;
    void setAutosaveFolder(const QString &path);
    /**
     * Autosaves every document with unautosaved changes (for quitting; the application calls it, and the
     * controller does when the application is about to quit, after telling each document applicationWillTerminate()). Failures are shown; answers whether all
     * saved.
     */
    bool autosaveAllDocuments();
    /** Asks each edited document whether it may close and closes those that may; false once one refuses. */
    bool closeAllDocuments();
    /** @} */

    /** @name Questions, errors and panels
     * @{ */
    DocumentInteraction &interaction() const;
    /** Installs the interaction (null: the dialog-based one). */
    void setInteraction(std::shared_ptr<DocumentInteraction> interaction);
    /** Shows `error` for `document` (null: no document) through the interaction. */
    void presentError(Document *document, const Error &error);
    /** Runs `panel` modally with `types` to offer; answers QDialog::Accepted or Rejected. */
    virtual int runModalOpenPanel(QFileDialog &panel, const QStringList &types);
    /** Shows `panel` without blocking; `completion` gets QDialog::Accepted or Rejected. */
    virtual void beginOpenPanel(QFileDialog &panel, const QStringList &types, std::function<void(int result)> completion);
    /**
     * The folder open and save panels start in: the one the user last chose a file in (kept in the user defaults
     * under LastPanelFolderKey) while it exists, else the user's documents folder (XDG) when it exists, else
     * home; never the program's working folder.
     */
    static QString panelFolder();
    /** Remembers the folder of \a url as the one panels start in next. */
    static void notePanelFolder(const QUrl &url);
    static inline const QString LastPanelFolderKey = QStringLiteral("NSNavLastRootDirectory");
    /** Runs an open panel for the readable types, in panelFolder(); the chosen files, or nothing when cancelled. */
    QList<QUrl> urlsFromRunningOpenPanel();
    /** The "openDocument:" action: an open panel, then each chosen file opened and shown (errors shown). */
    void openDocumentFromPanel();
    /** @} */

    /** @name Window restoration
     * @{ */
    /** Posted (sender: the controller) when restoreWindows() has reopened what it could. */
    static inline const QString DidFinishRestoringWindowsNotification = QStringLiteral("NSApplicationDidFinishRestoringWindowsNotification");
    /** The file the open documents and their windows are kept in: "$XDG_DATA_HOME/Vantrel/Saved State/Windows.plist" unless set. */
    QString restorationFilePath() const;
    void setRestorationFilePath(const QString &path);
    /** Something to restore changed: the state is written a second later (once for many changes). */
    void invalidateRestorableState();
    /**
     * Writes the open documents now: each one's file (or, untitled, its autosaved copy) and type, its own
     * restorable state, and each window's frame with its controller's state (RestorableState). Documents that
     * have neither a file nor an autosaved copy are left out. Written at quit too.
     */
    [[nodiscard]] std::optional<Error> writeRestorableState();
    /**
     * Reopens the documents of the last write, makes their windows, gives back frames and states, shows them,
     * then posts DidFinishRestoringWindowsNotification. A document that cannot be reopened is logged and left
     * out. Answers how many documents were reopened. The application decides whether to call it.
     */
    int restoreWindows();
    /** Whether restoreWindows() is running (documents can tell a restored opening from a new one). */
    bool isRestoringWindows() const;
    /** @} */

    /** @name Printing
     * @{ */
    /** The page layout documents start with (A4 or Letter by the locale, portrait, 0.5 inch margins). */
    QPageLayout defaultPrintInfo() const;
    void setDefaultPrintInfo(const QPageLayout &layout);
    /** @} */

Q_SIGNALS:
    void documentAdded(platform::Document *document);
    void documentRemoved(platform::Document *document);

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace platform
