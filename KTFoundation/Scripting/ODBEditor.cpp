/*
 * Runs editing sessions in an external editor. A path, or a text first written to a temporary
 * file, reaches startSession, which sets up a folder watch, starts the editor and records the
 * session in m_filesBeingEdited under its path. After that two callbacks drive it: the watch turns
 * a changed stamp into a "modified" call, and the process notifier turns the end of a long enough
 * run into a "closed" call. Both look the session up by path each time, so one that has ended is
 * simply not found. endSession takes a session out of the map at once but destroys it later,
 * because it may be called from those callbacks.
 */
#include "ODBEditor.h"

#include <KTFoundation/Logging.h>
#include <KTFoundation/Monitors/KTFileSystemEventMonitor.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Files/PrivateRuntimeFolder.h>
#include <Platform/Core/Resources/Bundle.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace
{

// A process that ends sooner than this after its start handed the file to an editor already running.
constexpr double MinimumEditorRunSeconds = 2.0;
// Saves arrive as a few events in a row (written, closed, renamed); they are taken together.
constexpr double SaveLatency = 0.05;
constexpr int TemporaryFileAttempts = 100;

// Empty until setLauncher has been called; startSession treats an empty launcher like a failed
// start.
ODBEditor::Launcher &installedLauncher()
{
    static ODBEditor::Launcher launcher;
    return launcher;
}

QString resolvedPath(const QString &path)
{
    // canonicalFilePath is empty for a file that does not exist; the absolute path then serves as
    // the key.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// Compared as a whole: the inode tells a save that renames a new file into place, size and time
// tell one written in place.
struct FileStamp
{
    qint64 size = -1;
    qint64 modificationNanoseconds = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp &) const = default;
};

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Widened to 64 bits before the multiplication; 3 s and 5 ns give 3000000005.
    return FileStamp {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino)};
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    // Takes off the mark that temporaryFileForEditingString puts first; an editor may have kept or
    // dropped it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// Whether \a folder is a real folder (no link) of this user that nobody else may enter.
bool isPrivateFolder(const QString &folder)
{
    // lstat looks at a link itself, which then fails the folder test. The mode must be exactly
    // 0700: 0750 is refused, and so is 0500.
    struct stat st;
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700;
}

} // namespace

ODBEditorClient::~ODBEditorClient() = default;

// One file being edited: its client (weak), context, the watch of its folder and the editor's process.
class ODBEditorSession
{
public:
    ~ODBEditorSession()
    {
        // The notifier goes before its descriptor is closed, so it never watches a closed or
        // reused number.
        delete processNotifier;
        if (processDescriptor >= 0)
            ::close(processDescriptor);
        if (isEditingString)
            QFile::remove(path);
    }

    QString path;
    // True when the session owns the file at path and has to delete it.
    bool isEditingString = false;
    std::weak_ptr<ODBEditorClient> client;
    // Only compared, never dereferenced, so sessions can still be found by client after the client
    // is gone.
    const ODBEditorClient *clientIdentity = nullptr;
    QVariant context;
    // The state last seen, at first the one before the editor started; none when the file could
    // not be examined.
    std::optional<FileStamp> stamp;
    std::unique_ptr<KTFileSystemEventMonitor> monitor;
    // -1 means none; 0 would be a valid descriptor, hence the tests for >= 0.
    int processDescriptor = -1;
    QSocketNotifier *processNotifier = nullptr;
    double startedAt = 0;
};

ODBEditor &ODBEditor::sharedODBEditor()
{
    static ODBEditor *editor = new ODBEditor;
    return *editor;
}

ODBEditor::Launcher ODBEditor::setLauncher(Launcher launcher)
{
    return std::exchange(installedLauncher(), std::move(launcher));
}

// Defined here, where ODBEditorSession is complete: the map's unique_ptr cannot destroy the type
// the header only declares.
ODBEditor::ODBEditor() = default;
ODBEditor::~ODBEditor() = default;

void ODBEditor::editFile(
    const QString &path, const QVariantMap &, const std::shared_ptr<ODBEditorClient> &client, const QVariant &context, ActivationHandler handler)
{
    // Resolved first, so that a link and its target share one session and the watch is on the
    // folder where the real file changes.
    startSession(resolvedPath(path), false, client, context, std::move(handler));
}

void ODBEditor::editString(
    const QString &text, const QVariantMap &, const std::shared_ptr<ODBEditorClient> &client, const QVariant &context, ActivationHandler handler)
{
    const std::optional<QString> file = temporaryFileForEditingString(text);
    if (!file) {
        if (handler)
            handler(false);
        return;
    }
    // From here the file belongs to startSession, which deletes it on failure or leaves that to
    // the session.
    startSession(*file, true, client, context, std::move(handler));
}

