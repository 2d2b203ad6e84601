#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class ODBEditor;
class ODBEditorSession;

/** What a client of the external editor hears. Clients are held weakly: one gone is told nothing. */
class KTFOUNDATION_EXPORT ODBEditorClient
{
public:
    virtual ~ODBEditorClient();
    /** The file was saved. \a newFileLocation is always none here: a save to another file cannot be told. */
    virtual void odbEditorDidModifyFile(ODBEditor &editor, const QString &path, const std::optional<QString> &newFileLocation, const QVariant &context) = 0;
    virtual void odbEditorDidModifyFileForString(ODBEditor &editor, const QString &text, const QVariant &context) = 0;
    virtual void odbEditorDidClosefile(ODBEditor &editor, const QString &path, const QVariant &context) = 0;
    virtual void odbEditorDidCloseFileForString(ODBEditor &editor, const QString &text, const QVariant &context) = 0;
};

/**
 * Hands a file, or a text, to the user's chosen editor and tells the client of every save, and of the end
 * where it can be told.
 *
 * An editor is named by its desktop-file ID; an empty ID (the initial editorBundleIdentifier) means the user's
 * default application for "text/plain". The context's "ODBEditorBundleIdentifier" (when the context is a
 * dictionary) chooses one for a session. Editors are started through the installed launcher (the kit's starts
 * the desktop entry's command without a shell); without one nothing can be edited.
 *
 * A save is the file written and closed, or renamed into place, with a new stamp (size, modification time,
 * inode): the file's folder alone is watched. The session ends when the process started for it ends after
 * running at least 2 seconds (measured on platform::Clock): the client then hears "closed". A process that ends
 * sooner handed the file to an editor already running; that session stays open until the client aborts it.
 *
 * Text is edited through a file "ODBEditor-<bundle identifier>-<seven-digit number>.<extension>" created
 * exclusively (mode 0600) in a folder of the user's own (mode 0700, in $XDG_RUNTIME_DIR or made with mkdtemp),
 * and deleted when its session ends. Main thread only.
 */
class KTFOUNDATION_EXPORT ODBEditor
{
public:
    /** Starts \a desktopFileID (empty: the default for plain text) on \a path; the started process's id, or none. */
    using Launcher = std::function<std::optional<qint64>(const QString &desktopFileID, const QString &path)>;
    using ActivationHandler = std::function<void(bool started)>;

    static ODBEditor &sharedODBEditor();
    /** Installs the way editors are started (the application installs the kit's); returns the previous one. */
    static Launcher setLauncher(Launcher launcher);

    ~ODBEditor();
    ODBEditor(const ODBEditor &) = delete;
    ODBEditor &operator=(const ODBEditor &) = delete;

    QString editorBundleIdentifier() const { return m_editorBundleIdentifier; }
    void setEditorBundleIdentifier(const QString &identifier) { m_editorBundleIdentifier = identifier; }
    QString fileExtension() const { return m_fileExtension; }
    void setFileExtension(const QString &extension) { m_fileExtension = extension; }

    /**
     * Opens \a path (symbolic links resolved) in the editor for \a client. \a handler gets true when the editor's
     * process started (the session is then recorded), false for no editor, a broken command or a failed start.
     * "ODBEditorCustomPath" in \a options has nothing to show it and is ignored.
     */
    void editFile(
        const QString &path, const QVariantMap &options, const std::shared_ptr<ODBEditorClient> &client, const QVariant &context, ActivationHandler handler);
    /** Opens \a text through a private temporary file; false when the file cannot be written. */
    void editString(
        const QString &text, const QVariantMap &options, const std::shared_ptr<ODBEditorClient> &client, const QVariant &context, ActivationHandler handler);
    /** Forgets the session of \a path (symbolic links resolved as when it started); logs when there is none. */
    void abortEditingFile(const QString &path);
    /** Forgets every session of \a client; logs when there was none. */
    void abortAllEditingSessionsForClient(const ODBEditorClient *client);

    /** The files of the open sessions (resolved paths). */
    QStringList filesBeingEdited() const;
    /** The folder temporary text files go into (made on first use); empty when none can be made. */
    QString temporaryFolder();

private:
    friend class ODBEditorSession;
    ODBEditor();
    void startSession(
        const QString &path, bool isEditingString, const std::shared_ptr<ODBEditorClient> &client, const QVariant &context, ActivationHandler handler);
    std::optional<QString> temporaryFileForEditingString(const QString &text);
    void endSession(const QString &path);

    QString m_editorBundleIdentifier;
    QString m_fileExtension = QStringLiteral("txt");
    QString m_temporaryFolder;
    long m_sequence = 0;
    std::map<QString, std::unique_ptr<ODBEditorSession>> m_filesBeingEdited;
};
