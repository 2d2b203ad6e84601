// Installing a plug-in into the user's plug-ins folder: asking before replacing, loading at once and telling
// the outcome, on the real application object.

#include "../ShellTestSupport.h"
#include "TestApplication.h"

#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <KTUIKit/Application/KTShellFolders.h>

#include <Platform/UI/Application/Application.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

// Each test hands a file from a temporary folder to ktInstallApplicationPlugin and checks the
// returned result, the alerts the user would have seen and what then lies in the plug-ins folder.
// The fixture empties that folder and installs a delegate of its own before each test, so instance
// counts start fresh. An AlertAnswerer is made before the call it serves, because the alerts come
// up inside that call, and its scope keeps the recorded titles to that one installation.
class PlugInInstallationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Application::setDelegate(&delegate);
        // A plug-in left by an earlier test would bring up the replacement question and add an
        // alert the expected lists do not have.
        QDir(ktShellApplicationPluginsFolderPath()).removeRecursively();
    }
    // The delegate is a member and dies with the fixture, so the application must let go of it
    // first.
    void TearDown() override { platform::Application::setDelegate(nullptr); }

    // Copies a built plug-in under the name a test wants. The name matters because the alerts show
    // it without its suffix: Anagrams.so is announced as “Anagrams”.
    QString source(const char *built, const QString &name)
    {
        const QString path = sources.filePath(name);
        // QFile::copy refuses to overwrite, so an earlier copy has to go first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(built), path));
        return path;
    }
    static QString installed(const QString &name) { return QDir(ktShellApplicationPluginsFolderPath()).filePath(name); }
    // A file that cannot be opened gives an empty array, which never equals the 32 bytes of a real
    // digest.
    static QByteArray digest(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) : QByteArray();
    }

    KTApplicationDelegate delegate;
    QTemporaryDir sources;
};

TEST_F(PlugInInstallationTest, InstallsLoadsAndReportsThenAsksBeforeReplacing)
{
    const QString good = source(VANTREL_GOOD_PLUGIN, u"Anagrams.so"_s);
    {
        // One key is enough: the folder is empty, so no replacement question comes before the
        // success notice.
        AlertAnswerer answers({Qt::Key_Return});
        EXPECT_EQ(app().ktInstallApplicationPlugin(good), KTApplication::PlugInInstalled);
        EXPECT_EQ(answers.titles, QStringList {u"Plug-in Installed"_s});
        EXPECT_EQ(answers.messages, QStringList {u"The plug-in “Anagrams” was successfully installed."_s});
    }
    EXPECT_TRUE(QFile::exists(installed(u"Anagrams.so"_s)));
    EXPECT_EQ(delegate.loadedPluginInstances().size(), 1);

    // Cancel keeps the old plug-in: an unrelated file stands in for it so a change would show.
    QFile::remove(installed(u"Anagrams.so"_s));
    // Without this file no question would be asked, so the test stops here if the copy fails.
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(VANTREL_FOREIGN_PLUGIN), installed(u"Anagrams.so"_s)));
    {
        AlertAnswerer answers({Qt::Key_Escape});
        EXPECT_EQ(app().ktInstallApplicationPlugin(good), KTApplication::PlugInReplacementDeclined);
        EXPECT_EQ(answers.titles, QStringList {u"Replace Plug-In"_s});
        EXPECT_EQ(answers.messages, QStringList {u"Do you want to replace the existing Plug-In “Anagrams” with this one?"_s});
    }
    EXPECT_EQ(digest(installed(u"Anagrams.so"_s)), digest(QString::fromUtf8(VANTREL_FOREIGN_PLUGIN)));
    {
        // The first Return accepts the replacement, the second closes the success notice.
        AlertAnswerer answers({Qt::Key_Return, Qt::Key_Return});
        EXPECT_EQ(app().ktInstallApplicationPlugin(good), KTApplication::PlugInInstalled);
        EXPECT_EQ(answers.titles, QStringList({u"Replace Plug-In"_s, u"Plug-in Installed"_s}));
    }
    EXPECT_EQ(digest(installed(u"Anagrams.so"_s)), digest(good));
}

