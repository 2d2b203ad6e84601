// External-editor sessions with fake editor programs started through desktop entries in the test's own XDG
// folders: saves heard through the file's folder (also one named like a package), sessions that cannot watch it,
// the end of editors that keep one process per file (and a client opening the file again then), private
// temporary files for text.

#include "ShellTestSupport.h"

#include <KTUIKit/Workspace/KTEditorLauncher.h>

#include <KTFoundation/Scripting/ODBEditor.h>

#include <Platform/Core/Dates/Clock.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace
{

// Runs sessions of the shared ODBEditor against fake editor programs and checks what the client
// hears. The fixture installs the launcher, a manual clock and desktop entries; start() opens a
// session, and waitFor() moves the clock while events are processed, until RecordingClient has
// noted the expected Message. Time matters because saves are gathered over a short latency and
// because a process that ends early is treated differently from one that ends after two seconds.
// The editor object outlives each test, so TearDown has to end its sessions and undo its settings.
struct Message
{
    QString kind;
    QString value;
    QVariant context;
};

// Puts the four callbacks into one list, so that a test can check their order and number as well
// as their content.
class RecordingClient : public ODBEditorClient
{
public:
    void odbEditorDidModifyFile(ODBEditor &, const QString &path, const std::optional<QString> &newLocation, const QVariant &context) override
    {
        // No editor in these tests saves under another name, so a new location would be an error
        // in any of them.
        EXPECT_FALSE(newLocation);
        messages.append({u"modified"_s, path, context});
    }
    void odbEditorDidModifyFileForString(ODBEditor &, const QString &text, const QVariant &context) override
    {
        messages.append({u"modifiedText"_s, text, context});
    }
    void odbEditorDidClosefile(ODBEditor &, const QString &path, const QVariant &context) override { messages.append({u"closed"_s, path, context}); }
    void odbEditorDidCloseFileForString(ODBEditor &, const QString &text, const QVariant &context) override
    {
        messages.append({u"closedText"_s, text, context});
    }
    QList<Message> messages;
};

// Rewrites the file in place, keeping the same inode, which is what the tests mean by an editor
// saving directly. The ASSERT returns from this helper alone, not from the calling test. Empty
// permissions leave the mode to the umask.
void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// Uses lstat, so a symbolic link is judged itself and not its target. A failure gives 0, which
// matches neither mode the tests expect.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class ODBEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed anew for each test, since one of them takes the launcher away.
        ODBEditor::setLauncher(&ktLaunchEditor);
        platform::Clock::setCurrent(clock);
        // XDG_DATA_HOME must already point at the test run's own folder, because the desktop
        // entries are written there.
        const QString applications = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + u"/applications"_s;
        QDir().mkpath(applications);
        stopFile = work.filePath(u"stop"_s);
        const QString keeper = work.filePath(u"keeper.sh"_s);
        // The keeper gives the test runner its output back and ends with the stop file or its folder.
        writeFile(keeper,
            "#!/bin/sh\nexec >/dev/null 2>&1 </dev/null\nwhile [ ! -e \"" + QFile::encodeName(stopFile) + "\" ] && [ -d \"" + QFile::encodeName(work.path())
                + "\" ]; do sleep 0.02; done\n",
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Stays running until the stop file appears, like an editor with one process per file. The
        // file's path arrives through %f, but the script does not use it.
        writeFile(applications + u"/fake-editor.desktop"_s, "[Desktop Entry]\nType=Application\nName=Fake Editor\nExec=" + QFile::encodeName(keeper) + " %f\n");
        // /bin/true ends at once, like a program that passes the file to an instance already
        // running.
        writeFile(applications + u"/handover-editor.desktop"_s, "[Desktop Entry]\nType=Application\nName=Hand-over Editor\nExec=/bin/true %f\n");
        // The quote in Exec is left open on purpose, so that the entry is found but its command
        // cannot be parsed.
        writeFile(applications + u"/broken-editor.desktop"_s, "[Desktop Entry]\nType=Application\nName=Broken\nExec=\"unterminated %f\n");
        editor().setEditorBundleIdentifier(u"fake-editor.desktop"_s);
        file = work.filePath(u"notes.txt"_s);
        writeFile(file, "first");
    }
    void TearDown() override
    {
        // Ends keeper scripts that are still running.
        writeFile(stopFile, "");
        // Sessions left over would turn up in the next test's filesBeingEdited().
        for (const QString &path : editor().filesBeingEdited())
            editor().abortEditingFile(path);
        editor().setFileExtension(u"txt"_s);
        platform::Clock::setCurrent(nullptr);
    }
    static ODBEditor &editor() { return ODBEditor::sharedODBEditor(); }

    // Counts on the callback running before editFile returns: it writes to a local, and without a
    // call by then the result is false.
    bool start(const QString &path, const QVariant &context = {})
    {
        std::optional<bool> started;
        editor().editFile(path, {}, client, context, [&](bool ok) { started = ok; });
        return started.value_or(false);
    }
    // Saves are taken together over a short latency on the process's clock: it moves on while the test waits.
    bool waitFor(const std::function<bool()> &condition)
    {
        return QTest::qWaitFor(
            [&] {
                // Each poll adds 0.1 s of manual time, while the 5000 below limits real
                // milliseconds. qWaitFor handles events between polls, which is how the folder's
                // change notices get in.
                clock->advance(0.1);
                return condition();
            },
            5000);
    }
    bool waitForMessages(qsizetype count)
    {
        return waitFor([&] { return client->messages.size() >= count; });
    }

    QTemporaryDir work;
    QString stopFile;
    QString file;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    // The tests own the client through this pointer; resetting it is how the last test makes the
    // client go away.
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
};

