#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/Core/Errors/Error.h>
#include <Platform/Core/Files/FileCoordinator.h>
#include <Platform/UI/Responders/ActionHandlers.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform
{

class DocumentController;
class DocumentPrivate;
class UndoManager;
class WindowController;

/**
 * One open document: its contents in a subclass, the file they came from (or none while untitled), the type
 * they are read and written as, an undo manager, the count of changes since the last save, and the window
 * controllers that show it.
 *
 * Subclasses implement read() and data() for the type names of their DocumentType; everything that touches
 * files goes through the coordinated, atomic paths here, so a subclass never writes a user's file itself.
 *
 * Saving: a document that autosavesInPlace() (the default) writes an edited document with a file to that file
 * once changes settle (DocumentController::autosavingDelay() after the last change, at most
 * DocumentController::autosavingMaximumDelay() after the first unsaved one), before it closes and when the
 * application quits: atomically, under a coordinated write claim whose presenter is the document. An untitled
 * document is autosaved to autosavedContentsFileURL() in the controller's autosave folder instead, and closing
 * an edited one asks whether to save it. A failed save is shown with its error and leaves the document edited.
 *
 * Outside changes: when another party changes the file (a coordinated write from elsewhere in the process, or
 * any change the file system reports), a document without edits reads the file again; one with edits keeps
 * them and asks at its next save whether to overwrite the file or revert.
 *
 * Documents belong to the DocumentController they are added to; close() removes the document and deletes it
 * later. Main thread only.
 */
class PLATFORMUI_EXPORT Document : public QObject, public ActionHandlers, public FilePresenter
{
    Q_OBJECT
public:
    /** How a change affects the edited state (see updateChangeCount()). */
    enum class ChangeType {
        /** A change was made: one more unsaved change. */
        done,
        /** A change was undone: one fewer (below the saved state counts as edited too). */
        undone,
        /** An undone change was made again. */
        redone,
        /** The document now matches its file (after a save or a read). */
        cleared,
        /** The contents came from somewhere other than the document's file: edited until saved. */
        readOtherContents,
    };
    /** Why a document is written. */
    enum class SaveOperation {
        /** To its own file. */
        save,
        /** To a new file, which becomes the document's file. */
        saveAs,
        /** A copy elsewhere; the document keeps its file and edited state. */
        saveTo,
        /** An autosave of a document with a file, to that file. */
        autosaveInPlace,
        /** An autosave of an untitled document, to its autosaved-contents file. */
        autosaveElsewhere,
    };

    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    /** @name File, type and name
     * @{ */
    /** The document's file; nothing while the document is untitled. */
    const std::optional<QUrl> &fileURL() const;
    /** Changes the document's file (nothing makes it untitled); the window titles follow. */
    virtual void setFileURL(const std::optional<QUrl> &url);
    /** The type name the document is read and written as. */
    const QString &fileType() const;
    void setFileType(const QString &typeName);
    /**
     * The name windows show: the one set with setDisplayName(), else the file's name, else "Untitled" (then
     * "Untitled 2", … in the order documents first ask).
     */
    virtual QString displayName() const;
    /** Sets the name shown (an empty text goes back to the default). */
    virtual void setDisplayName(const QString &name);
    /** The modification date of the file as the document last read or wrote it. */
    std::optional<QDateTime> fileModificationDate() const;
    /** The controller that holds the document, or null before it is added to one. */
    DocumentController *documentController() const;
    /** @} */

    /** @name Reading and writing (implemented by subclasses)
     * @{ */
    /** Replaces the contents with `data` of `typeName`. \throws on failure (the contents stay as they were). */
    virtual void read(const QByteArray &data, const QString &typeName) = 0;
    /** The contents as bytes of `typeName`. \throws when they cannot be written as that type. */
    virtual QByteArray data(const QString &typeName) = 0;
    /** Reads the file at `url` under a coordinated read claim and calls read(). \throws on failure. */
    virtual void readFromURL(const QUrl &url, const QString &typeName);
    /** Writes data() of `typeName` to `url` atomically under a coordinated write claim. \throws on failure. */
    virtual void writeToURL(const QUrl &url, const QString &typeName, SaveOperation operation);
    /** Whether an edited document with a file is written to it without asking. */
    virtual bool autosavesInPlace() const { return true; }
    /** The types a save panel offers: the controller's writable types, the document's own first when writable. */
    virtual QStringList writableTypes() const;
    /** @} */

    /** @name File operations (errors as values)
     * @{ */
    /**
     * Reads `url` as `typeName` into the empty document and makes it the document's file, clean. Used by the
     * controller when it opens a file.
     */
    [[nodiscard]] std::optional<Error> initWithContentsOfURL(const QUrl &url, const QString &typeName);
    /**
     * Writes the document for `operation`. A save or save-as makes the document clean and (save-as) moves it to
     * `url`; a save-to leaves it as it was. Before overwriting its own file the document asks when the file
     * changed on disk since it last read or wrote it. Nothing is shown; the caller presents the error.
     */
    [[nodiscard]] std::optional<Error> saveToURL(const QUrl &url, const QString &typeName, SaveOperation operation);
    /** Reads `url` again as `typeName`, replacing the contents and dropping the edits and the undo steps. */
    [[nodiscard]] virtual std::optional<Error> revertToContentsOfURL(const QUrl &url, const QString &typeName);
    /**
     * Writes unautosaved changes now: in place for a document with a file that autosaves in place, else to
     * the autosaved-contents file. Nothing without unautosaved changes.
     */
    [[nodiscard]] std::optional<Error> autosave();
    /** Saves to the document's file, or for an untitled document through a save panel; shows a failure. */
    bool saveDocument();
    /** Saves through a save panel; shows a failure. False when cancelled or failed. */
    bool saveDocumentAs();
    /** Reads the document's file again, dropping the edits; shows a failure. */
    virtual void revertDocumentToSaved();
    /**
     * An untitled copy of the document (its contents as of now, in its type), added to the controller with its
     * windows made and shown. Null when the contents cannot be copied (the error in `error` when given).
     */
    virtual Document *duplicate(Error *error = nullptr);
    /** @} */

    /** @name Changes and undo
     * @{ */
    void updateChangeCount(ChangeType change);
    /** Changes not yet saved to the document's file (or, untitled, saved anywhere). */
    bool isDocumentEdited() const;
    /** Changes not yet written by a save or an autosave. */
    bool hasUnautosavedChanges() const;
    /** The document's undo manager; registering a step marks one change done, undo and redo count back. */
    UndoManager *undoManager();
    /** Whether the contents on disk changed since the document last read or wrote them and it kept its edits. */
    bool hasOutsideChanges() const;
    /** @} */

    /** @name Autosave of untitled documents
     * @{ */
    /** Where the untitled document's latest contents were autosaved; nothing before the first autosave. */
    const std::optional<QUrl> &autosavedContentsFileURL() const;
    void setAutosavedContentsFileURL(const std::optional<QUrl> &url);
    /** @} */

    /** @name Windows
     * @{ */
    /** Makes the document's window controllers; does nothing unless overridden. */
    virtual void makeWindowControllers() { }
    /** Adds `controller` (taking ownership) and links it to the document. */
    void addWindowController(WindowController *controller);
    /** Removes `controller` (it is deleted later). */
    void removeWindowController(WindowController *controller);
    QList<WindowController *> windowControllers() const;
    /** Shows every window of the document. */
    virtual void showWindows();
    /** Gives every loaded window the display name as title and the edited state as its modified mark. */
    virtual void synchronizeWindowTitles();
    /** The window a sheet or dialog about the document attaches to: the first loaded window, or null. */
    QWidget *windowForSheet() const;
    /**
     * Whether the document may close now: an edited document with a file is saved first; an edited untitled one
     * asks whether to save it. False when the user cancelled or the save failed and the user kept the document.
     */
    virtual bool canClose();
    /** Closes the windows, removes the document from its controller and deletes it later. Does not ask. */
    virtual void close();
    /**
     * The application is quitting and keeps the document for its next launch: called by the controller just
     * before its last autosave, to bring the contents up to date (a change made here is saved). Does nothing
     * unless overridden.
     */
    virtual void applicationWillTerminate() { }
    /** @} */

    /** @name Restorable state
     * @{ */
    /** Writes what the document restores after a relaunch (nothing unless overridden). */
    virtual void encodeRestorableState(QVariantMap &state) const;
    /** Reads back what encodeRestorableState() wrote, after the windows were made and framed. */
    virtual void restoreState(const QVariantMap &state);
    /** Tells the controller that the restorable state changed. */
    void invalidateRestorableState();
    /** @} */

    /** @name Printing
     * @{ */
    /** The page layout the document prints with (the controller's default until set). */
    QPageLayout printInfo() const;
    virtual void setPrintInfo(const QPageLayout &layout);
    /** The "printDocument:" action: print() with the print panel shown. */
    virtual void printDocument(QObject *sender);
    /**
     * Prints the document; `didPrint` hears whether it printed. Documents that print override it; by default
     * the document says it cannot be printed.
     */
    virtual void print(const QVariantMap &printSettings, bool showPrintPanel, std::function<void(bool success)> didPrint);
    /** @} */

    /** @name The document as presenter of its file
     * @{ */
    std::optional<QUrl> presentedItemURL() const override;
    SerialQueue &presentedItemOperationQueue() override;
    void presentedItemDidChange() override;
    /** @} */

Q_SIGNALS:
    void documentEditedChanged(bool edited);
    void fileURLChanged();
    void displayNameChanged();
    /** After the document was read again from its file (a revert, or an outside change to a clean document). */
    void didRevert();
    /** The document closed; it is deleted later. */
    void didClose();

protected:
    /** Sent on the main thread when the file changed on disk by another party; see the class comment. */
    virtual void fileDidChangeOnDisk();
    /** The error a failure of `operation` is shown with (a subclass may rephrase it). */
    virtual Error willPresentError(const Error &error) { return error; }

private:
    friend class DocumentController;
    friend class DocumentPrivate;
    std::unique_ptr<DocumentPrivate> const d;
};

} // namespace platform