TEST_F(PlugInInstallationTest, ReplacingALoadedPlugInAsksForARestartInsteadOfSettingItUpAgain)
{
    const QString good = source(VANTREL_GOOD_PLUGIN, u"Crossings.so"_s);
    // The counter is a property of the application object, which outlives the fixture's delegate,
    // so the test compares it with the value read at the start instead of with zero.
    const auto loads = [] { return QCoreApplication::instance()->property("testPlugInLoads").toInt(); };
    const int loadsBefore = loads();
    const qsizetype instancesBefore = delegate.loadedPluginInstances().size();
    {
        AlertAnswerer answers({Qt::Key_Return});
        EXPECT_EQ(app().ktInstallApplicationPlugin(good), KTApplication::PlugInInstalled);
    }
    EXPECT_EQ(loads(), loadsBefore + 1);
    {
        AlertAnswerer answers({Qt::Key_Return, Qt::Key_Return});
        EXPECT_EQ(app().ktInstallApplicationPlugin(good), KTApplication::PlugInInstalled);
        EXPECT_EQ(answers.titles, QStringList({u"Replace Plug-In"_s, u"Plug-in Installed"_s}));
        // value(1) gives an empty string when there are fewer than two alerts, so a missing one
        // fails the comparison without an out-of-range access.
        EXPECT_EQ(answers.messages.value(1),
            u"The plug-in “Crossings” was installed. Quit and reopen the application to use this version: the one loaded before runs until then."_s);
    }
    EXPECT_EQ(loads(), loadsBefore + 1) << "set up once";
    EXPECT_EQ(delegate.loadedPluginInstances().size(), instancesBefore + 1) << "kept once";
    // Loading an installed path a second time gives back the instance already kept for it.
    EXPECT_EQ(delegate.loadPlugin(QUrl::fromLocalFile(installed(u"Crossings.so"_s))), delegate.loadedPlugin(installed(u"Crossings.so"_s)));
    EXPECT_EQ(loads(), loadsBefore + 1) << "loading the same path again sets up nothing";
}

TEST_F(PlugInInstallationTest, NotAPlugInIsReportedAsCorrupted)
{
    // The suffix is right and the content is not, so only a look into the file can refuse it.
    QFile text(sources.filePath(u"Notes.so"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a plug-in");
    // Closing writes out the buffered text before the installer reads the file.
    text.close();
    AlertAnswerer answers({Qt::Key_Return});
    EXPECT_EQ(app().ktInstallApplicationPlugin(text.fileName()), KTApplication::PlugInInstallationFailed);
    EXPECT_EQ(answers.titles, QStringList {u"Installation Failed"_s});
    EXPECT_EQ(answers.messages, QStringList {u"There was an error while installing the plug-in: The plugin appears to be corrupted."_s});
    EXPECT_FALSE(QFile::exists(installed(u"Notes.so"_s)));
}

TEST_F(PlugInInstallationTest, APlugInThatFailsToLoadIsAFailedInstallationNotASuccess)
{
    // This file gets past the check that turned Notes.so away and fails only when loaded, hence
    // the different message.
    const QString failing = source(VANTREL_FAILING_PLUGIN, u"Broken.so"_s);
    AlertAnswerer answers({Qt::Key_Return});
    EXPECT_EQ(app().ktInstallApplicationPlugin(failing), KTApplication::PlugInInstallationFailed);
    EXPECT_EQ(answers.titles, QStringList {u"Installation Failed"_s});
    EXPECT_EQ(answers.messages, QStringList {u"There was an error while installing the plug-in: The plug-in could not be loaded."_s});
    EXPECT_TRUE(delegate.loadedPluginInstances().isEmpty());
}

} // namespace
