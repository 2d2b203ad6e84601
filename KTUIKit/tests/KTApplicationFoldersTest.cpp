// Application folders, group-container temporary folders and bundle resources.

#include <KTUIKit/Application/KTApplicationFolders.h>
#include <KTUIKit/Application/KTApplicationGroupFolders.h>
#include <KTUIKit/Application/KTBundleResources.h>

#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Services/NamedImageCache.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace
{

// Checks on real temporary folders where an application keeps its files: temporary items in the
// group container, and the application support folder with its move into the group. Images and
// layouts loaded from bundles follow. The container lookup, the sandbox answer, the kept support
// path and XDG_DATA_HOME are shared by the whole process, so the fixtures set what they need
// before each test and reset it afterwards. File operations are judged by what exists on disk;
// touch prepares that by writing a one-byte file along with its parent folders.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// A group container on a real temporary folder, removed again afterwards.
class GroupContainerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_container = m_folder.path() + u"/Container"_s;
        ASSERT_TRUE(QDir().mkpath(m_container + u"/TemporaryItems"_s));
        // The path is captured by value, so the lookup does not refer back to the fixture object.
        ktSetGroupContainerLookup([container = m_container] { return std::optional<QString>(container); });
    }
    // An empty function means no container, so a later test does not get the path of a folder
    // already removed.
    void TearDown() override { ktSetGroupContainerLookup({}); }

    QString temporaryParent() const { return m_container + u"/TemporaryItems"_s; }

    QTemporaryDir m_folder;
    QString m_container;
};

TEST(KTApplicationGroupFolders, WithoutAContainerEveryOperationFailsInOrder)
{
    ktSetGroupContainerLookup({});
    EXPECT_EQ(ktGroupContainerFolderPath(), std::nullopt);
    EXPECT_EQ(groupContainerTemporaryParentFolder(), std::nullopt);
    EXPECT_EQ(groupContainerUniqueTemporaryFolder(), std::nullopt);
    EXPECT_EQ(ktGroupContainerAppSupportFolderPath(), std::nullopt);

    QTemporaryDir folder;
    // The path has a TemporaryItems folder in it, but without a container that name alone must
    // neither make the file temporary nor let it be deleted.
    const QString file = folder.path() + u"/TemporaryItems/a/file"_s;
    ASSERT_TRUE(touch(file));
    EXPECT_FALSE(groupContainerIsTemporaryFile(QUrl::fromLocalFile(file)));
    groupContainerDeleteTemporaryFolder(QUrl::fromLocalFile(file));
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST(KTApplicationGroupFolders, AnEmptyOrRelativeContainerCountsAsNone)
{
    // Both optionals hold a value, yet neither path names a fixed folder: one is empty and the
    // other depends on the current folder. Checking only that an answer is present would therefore
    // not be enough.
    for (const QString &answer : {QString(), u"relative/folder"_s}) {
        ktSetGroupContainerLookup([answer] { return std::optional<QString>(answer); });
        EXPECT_EQ(ktGroupContainerFolderPath(), std::nullopt) << answer.toStdString();
        EXPECT_FALSE(groupContainerIsTemporaryFile(QUrl::fromLocalFile(u"/etc/passwd"_s)));
    }
    ktSetGroupContainerLookup({});
}

TEST_F(GroupContainerFixture, UniqueFoldersAreNewUpperCaseUUIDsInsideTheParent)
{
    const QUrl first = *groupContainerUniqueTemporaryFolder();
    const QUrl second = *groupContainerUniqueTemporaryFolder();
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first.toLocalFile()).absolutePath(), temporaryParent());
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s).match(first.fileName()).hasMatch());
    // Only a name is handed out. Nothing is created on disk, so whoever wants to write there has
    // to make the folder first.
    EXPECT_FALSE(QFileInfo::exists(first.toLocalFile()));
    EXPECT_EQ(groupContainerTemporaryParentFolder(), QUrl::fromLocalFile(temporaryParent()));
}

// One URL to classify and then delete. The two expectations are separate because a URL can count
// as temporary while nothing is removed, as with the temporary parent itself.
struct DeleteCase
{
    const char *name;
    QString itemToCreate; // relative to the container
    QString urlPath; // relative to the container
    bool isTemporary;
    QString expectedGone; // relative to the container; empty when nothing goes
};

