// Loading plug-ins from the built-in and the user's folder, and the Extras menu.

#include "ShellTestSupport.h"

#include <KTUIKit/Application/KTApplicationDelegate.h>
#include <KTUIKit/Application/KTMainMenu.h>
#include <KTUIKit/Application/KTShellFolders.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPluginLoader>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

// Points the delegate's built-in plug-in folder at a directory chosen by the test, so that
// loadPlugIns() runs on known files. The loading tests then compare three results: the instances
// kept, the change in a load counter held as an application property, and the lines logged
// meanwhile. The menu test uses a plain delegate and checks that the Extras menu is added to the
// shared main menu, which menu bars mirror.
class FolderDelegate : public KTApplicationDelegate
{
public:
    QString builtIn;
    QString builtInPlugInsFolderPath() const override { return builtIn; }
};

// An unset property reads as 0. The count belongs to the whole process, so tests compare it before
// and after loading rather than expect a fixed total.
int loadsCounted()
{
    return QCoreApplication::instance()->property("testPlugInLoads").toInt();
}

// QFile::copy does not overwrite, so a name used twice in one folder makes this return false.
bool copy(const char *from, const QString &to)
{
    return QFile::copy(QString::fromUtf8(from), to);
}

TEST(PlugInLoadingTest, LoadsKitPlugInsAndPassesOverEverythingElse)
{
    QTemporaryDir builtIn;
    ASSERT_TRUE(copy(VANTREL_GOOD_PLUGIN, builtIn.filePath(u"Good.so"_s)));
    // The same binary goes in under four names, so only the name can explain why this copy and
    // Good.so load while the .appex and .xctest copies do not.
    ASSERT_TRUE(copy(VANTREL_GOOD_PLUGIN, builtIn.filePath(u"NoExtension"_s)));
    ASSERT_TRUE(copy(VANTREL_GOOD_PLUGIN, builtIn.filePath(u"Extension.appex"_s)));
    ASSERT_TRUE(copy(VANTREL_GOOD_PLUGIN, builtIn.filePath(u"Tests.xctest"_s)));
    ASSERT_TRUE(copy(VANTREL_FOREIGN_PLUGIN, builtIn.filePath(u"Foreign.so"_s)));
    ASSERT_TRUE(copy(VANTREL_FAILING_PLUGIN, builtIn.filePath(u"Failing.so"_s)));
    QFile text(builtIn.filePath(u"ReadMe.txt"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a plug-in");
    // Closing writes out the buffered text before the folder is scanned.
    text.close();

    FolderDelegate delegate;
    delegate.builtIn = builtIn.path();
    const int before = loadsCounted();
    LogCollector log;
    delegate.loadPlugIns();

    EXPECT_EQ(delegate.loadedPluginInstances().size(), 2) << "Good.so and NoExtension";
    EXPECT_EQ(loadsCounted() - before, 3) << "the failing plug-in was set up too, and not kept";
    ASSERT_EQ(log.lines.size(), 1) << qPrintable(log.lines.join(u'\n'));
    // Only the start of the message is compared, up to the file's name. The single logged line
    // also shows that the foreign plug-in and the text file are passed over silently.
    EXPECT_TRUE(log.lines[0].startsWith(u"Failed to initialize principal class for plugin at file://"_s + builtIn.path() + u"/Failing.so"_s))
        << qPrintable(log.lines[0]);
    EXPECT_TRUE(QDir(ktShellApplicationPluginsFolderPath()).exists()) << "the user's folder is made when missing";
}

TEST(PlugInLoadingTest, MissingAndEmptyFoldersLoadNothingAndLogNothing)
{
    FolderDelegate delegate;
    delegate.builtIn = u"/nonexistent/PlugIns"_s;
    LogCollector log;
    delegate.loadPlugIns();
    EXPECT_TRUE(delegate.loadedPluginInstances().isEmpty());
    EXPECT_TRUE(log.lines.isEmpty());
    // Loading a missing file directly gives null. The log was checked before this call, so nothing
    // is claimed about what it logs.
    EXPECT_EQ(delegate.loadPlugin(QUrl::fromLocalFile(u"/nonexistent/Plug.so"_s)), nullptr);
}

TEST(ExtrasMenuTest, IsCreatedOnceAtTheEndOfTheMainMenu)
{
    KTApplicationDelegate delegate;
    ktMainMenu()->addMenu(u"File"_s);
    // Counted after "File" is added, so the one extra item below can only be Extras, even though
    // asking for it twice.
    const qsizetype itemsBefore = ktMainMenu()->actions().size();
    QMenu *extras = delegate.ktPluginExtrasMenu();
    ASSERT_NE(extras, nullptr);
    EXPECT_EQ(delegate.ktPluginExtrasMenu(), extras);
    EXPECT_EQ(ktMainMenu()->actions().size(), itemsBefore + 1);
    EXPECT_EQ(ktMainMenu()->actions().last()->menu(), extras);
    EXPECT_EQ(extras->title(), u"Extras"_s);

    KTMainMenuBar bar;
    EXPECT_EQ(bar.actions().last()->menu(), extras) << "every window's menu bar shows the model";
    // The bar was built before this, so its emptying shows that it follows later changes to the
    // main menu. It also leaves the shared menu empty for whatever runs next.
    ktMainMenu()->clear();
    EXPECT_TRUE(bar.actions().isEmpty());
}

} // namespace