TEST_F(ODBEditorTest, ASymbolicLinkIsEditedUnderItsResolvedPathAndAbortedThroughTheLink)
{
    const QString link = work.filePath(u"link.txt"_s);
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_TRUE(start(link));
    // The session is filed under the canonical path, not the link's, so that both names lead to
    // the same session.
    EXPECT_EQ(editor().filesBeingEdited(), QStringList {QFileInfo(file).canonicalFilePath()});
    LogCollector log;
    editor().abortEditingFile(link);
    EXPECT_TRUE(editor().filesBeingEdited().isEmpty()) << "the link resolves as when the session started";
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(ODBEditorTest, ASaveByRenameAndASaveInPlaceEachGiveOneModified)
{
    ASSERT_TRUE(start(file, u"ctx"_s));
    writeFile(file, "saved in place");
    ASSERT_TRUE(waitForMessages(1));
    // Lies in the watched folder too, yet writing it must not be reported, as it is not the file
    // being edited.
    const QString temporary = work.filePath(u".notes.txt.swp"_s);
    writeFile(temporary, "saved by rename");
    // A rename puts a new inode under the old name. A watch on the file alone would stay with the
    // old inode; the folder's watch sees the replacement.
    ASSERT_TRUE(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()) == 0);
    ASSERT_TRUE(waitForMessages(2));
    // Gives a surplus message time to arrive before the exact count is checked.
    QTest::qWait(200);
    ASSERT_EQ(client->messages.size(), 2);
    for (const Message &message : std::as_const(client->messages)) {
        EXPECT_EQ(message.kind, u"modified"_s);
        EXPECT_EQ(message.value, QFileInfo(file).canonicalFilePath());
        EXPECT_EQ(message.context, QVariant(u"ctx"_s));
    }
}

TEST_F(ODBEditorTest, SavesAreHeardInAFolderNamedLikeAPackage)
{
    for (const QString &folderName : {u"Holder.app"_s, u"Plug.bundle"_s}) {
        SCOPED_TRACE(folderName.toStdString());
        // waitForMessages counts from the start of the list, so the first folder's message must be
        // gone before the second round.
        client->messages.clear();
        ASSERT_TRUE(QDir(work.path()).mkdir(folderName));
        const QString inside = work.filePath(folderName + u"/notes.txt"_s);
        writeFile(inside, "first");
        ASSERT_TRUE(start(inside));
        writeFile(inside, "saved");
        ASSERT_TRUE(waitForMessages(1));
        EXPECT_EQ(client->messages[0].kind, u"modified"_s);
        EXPECT_EQ(client->messages[0].value, QFileInfo(inside).canonicalFilePath());
        editor().abortEditingFile(inside);
    }
}