class GroupContainerDelete : public GroupContainerFixture, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P(GroupContainerDelete, RemovesOnlyTheItemDirectlyInsideTheTemporaryParent)
{
    const DeleteCase &c = GetParam();
    // Two bystanders catch a deletion that goes too far: one lies outside the temporary parent,
    // the other beside the item inside it.
    const QString keep = m_container + u"/Keep/document"_s;
    const QString neighbour = temporaryParent() + u"/Neighbour/file"_s;
    ASSERT_TRUE(touch(keep));
    ASSERT_TRUE(touch(neighbour));
    // Cases about folders that SetUp has already made leave this empty.
    if (!c.itemToCreate.isEmpty()) {
        ASSERT_TRUE(touch(m_container + u'/' + c.itemToCreate));
    }
    // The path is joined as plain text, so the ".." and "." pieces of a case are still in it.
    const QUrl url = QUrl::fromLocalFile(m_container + u'/' + c.urlPath);

    EXPECT_EQ(groupContainerIsTemporaryFile(url), c.isTemporary);
    groupContainerDeleteTemporaryFolder(url);

    // What goes is the entry directly under the temporary parent, not just the file named: for
    // TemporaryItems/Unique/file the whole Unique folder disappears.
    if (!c.expectedGone.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(m_container + u'/' + c.expectedGone));
    }
    EXPECT_TRUE(QFileInfo::exists(keep)) << "a folder outside the temporary parent went";
    EXPECT_TRUE(QFileInfo::exists(neighbour)) << "another temporary folder went";
    EXPECT_TRUE(QFileInfo(temporaryParent()).isDir()) << "the temporary parent went";
    // When nothing is expected to go, the created item itself must survive too, such as
    // Keep/other.
    if (!c.itemToCreate.isEmpty() && c.expectedGone.isEmpty()) {
        EXPECT_TRUE(QFileInfo::exists(m_container + u'/' + c.itemToCreate));
    }
}

// The dotted paths are judged by where they lead. TemporaryItems/Neighbour/../Unique/file ends in
// Unique, so Unique goes and Neighbour stays. TemporaryItems/../Keep/other starts with the
// parent's name but ends outside it, so it is not temporary and is left alone.
INSTANTIATE_TEST_SUITE_P(Cases, GroupContainerDelete,
    ::testing::Values(DeleteCase {"FileTwoLevelsDown", u"TemporaryItems/Unique/file"_s, u"TemporaryItems/Unique/file"_s, true, u"TemporaryItems/Unique"_s},
        DeleteCase {"FileDirectlyInside", u"TemporaryItems/file.txt"_s, u"TemporaryItems/file.txt"_s, true, u"TemporaryItems/file.txt"_s},
        DeleteCase {"TheParentItself", QString(), u"TemporaryItems"_s, true, QString()},
        DeleteCase {"SiblingWithTheSamePrefix", u"TemporaryItemsOld/file"_s, u"TemporaryItemsOld/file"_s, true, QString()},
        DeleteCase {"DotDotOutOfTheParent", u"Keep/other"_s, u"TemporaryItems/../Keep/other"_s, false, QString()},
        DeleteCase {"DotDotToTheContainer", QString(), u"TemporaryItems/.."_s, false, QString()},
        DeleteCase {"DotDotInsideStaysInside", u"TemporaryItems/Unique/file"_s, u"TemporaryItems/Neighbour/../Unique/file"_s, true, u"TemporaryItems/Unique"_s},
        DeleteCase {"DotPiece", u"TemporaryItems/Unique/file"_s, u"TemporaryItems/./Unique/file"_s, true, u"TemporaryItems/Unique"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KTApplicationGroupFolders, SDKVersionsUnpackAndDecideTheDesign)
{
    // The lowest byte is the patch, the next byte the minor version, and the rest the major
    // version. 0xF0400 splits into 0x0F, 0x04 and 0x00, giving 15.4.0; 0x1A0203 splits into 0x1A,
    // 0x02 and 0x03, giving 26.2.3.
    EXPECT_EQ(ktUnpackSDKVersion(0xF0400), (KTOperatingSystemVersion {15, 4, 0}));
    EXPECT_EQ(ktUnpackSDKVersion(0x1A0203), (KTOperatingSystemVersion {26, 2, 3}));
    EXPECT_EQ(linkedAgainstSDKVersion(), (KTOperatingSystemVersion {15, 0, 0}));

    const KTOperatingSystemVersion sdk26 {26, 0, 0};
    const KTOperatingSystemVersion sdk15 {15, 4, 0};
    // The second argument is an opt-out: true turns the design off on SDK 26, while false or no
    // value leaves it on. An older or unknown SDK keeps it off even without the opt-out.
    EXPECT_FALSE(ktIsLiquidGlass(sdk26, true));
    EXPECT_TRUE(ktIsLiquidGlass(sdk26, false));
    EXPECT_TRUE(ktIsLiquidGlass(sdk26, QVariant()));
    EXPECT_TRUE(ktIsLiquidGlass(sdk26, u"YES"_s)) << "a value that is not a Boolean counts as absent";
    EXPECT_FALSE(ktIsLiquidGlass(sdk15, false));
    EXPECT_FALSE(ktIsLiquidGlass(std::nullopt, false));
    // Agrees with the linked version of 15.0.0 checked above.
    EXPECT_FALSE(isLiquidGlass());
}

// Each test gets its own data home and starts with nothing kept.
class ApplicationFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_previousDataHome = qgetenv("XDG_DATA_HOME");
        m_dataHome = m_folder.path() + u"/data"_s;
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome));
        // An empty path clears the kept answer, so this test looks its folder up afresh in its own
        // data home.
        setKTApplicationSupportFolderPath(QString());
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_previousDataHome);
        setKTApplicationSupportFolderPath(QString());
        ktSetGroupContainerLookup({});
        // No value withdraws the answer a test may have forced, which would otherwise carry over
        // to the next one.
        ktSetSandboxedAnswer(std::nullopt);
    }
    // Only the lookup is set; the Group folder is not created, so tests can see what the code
    // under test creates.
    void useContainer()
    {
        m_container = m_folder.path() + u"/Group"_s;
        ktSetGroupContainerLookup([container = m_container] { return std::optional<QString>(container); });
    }
    // Meaningful only after useContainer(), since m_container is empty until then.
    QString groupBase() const { return m_container + u"/Library/Application Support"_s; }

    QTemporaryDir m_folder;
    QByteArray m_previousDataHome;
    QString m_dataHome;
    QString m_container;
};

