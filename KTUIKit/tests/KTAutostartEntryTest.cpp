// Starting at login through freedesktop autostart entries, over private user and system configuration folders:
// reading the user's entry over the system's, turning on and off, the Exec line of awkward paths, and the older
// form that matches entries by the program's file name.

#include <KTUIKit/Application/KTAutostartEntry.h>
#include <KTUIKit/Workspace/KTDesktopEntry.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// Points the XDG configuration variables at a temporary folder, so the tests never touch the real
// user's entries. Each call of entry() builds a new object, so a change made by one call reaches
// the next through the files and not through a kept object.
class AutostartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The order of this list matters: TearDown puts index 0 back as the home variable and
        // index 1 as the list of system folders.
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            saved.append(qgetenv(variable));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(u"user"_s)));
        // A colon separates the system folders, with the preferred one first. None of the folders
        // is created here, so a test starts with no entry at all until it writes one.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root.filePath(u"system1"_s) + u':' + root.filePath(u"system2"_s)));
    }
    // A variable that was unset before comes back as an empty one, which the XDG base directory
    // rules treat the same way.
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", saved.at(0));
        qputenv("XDG_CONFIG_DIRS", saved.at(1));
    }

    QString userEntry() const { return root.filePath(u"user/autostart/vantrel.desktop"_s); }
    // Makes the parent folders first and replaces any earlier content. The file is closed when the
    // function returns, so the text is on disk for the code under test.
    void write(const QString &path, const QString &text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Gives an empty string for a file that cannot be opened, so a check for a certain line fails
    // when the entry is missing.
    static QString read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Reads program at the time of the call, which lets a derived fixture choose another program
    // path in its SetUp.
    KTAutostartEntry entry() const { return KTAutostartEntry(u"vantrel.desktop"_s, program, u"Vantrel"_s, u"vantrel"_s); }

    QTemporaryDir root;
    QList<QByteArray> saved;
    QString program = u"/usr/bin/vantrel"_s;
};

TEST_F(AutostartTest, TurningOnWritesTheUsersEntryAndOffRemovesIt)
{
    EXPECT_FALSE(entry().launchesAtLogin());
    // The second argument is the state the caller believes to be current. The entry is only
    // written or removed when it differs from the wanted state.
    entry().setLaunchesAtLogin(true, entry().launchesAtLogin());
    EXPECT_TRUE(entry().launchesAtLogin());
    const auto written = KTDesktopEntry::read(userEntry());
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->name, u"Vantrel"_s);
    EXPECT_EQ(written->icon, u"vantrel"_s);
    EXPECT_EQ(written->execArguments(), QStringList {program});
    // These two keys are looked for in the raw text, line end included, so a longer value that
    // merely begins the same way does not pass.
    EXPECT_TRUE(read(userEntry()).contains(u"Type=Application\n"_s));
    EXPECT_TRUE(read(userEntry()).contains(u"Terminal=false\n"_s));

    entry().setLaunchesAtLogin(false, entry().launchesAtLogin());
    EXPECT_FALSE(QFileInfo::exists(userEntry())) << "without a system entry the user's goes";
    EXPECT_FALSE(entry().launchesAtLogin());
}

// The files name another program and title than entry() would write, and the whole text is
// compared, so any rewrite would show. The first one also counts as on although its Exec line runs
// /opt/other: this form goes by the entry's file name.
TEST_F(AutostartTest, NothingIsWrittenOrRemovedWhenTheStateAlreadyMatches)
{
    const QString custom = u"[Desktop Entry]\nType=Application\nName=Mine\nExec=/opt/other\n"_s;
    write(userEntry(), custom);
    entry().setLaunchesAtLogin(true, entry().launchesAtLogin());
    EXPECT_EQ(read(userEntry()), custom) << "on when already on";

    const QString hidden = u"[Desktop Entry]\nType=Application\nName=Mine\nExec=/opt/other\nHidden=true\n"_s;
    write(userEntry(), hidden);
    entry().setLaunchesAtLogin(false, entry().launchesAtLogin());
    EXPECT_EQ(read(userEntry()), hidden) << "off when already off";
}

// An extra line that turns an otherwise complete entry off.
struct DisabledCase
{
    const char *name;
    QString extraLine;
};

class AutostartDisabledEntries : public AutostartTest, public ::testing::WithParamInterface<DisabledCase>
{
};

// The system entry is present and enabled, so the answer can only be off if the user's file hides
// it completely. Turning on must then undo the disabling key in the user's file and not rely on
// the system entry.
TEST_P(AutostartDisabledEntries, ReadOffAndTurnOnAgain)
{
    write(userEntry(), u"[Desktop Entry]\nType=Application\nName=Vantrel\nExec=/usr/bin/vantrel\n"_s + GetParam().extraLine + u'\n');
    write(root.filePath(u"system1/autostart/vantrel.desktop"_s), u"[Desktop Entry]\nType=Application\nName=Vantrel\nExec=vantrel\n"_s);
    EXPECT_FALSE(entry().launchesAtLogin()) << "the user's entry wins over the system's";
    entry().setLaunchesAtLogin(true, entry().launchesAtLogin());
    EXPECT_TRUE(entry().launchesAtLogin());
}