void ODBEditor::startSession(
    const QString &path, bool isEditingString, const std::shared_ptr<ODBEditorClient> &client, const QVariant &context, ActivationHandler handler)
{
    const auto fail = [&] {
        if (isEditingString)
            QFile::remove(path);
        if (handler)
            handler(false);
    };
    QString editor = m_editorBundleIdentifier;
    // A string in the context wins over the editor set on this object, even an empty one, which
    // asks for the default application; a value of another type is ignored.
    if (context.typeId() == QMetaType::QVariantMap) {
        if (const QVariant chosen = context.toMap().value(u"ODBEditorBundleIdentifier"_s); chosen.typeId() == QMetaType::QString)
            editor = chosen.toString();
    }
    auto session = std::make_unique<ODBEditorSession>();
    session->path = path;
    session->isEditingString = isEditingString;
    session->client = client;
    session->clientIdentity = client.get();
    session->context = context;
    session->stamp = stampOf(path);
    // The watch exists before the editor starts, so no save is missed.
    const QString folder = QFileInfo(path).absolutePath();
    session->monitor = KTFileSystemEventMonitor::createForFolderOnly(
        QUrl::fromLocalFile(folder), SaveLatency, [this, path](KTFileSystemEventMonitor &, const QList<KTFileSystemEvent> &events) {
            const auto found = m_filesBeingEdited.find(path);
            if (found == m_filesBeingEdited.end())
                return;
            for (const KTFileSystemEvent &event : events) {
                // The watch reports the whole folder, so events of neighbouring files are passed
                // over.
                if (event.url.toLocalFile() != path)
                    continue;
                ODBEditorSession &s = *found->second;
                const std::optional<FileStamp> stamp = stampOf(path);
                // One save can bring several events: the first changes the stamp, the next finds
                // it equal and is dropped. A file missing for a moment, as between a delete and a
                // rename, is not reported either; the event that brings it back is.
                if (!stamp || stamp == s.stamp)
                    return;
                // Stored before the client is called, so further events of the same save stay
                // quiet.
                s.stamp = stamp;
                // The lock keeps the client alive during its callback. With the client gone, the
                // session stays until its process ends or it is aborted.
                const std::shared_ptr<ODBEditorClient> client = s.client.lock();
                if (!client) {
                    qCWarning(lcKTFoundation, "Got ODB editor event for unknown file.");
                    return;
                }
                if (s.isEditingString)
                    client->odbEditorDidModifyFileForString(*this, readText(path), s.context);
                else
                    client->odbEditorDidModifyFile(*this, path, std::nullopt, s.context);
                // One report for a batch is enough, as it already covers the file's current state.
                // The client may also have ended the session in its callback, so s is not touched
                // again.
                return;
            }
        });
    // Without the watch no save would be heard: the session does not start.
    if (!session->monitor) {
        fail();
        return;
    }
    // A folder named like a package ("Holder.app") is still only a folder here: its files' events are theirs.
    session->monitor->setConsiderPackagesAsFiles(false);
    const Launcher &launcher = installedLauncher();
    const std::optional<qint64> process = launcher ? launcher(editor, path) : std::nullopt;
    if (!process || *process <= 0) {
        fail();
        return;
    }
    // Monotonic, so a change of the wall clock cannot make a run look shorter or longer.
    session->startedAt = platform::Clock::current()->monotonicSeconds();
    // A descriptor of the process becomes readable when it ends, whether or not it is a child of ours.
    session->processDescriptor = int(::syscall(SYS_pidfd_open, pid_t(*process), 0));
    // Without a descriptor the session still runs and reports saves, but "closed" is never told
    // and it stays open until aborted.
    if (session->processDescriptor >= 0) {
        session->processNotifier = new QSocketNotifier(session->processDescriptor, QSocketNotifier::Read);
        QObject::connect(session->processNotifier, &QSocketNotifier::activated, session->processNotifier, [this, path] {
            const auto found = m_filesBeingEdited.find(path);
            if (found == m_filesBeingEdited.end())
                return;
            ODBEditorSession &s = *found->second;
            // The descriptor of an ended process stays readable, so an enabled notifier would fire
            // again on every turn of the event loop.
            s.processNotifier->setEnabled(false);
            // A process gone after 0.3 s leaves the session open with its watch; one that ran 2.0
            // s or more ends it.
            if (platform::Clock::current()->monotonicSeconds() - s.startedAt < MinimumEditorRunSeconds)
                return; // handed over to a running editor: its end is not the file's
            const std::shared_ptr<ODBEditorClient> client = s.client.lock();
            const bool isEditingString = s.isEditingString;
            const QVariant context = s.context;
            // Read before endSession, which deletes the temporary file.
            const QString text = isEditingString && client ? readText(path) : QString();
            // Ended before the client hears of it: a client that opens the file again from its callback starts a
            // session of its own, which this one's end must not take with it.
            endSession(path);
            if (!client)
                qCWarning(lcKTFoundation, "Got ODB editor event for unknown file.");
            else if (isEditingString)
                client->odbEditorDidCloseFileForString(*this, text, context);
            else
                client->odbEditorDidClosefile(*this, path, context);
        });
    }
    // A path has one session: recording another destroys the earlier one without a call to its
    // client. It is recorded before the handler runs, so the handler can already list or abort it.
    m_filesBeingEdited[path] = std::move(session);
    if (handler)
        handler(true);
}