TEST_F(ApplicationFolders, TheApplicationFolderIsCreatedInTheDataHomeAndKept)
{
    EXPECT_EQ(ktApplicationName(), u"Vantrel"_s);
    EXPECT_FALSE(ktIsSandboxed());
    EXPECT_FALSE(ktHasSecurityEntitlement(u"application-sandbox"_s));
    EXPECT_EQ(ktStandardApplicationSupportBaseFolderPath(), m_dataHome);

    const QString expected = m_dataHome + u"/Vantrel"_s;
    EXPECT_EQ(ktApplicationSupportFolderPath(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());

    // Kept: a later change of the data home does not move it; setting a path replaces it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.path() + u"/elsewhere"_s));
    EXPECT_EQ(ktApplicationSupportFolderPath(), expected);
    // The test never creates this folder, yet the path set comes back as given.
    setKTApplicationSupportFolderPath(u"/chosen/folder"_s);
    EXPECT_EQ(ktApplicationSupportFolderPath(), u"/chosen/folder"_s);
}

TEST_F(ApplicationFolders, SubfoldersAreCreatedInsideTheApplicationFolder)
{
    EXPECT_EQ(ktApplicationSupportSubfolderPath(u"Logs"_s), m_dataHome + u"/Vantrel/Logs"_s);
    EXPECT_TRUE(QFileInfo(m_dataHome + u"/Vantrel/Logs"_s).isDir());
    EXPECT_EQ(ktApplicationPluginsFolderPath(), m_dataHome + u"/Vantrel/Plug-Ins"_s);

    ASSERT_TRUE(touch(m_dataHome + u"/Vantrel/Puzzles"_s));
    EXPECT_EQ(ktApplicationSupportSubfolderPath(u"Puzzles"_s), std::nullopt) << "a file is in the way";
    // The second argument takes the place of Vantrel as the folder in the data home. A plain file
    // of that name blocks it, so no Logs folder can be made inside.
    ASSERT_TRUE(touch(m_dataHome + u"/Other"_s));
    EXPECT_EQ(ktApplicationSupportSubfolderPath(u"Logs"_s, u"Other"_s), std::nullopt);
}

TEST_F(ApplicationFolders, AFolderThatCannotBeCreatedIsNotHandedOutNorKept)
{
    // A file where a parent folder should be makes the creation fail, even for root.
    const QString blocker = m_folder.path() + u"/blocker"_s;
    ASSERT_TRUE(touch(blocker));
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + u"/data"_s));
    EXPECT_EQ(ktApplicationSupportFolderPath(), std::nullopt);
    EXPECT_EQ(ktApplicationSupportSubfolderPath(u"Logs"_s), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(blocker + u"/data/Vantrel"_s));

    // No reset comes between the failure and this call, so it succeeds only if the failed lookup
    // was not remembered.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome));
    EXPECT_EQ(ktApplicationSupportFolderPath(), m_dataHome + u"/Vantrel"_s) << "the failure was kept";
}