INSTANTIATE_TEST_SUITE_P(Keys, AutostartDisabledEntries,
    ::testing::Values(DisabledCase {"Hidden", u"Hidden=true"_s}, DisabledCase {"TurnedOffForGnome", u"X-GNOME-Autostart-enabled=false"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// The entry lies in the second system folder, so the search has to go past the first. Deleting the
// user's file could not turn it off; a user entry of the same name marked hidden does, and the
// system's file stays in place.
TEST_F(AutostartTest, TurningOffHidesASystemEntry)
{
    write(root.filePath(u"system2/autostart/vantrel.desktop"_s), u"[Desktop Entry]\nType=Application\nName=Vantrel\nExec=vantrel\n"_s);
    EXPECT_TRUE(entry().launchesAtLogin()) << "the system's entry counts without a user entry";
    entry().setLaunchesAtLogin(false, entry().launchesAtLogin());
    const auto user = KTDesktopEntry::read(userEntry());
    ASSERT_TRUE(user.has_value());
    EXPECT_TRUE(user->hidden);
    EXPECT_FALSE(entry().launchesAtLogin());
    EXPECT_TRUE(QFileInfo::exists(root.filePath(u"system2/autostart/vantrel.desktop"_s)));
}

// Each path holds characters with a meaning in an Exec line: spaces, quotes, a dollar sign, a
// percent sign or a backslash. Writing and reading back must give one single argument equal to the
// path.
TEST_F(AutostartTest, TheExecLineStartsTheProgramWhateverItsPath)
{
    for (const QString &path :
        {u"/opt/My Apps/vantrel"_s, u"/opt/it's \"quoted\"/vantrel"_s, u"/opt/$HOME/vantrel"_s, u"/opt/100% sure/vantrel"_s, u"/opt/back\\slash/vantrel"_s}) {
        // The false is deliberate: from the second path on an entry already exists, and passing
        // the real state would count as no change and leave the previous path's file in place.
        KTAutostartEntry(u"vantrel.desktop"_s, path, u"Vantrel"_s, {}).setLaunchesAtLogin(true, false);
        const auto written = KTDesktopEntry::read(userEntry());
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(written->commandForOpening({}), QStringList {path}) << qPrintable(written->exec);
        // The desktop entry format writes a literal percent sign as two, so for "100% sure" only
        // the command with its field codes expanded is compared with the path.
        if (!path.contains(u'%')) {
            EXPECT_EQ(written->execArguments(), QStringList {path}) << qPrintable(written->exec);
        }
    }
}

// The older form: entries are matched by the file name of the program they run.
class LegacyAutostartTest : public AutostartTest
{
protected:
    // The base SetUp must run first because it redirects the configuration folders and program is
    // replaced afterwards. Two entries run different copies named vantrel, a third runs something
    // else, and the current program is yet another vantrel in its own folder, so only the file
    // name can link it to the first two.
    void SetUp() override
    {
        AutostartTest::SetUp();
        for (const QString &folder : {u"copy1"_s, u"copy2"_s, u"other"_s, u"running"_s})
            QDir().mkpath(root.filePath(folder));
        for (const QString &path : {u"copy1/vantrel"_s, u"copy2/vantrel"_s, u"other/something"_s, u"running/vantrel"_s}) {
            write(root.filePath(path), u"#!/bin/sh\n"_s);
            QFile::setPermissions(root.filePath(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString autostart = root.filePath(u"user/autostart/"_s);
        write(autostart + u"first.desktop"_s, u"[Desktop Entry]\nType=Application\nName=A\nExec="_s + root.filePath(u"copy1/vantrel"_s) + u'\n');
        // The trailing field code makes sure the match looks at the program alone and not at the
        // whole Exec line.
        write(autostart + u"second.desktop"_s, u"[Desktop Entry]\nType=Application\nName=B\nExec="_s + root.filePath(u"copy2/vantrel"_s) + u" %U\n"_s);
        write(autostart + u"unrelated.desktop"_s, u"[Desktop Entry]\nType=Application\nName=C\nExec="_s + root.filePath(u"other/something"_s) + u'\n');
        program = root.filePath(u"running/vantrel"_s);
    }
    // Sorted by name so the lists can be compared directly.
    QStringList autostartFiles() const { return QDir(root.filePath(u"user/autostart"_s)).entryList({u"*.desktop"_s}, QDir::Files, QDir::Name); }
};

// Turning on removes first.desktop and second.desktop and leaves one vantrel.desktop for the
// running copy; turning off removes that as well. The unrelated entry must survive both.
TEST_F(LegacyAutostartTest, BothCopiesCountAndBothAreReplacedByOne)
{
    EXPECT_TRUE(entry().legacyLaunchesAtLogin());
    entry().setLegacyLaunchesAtLogin(true);
    EXPECT_EQ(autostartFiles(), (QStringList {u"unrelated.desktop"_s, u"vantrel.desktop"_s}));
    EXPECT_EQ(KTDesktopEntry::read(userEntry())->execArguments(), QStringList {program});
    entry().setLegacyLaunchesAtLogin(false);
    EXPECT_EQ(autostartFiles(), QStringList {u"unrelated.desktop"_s});
    EXPECT_FALSE(entry().legacyLaunchesAtLogin());
}

// Removing a file needs write permission on its folder, so the entries stay and keep matching. A
// loop that went on until nothing matched would never return.
TEST_F(LegacyAutostartTest, AnEntryThatCannotBeRemovedEndsTheLoop)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root removes files from read-only folders";
    const QString folder = root.filePath(u"user/autostart"_s);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    entry().setLegacyLaunchesAtLogin(false);
    // Write permission has to come back before the temporary folder is cleaned up, or its files
    // could not be deleted.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(autostartFiles().size(), 3) << "the call returned with the entries left";
}

} // namespace