TEST_F(ODBEditorTest, ASessionWhoseFolderCannotBeWatchedDoesNotStart)
{
    LogCollector log;
    // The folder "gone" is never created, so there is nothing to watch. The start has to report
    // false and leave no session behind.
    const QString unwatchable = work.filePath(u"gone/notes.txt"_s);
    EXPECT_FALSE(start(unwatchable));
    EXPECT_TRUE(editor().filesBeingEdited().isEmpty());
    EXPECT_TRUE(log.lines.contains(u"Failed to create event stream"_s)) << qPrintable(log.lines.join(u'\n'));
}

TEST_F(ODBEditorTest, AClientReopeningTheFileWhenItClosesKeepsItsNewSession)
{
    class ReopeningClient : public RecordingClient
    {
    public:
        void odbEditorDidClosefile(ODBEditor &editor, const QString &path, const QVariant &context) override
        {
            RecordingClient::odbEditorDidClosefile(editor, path, context);
            // The flag is cleared before the file is reopened, so a later close is recorded
            // without opening yet another session.
            if (std::exchange(reopen, false))
                editor.editFile(path, {}, self.lock(), u"again"_s, [this](bool ok) { reopened = ok; });
        }
        // Weak, because a client holding a strong pointer to itself would never be destroyed.
        std::weak_ptr<ReopeningClient> self;
        bool reopen = true;
        std::optional<bool> reopened;
    };
    auto reopening = std::make_shared<ReopeningClient>();
    reopening->self = reopening;
    // start() and waitForMessages() work on this member, so the special client has to take its
    // place first.
    client = reopening;
    ASSERT_TRUE(start(file));
    // Lets the editor count as having run for two seconds, so that its end closes the session
    // instead of passing for a hand-over.
    clock->advance(2.0);
    writeFile(stopFile, "");
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(client->messages[0].kind, u"closed"_s);
    EXPECT_EQ(reopening->reopened, true);
    EXPECT_EQ(editor().filesBeingEdited(), QStringList {QFileInfo(file).canonicalFilePath()}) << "the new session stays";
    // The second keeper started while the stop file was still there and may have ended already. So
    // soon after its start that counts as a hand-over, and the session goes on listening for
    // saves.
    QFile::remove(stopFile);
    writeFile(file, "saved in the new session");
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(client->messages[1].kind, u"modified"_s);
    // The first session had an empty context, so "again" proves that the message belongs to the
    // new one.
    EXPECT_EQ(client->messages[1].context, QVariant(u"again"_s));
}

TEST_F(ODBEditorTest, AnEditorEndingAfterTwoSecondsClosesItsSession)
{
    ASSERT_TRUE(start(file));
    // Jumps the manual clock instead of waiting two real seconds.
    clock->advance(2.0);
    writeFile(stopFile, "");
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(client->messages[0].kind, u"closed"_s);
    EXPECT_EQ(client->messages[0].value, QFileInfo(file).canonicalFilePath());
    EXPECT_TRUE(editor().filesBeingEdited().isEmpty());
}

TEST_F(ODBEditorTest, AHandOverEndsAtOnceAndTheSessionStaysForSaves)
{
    // The context names the hand-over editor for this session, while the shared editor keeps the
    // identifier given in SetUp.
    ASSERT_TRUE(start(file, QVariantMap {{u"ODBEditorBundleIdentifier"_s, u"handover-editor.desktop"_s}}));
    QTest::qWait(300); // the started process has ended and its end has been seen (on the manual clock at once)
    EXPECT_TRUE(client->messages.isEmpty()) << "no closed for a process that handed the file over";
    // Another process may now have the file open, so the session has to stay to hear its saves.
    EXPECT_EQ(editor().filesBeingEdited().size(), 1);
    writeFile(file, "saved later");
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(client->messages[0].kind, u"modified"_s);
}