TEST_F(ApplicationFolders, UnsandboxedUsesTheGroupFolderOnlyOnceItExists)
{
    useContainer();
    // Gives the old folder some content, so there would be something to move.
    ASSERT_TRUE(touch(m_dataHome + u"/Vantrel/marker"_s));
    // The group path is reported although the folder does not exist yet; the default base goes by
    // existence and stays with the data home.
    EXPECT_EQ(ktGroupContainerAppSupportFolderPath(), groupBase() + u"/Vantrel"_s);
    EXPECT_EQ(ktDefaultApplicationSupportBaseFolderPath(), m_dataHome);
    EXPECT_FALSE(QFileInfo::exists(groupBase())) << "nothing moves for an unsandboxed application";

    // Creating the application's folder in the group is enough to switch the answer, even though
    // the old folder is still there with its marker.
    ASSERT_TRUE(QDir().mkpath(groupBase() + u"/Vantrel"_s));
    EXPECT_EQ(ktApplicationSupportFolderPath(), groupBase() + u"/Vantrel"_s);
}

TEST_F(ApplicationFolders, SandboxedMovesTheOldFolderIntoTheGroupOnce)
{
    useContainer();
    ktSetSandboxedAnswer(true);
    // The marker tells a move from a fresh start: it has to turn up in the group folder and be
    // gone from the data home.
    ASSERT_TRUE(touch(m_dataHome + u"/Vantrel/marker"_s));

    // Asking for the path is what sets off the move; there is no separate call for it.
    EXPECT_EQ(ktApplicationSupportFolderPath(), groupBase() + u"/Vantrel"_s);
    EXPECT_TRUE(QFileInfo::exists(groupBase() + u"/Vantrel/marker"_s));
    EXPECT_FALSE(QFileInfo::exists(m_dataHome + u"/Vantrel"_s));

    // A second run finds the group folder and moves nothing, even when a standard folder appeared again.
    setKTApplicationSupportFolderPath(QString());
    ASSERT_TRUE(touch(m_dataHome + u"/Vantrel/new"_s));
    EXPECT_EQ(ktApplicationSupportFolderPath(), groupBase() + u"/Vantrel"_s);
    // Both folders exist now. The group folder wins, and the new file stays where it is instead of
    // being merged in.
    EXPECT_TRUE(QFileInfo::exists(m_dataHome + u"/Vantrel/new"_s));
}

TEST_F(ApplicationFolders, SandboxedWithAFileInTheWayMovesNothingAndKeepsNothing)
{
    useContainer();
    ktSetSandboxedAnswer(true);
    ASSERT_TRUE(touch(m_dataHome + u"/Vantrel/marker"_s));
    // A plain file sits where the moved folder should go. The answer is then no path at all rather
    // than the old folder, and the marker stays in place, so no data is lost.
    ASSERT_TRUE(touch(groupBase() + u"/Vantrel"_s));

    EXPECT_EQ(ktApplicationSupportFolderPath(), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(m_dataHome + u"/Vantrel/marker"_s));
    // Once the obstacle is gone, the same call tries again and succeeds, without a reset.
    QFile::remove(groupBase() + u"/Vantrel"_s);
    EXPECT_EQ(ktApplicationSupportFolderPath(), groupBase() + u"/Vantrel"_s) << "the failed answer was kept";
}