// Tells the client nothing; a path without a session is ignored.
void ODBEditor::endSession(const QString &path)
{
    const auto found = m_filesBeingEdited.find(path);
    if (found == m_filesBeingEdited.end())
        return;
    // Shared, so that the closure queued below can hold the last reference. Erasing the entry
    // first lets the same path be opened again at once.
    std::shared_ptr<ODBEditorSession> session = std::move(found->second);
    m_filesBeingEdited.erase(found);
    if (session->isEditingString) {
        QFile::remove(session->path);
        // Cleared so that the destructor, running later, does not delete whatever is at that path
        // by then.
        session->isEditingString = false;
    }
    if (session->processNotifier)
        session->processNotifier->setEnabled(false);
    // The session's folder watch or process notifier may be what called: they go once control is back in the
    // event loop.
    platform::MainQueue::async([session] {});
}

void ODBEditor::abortEditingFile(const QString &path)
{
    const QString key = resolvedPath(path);
    if (!m_filesBeingEdited.count(key))
        qCWarning(lcKTFoundation, "%s", qUtf8Printable(u"ODBEditor: No active editing session for \"%1\""_s.arg(path)));
    endSession(key);
}

void ODBEditor::abortAllEditingSessionsForClient(const ODBEditorClient *client)
{
    // Collected first, because endSession erases from the map and would invalidate the loop's
    // iterator.
    QStringList paths;
    for (const auto &[path, session] : m_filesBeingEdited) {
        if (session->clientIdentity == client)
            paths << path;
    }
    if (paths.isEmpty()) {
        QString name;
        // Prints the address alone; the object behind it may no longer exist.
        QDebug(&name).nospace() << static_cast<const void *>(client);
        qCWarning(lcKTFoundation, "%s", qUtf8Printable(u"ODBEditor: No active editing session for \"%1\""_s.arg(name)));
    }
    for (const QString &path : std::as_const(paths))
        endSession(path);
}

QStringList ODBEditor::filesBeingEdited() const
{
    QStringList paths;
    for (const auto &[path, session] : m_filesBeingEdited)
        paths << path;
    return paths;
}

QString ODBEditor::temporaryFolder()
{
    // Checked again on each use: the folder may have been deleted or opened to others since, and
    // then a new one is looked for.
    if (!m_temporaryFolder.isEmpty() && isPrivateFolder(m_temporaryFolder))
        return m_temporaryFolder;
    m_temporaryFolder.clear();
    if (const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")); !runtime.isEmpty() && isPrivateFolder(runtime)) {
        if (const auto folder = platform::privateSubfolder(std::filesystem::path(QFile::encodeName(runtime).toStdString()), "vantrel-editing")) {
            m_temporaryFolder = QFile::decodeName(QByteArray::fromStdString(folder->string()));
            return m_temporaryFolder;
        }
    }
    // mkdtemp replaces the six X in place and creates the folder with mode 0700. If it fails the
    // member stays empty, as cleared above, and editString reports false.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + u"/vantrel-editing-XXXXXX"_s);
    if (::mkdtemp(pattern.data()))
        m_temporaryFolder = QFile::decodeName(pattern);
    return m_temporaryFolder;
}

std::optional<QString> ODBEditor::temporaryFileForEditingString(const QString &text)
{
    const QString folder = temporaryFolder();
    if (folder.isEmpty())
        return std::nullopt;
    // "txt" and ".txt" both end in ".txt"; an empty extension adds no dot.
    QString extension = m_fileExtension;
    if (!extension.isEmpty() && !extension.startsWith(u'.'))
        extension.prepend(u'.');
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    for (int attempt = 0; attempt < TemporaryFileAttempts; ++attempt) {
        // The counter runs on across calls, so a name found taken is not tried again: after 41
        // comes "0000042".
        const QString number = u"%1"_s.arg(++m_sequence, 7, 10, QChar(u'0'));
        const QString name = u"ODBEditor-%1-%2%3"_s.arg(platform::Bundle::mainBundle().bundleIdentifier(), number, extension);
        const QString path = folder + u'/' + name;
        // Exclusively: a name someone else took first (a file or a link) is never written through.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another number; other errors, such as a missing
            // permission, end the search.
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        qsizetype written = 0;
        while (written < bytes.size()) {
            // A write may take only part: of 10 bytes with 4 written, the next call sends 6 from
            // offset 4. An interrupted call is repeated.
            const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        ::close(fd);
        // A partly written file is deleted, so the editor is never given a truncated text.
        if (written != bytes.size()) {
            QFile::remove(path);
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}