TEST_F(ODBEditorTest, NoEditorOrABrokenCommandGivesFalse)
{
    // Two different failures: the first entry does not exist, the second exists but has an
    // unusable command.
    for (const QString &editorID : {u"missing.desktop"_s, u"broken-editor.desktop"_s}) {
        editor().setEditorBundleIdentifier(editorID);
        EXPECT_FALSE(start(file)) << editorID.toStdString();
        EXPECT_TRUE(editor().filesBeingEdited().isEmpty());
    }
    ODBEditor::setLauncher({});
    // Back to an editor that works, so that the missing launcher is the one possible cause of the
    // failure.
    editor().setEditorBundleIdentifier(u"fake-editor.desktop"_s);
    EXPECT_FALSE(start(file)) << "no launcher installed";
}

TEST_F(ODBEditorTest, TextIsEditedThroughNumberedPrivateFilesThatNobodyCanPlantFirst)
{
    QStringList names;
    // "md" and ".md" must give the same suffix, with no doubled dot in the name.
    for (const QString &extension : {u"txt"_s, u"md"_s, u".md"_s}) {
        editor().setFileExtension(extension);
        std::optional<bool> started;
        editor().editString(u"Ünïcode text"_s, {}, client, {}, [&](bool ok) { started = ok; });
        ASSERT_EQ(started, true);
    }
    QStringList files = editor().filesBeingEdited();
    // Within one folder the zero-padded numbers make path order the order of creation, which the
    // indices below rely on.
    files.sort();
    ASSERT_EQ(files.size(), 3);
    const QString folder = QFileInfo(files[0]).absolutePath();
    EXPECT_EQ(modeOf(folder), 0700u);
    for (const QString &path : std::as_const(files)) {
        EXPECT_EQ(modeOf(path), 0600u) << path.toStdString();
        // Takes what follows the last hyphen: the number with its extension, such as 0000001.txt.
        names << QFileInfo(path).fileName().section(u'-', -1);
    }
    EXPECT_EQ(names, (QStringList {u"0000001.txt"_s, u"0000002.md"_s, u"0000003.md"_s}));
    QFile first(files[0]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark EF BB BF, followed by the text in UTF-8.
    EXPECT_EQ(first.readAll(), QByteArray("\xEF\xBB\xBF") + u"Ünïcode text"_s.toUtf8());
    first.close();

    // Another user's file (or link) planted under the next name is passed over, never written.
    const QString planted = folder + u'/' + QFileInfo(files[2]).fileName().replace(u"0000003.md"_s, u"0000004.md"_s);
    writeFile(planted, "planted");
    std::optional<bool> started;
    // The extension is still ".md" from the loop, so the next name would be the planted
    // 0000004.md.
    editor().editString(u"secret"_s, {}, client, {}, [&](bool ok) { started = ok; });
    ASSERT_EQ(started, true);
    QFile plantedFile(planted);
    ASSERT_TRUE(plantedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(plantedFile.readAll(), QByteArray("planted"));
    EXPECT_FALSE(editor().filesBeingEdited().contains(planted));

    // The mark is written as an editor would keep it, and the client must receive "edited" without
    // it. The literal is split because the "ed" after \xBF would be read as further hex digits.
    writeFile(files[0],
        "\xEF\xBB\xBF"
        "edited");
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(client->messages[0].kind, u"modifiedText"_s);
    EXPECT_EQ(client->messages[0].value, u"edited"_s);
    editor().abortEditingFile(files[0]);
    EXPECT_FALSE(QFile::exists(files[0])) << "the text's file goes with its session";
}

TEST_F(ODBEditorTest, AbortingWithoutSessionsLogsAndAGoneClientHearsNothing)
{
    LogCollector log;
    RecordingClient other;
    editor().abortAllEditingSessionsForClient(&other);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith(u"ODBEditor: No active editing session for "_s));

    ASSERT_TRUE(start(file));
    // Kept as an address to compare with; the test does not dereference it after the reset.
    const RecordingClient *identity = client.get();
    client.reset();
    log.lines.clear();
    writeFile(file, "saved with the client gone");
    // Waits on the log, as there is no client left whose messages could be counted. The save is
    // noticed but has nobody to go to.
    EXPECT_TRUE(waitFor([&] { return log.lines.contains(u"Got ODB editor event for unknown file."_s); }));
    // The session is still found by the address of the client that is gone, so it can be ended.
    editor().abortAllEditingSessionsForClient(identity);
    EXPECT_TRUE(editor().filesBeingEdited().isEmpty());
}

} // namespace