TEST(KTBundleResources, ImagesAreLoadedOnceAndThenServedFromTheNamedCache)
{
    const platform::Bundle &bundle = platform::Bundle::forLibrary(u"KTApplicationTestKit"_s);
    // The cache outlives a single test, and an entry left under this key would hide the loading
    // from the file.
    platform::NamedImageCache::remove(ktCachedImageKey(u"Swatch"_s));

    const std::optional<KTNativeImage> first = ktImageNamed(bundle, u"Swatch"_s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->image.size(), QSize(4, 3));
    EXPECT_EQ(first->image.pixelColor(0, 0), QColor(0, 128, 255));
    // The key is written out here to pin its form, the prefix KTUIKitCachedImage- followed by the
    // image name.
    ASSERT_TRUE(platform::NamedImageCache::image(u"KTUIKitCachedImage-Swatch"_s));

    // Whatever the cache holds under the key wins over the file from now on.
    QImage replacement(2, 2, QImage::Format_ARGB32);
    replacement.fill(Qt::red);
    platform::NamedImageCache::setImage(u"KTUIKitCachedImage-Swatch"_s, {replacement, QSizeF(2, 2)});
    EXPECT_EQ(ktImageNamed(bundle, u"Swatch"_s)->image.pixelColor(0, 0), QColor(Qt::red));

    // A missing resource and an empty name both give no value, not an empty image.
    EXPECT_EQ(ktImageNamed(bundle, u"Missing"_s), std::nullopt);
    EXPECT_EQ(ktImageNamed(bundle, QString()), std::nullopt);
    // Takes the red replacement out again, or later requests for this name would get it.
    platform::NamedImageCache::remove(ktCachedImageKey(u"Swatch"_s));
}

// Q_OBJECT gives the class a meta-object of its own. Without it, staticMetaObject would be
// QObject's, and the registration below would not single out this class.
class KitOwner : public QObject
{
    Q_OBJECT
};

// Not registered for a library, so its layouts come from the main bundle.
class AppOwner : public QObject
{
    Q_OBJECT
};

TEST(KTBundleResources, LayoutsComeFromTheLibraryOfTheOwnersClass)
{
    platform::LayoutRegistry::registerClass(KitOwner::staticMetaObject, u"KTUIKit"_s);
    // Both libraries register a layout of the same name; the object name set here shows which of
    // the two was built.
    const auto builder = [](const QString &from) {
        return [from](QObject *) {
            auto *widget = new QWidget;
            widget->setObjectName(from);
            return widget;
        };
    };
    platform::LayoutRegistry::registerLayout(u"KTUIKit"_s, u"TestPanel"_s, builder(u"kit"_s));
    platform::LayoutRegistry::registerLayout(platform::Bundle::MainBundleName, u"TestPanel"_s, builder(u"main"_s));

    KitOwner kitOwner;
    QList<QWidget *> objects;
    ASSERT_TRUE(ktLoadNibNamed(u"TestPanel"_s, &kitOwner, &objects));
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects.first()->objectName(), u"kit"_s);
    // Given a list, the caller receives the objects and deletes them itself.
    delete objects.first();

    // A QPointer becomes null when its widget is destroyed, so it can be checked after the block,
    // once the owner is gone.
    QPointer<QWidget> loaded;
    {
        AppOwner appOwner;
        QList<QWidget *> appObjects;
        ASSERT_TRUE(ktLoadNibNamed(u"TestPanel"_s, &appOwner, &appObjects));
        EXPECT_EQ(appObjects.first()->objectName(), u"main"_s);
        // Deleted before the next load, because the search below goes by object name and could
        // find this widget instead.
        delete appObjects.first();
        // Without a list, the layout's top-level widget goes with its owner.
        ASSERT_TRUE(ktLoadNibNamed(u"TestPanel"_s, &appOwner));
        // Nothing is handed back without a list, so the widget has to be looked up among the
        // application's top-level widgets.
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget *widget : tops) {
            if (widget->objectName() == u"main"_s)
                loaded = widget;
        }
        ASSERT_TRUE(loaded);
    }
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(ktLoadNibNamed(u"NoSuchPanel"_s, &kitOwner));

    // The registry is shared by the process, so both test layouts are taken out again.
    platform::LayoutRegistry::unregisterLayout(u"KTUIKit"_s, u"TestPanel"_s);
    platform::LayoutRegistry::unregisterLayout(platform::Bundle::MainBundleName, u"TestPanel"_s);
}

} // namespace

#include "KTApplicationFoldersTest.moc"
