/*
 * Checks the file helpers against real files rather than mocks: copying, moving, deleting,
 * attributes, folder listings, path handling, the trash and program launching. The file tests
 * share one fixture under several suite names; each test builds a small tree in its own temporary
 * folder, calls the helpers with absolute paths, then inspects return values and what is left on
 * disk. Failure cases look at the destination as well as the result, because a refused operation
 * must leave existing data alone. The launching test stands apart, needing no fixture and running
 * real processes.
 */
#include <KTFoundation/Files/KTFileDates.h>
#include <KTFoundation/Files/KTFileOperations.h>
#include <KTFoundation/Files/KTFolderListing.h>
#include <KTFoundation/Files/KTPathUtilities.h>
#include <KTFoundation/Files/KTTaskLaunching.h>
#include <KTFoundation/Files/KTTrash.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/xattr.h>

using namespace Qt::StringLiterals;

namespace
{

// GoogleTest constructs a fresh fixture for each test, so m_dir starts out empty and is removed
// when the test ends. Tests can therefore reuse names such as a.txt without affecting one another.
class FilesFixture : public testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.path() % u'/' % relative; }

    // Parent folders are made first, so a nested name such as "src/x/y.txt" needs no preparation.
    // An existing file is truncated. The QFile closes when it goes out of scope, so the contents
    // have been handed to the file system before the code under test runs. A failed ASSERT leaves
    // only this helper, not the calling test.
    void write(const QString &relative, const QByteArray &contents) const
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // An unreadable or missing file gives the same empty array as an empty file. Comparing the
    // result with non-empty text therefore also proves that the file exists.
    QByteArray read(const QString &relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

} // namespace

using KTFileCopyTest = FilesFixture;

TEST_F(KTFileCopyTest, ReplacesAnExistingFileAndFolder)
{
    write(u"a.txt"_s, "new");
    write(u"b.txt"_s, "old");
    EXPECT_TRUE(ktSimpleCopyPath(path(u"a.txt"_s), path(u"b.txt"_s)));
    EXPECT_EQ(read(u"b.txt"_s), "new");

    write(u"src/x/y.txt"_s, "deep");
    write(u"dst/stale.txt"_s, "stale");
    // The folder is replaced, not merged: after the copy dst holds what src held, so stale.txt has
    // to be gone.
    EXPECT_TRUE(KTFileCopy(path(u"src"_s), path(u"dst"_s)));
    EXPECT_EQ(read(u"dst/x/y.txt"_s), "deep");
    EXPECT_FALSE(QFile::exists(path(u"dst/stale.txt"_s)));
    // The four entries are a.txt, b.txt, src and dst. Hidden entries are listed too, so a leftover
    // temporary with a leading dot would raise the count.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4) << "no temporaries left";
}

TEST_F(KTFileCopyTest, RefusesEmptyPathsAndMissingSources)
{
    write(u"b.txt"_s, "keep");
    EXPECT_FALSE(ktSimpleCopyPath(QString(), path(u"b.txt"_s)));
    EXPECT_FALSE(ktSimpleCopyPath(path(u"b.txt"_s), QString()));
    EXPECT_FALSE(ktSimpleCopyPath(path(u"missing"_s), path(u"b.txt"_s)));
    // The refused calls must not have touched b.txt, which was the destination in two of them and
    // the source in the other.
    EXPECT_EQ(read(u"b.txt"_s), "keep");
}

// Deleting the destination before copying lost the file when source and destination were the same.
TEST_F(KTFileCopyTest, CopyOntoItselfKeepsTheFile)
{
    write(u"a.txt"_s, "data");
    EXPECT_TRUE(ktSimpleCopyPath(path(u"a.txt"_s), path(u"a.txt"_s)));
    // The extra "./" makes the two strings differ although they name one file, so comparing the
    // path text alone would not detect this case.
    EXPECT_TRUE(ktSimpleCopyPath(path(u"a.txt"_s), path(u"./a.txt"_s)));
    // A hard link is a second, equally real name for the same inode. Cleaning the paths or
    // resolving symbolic links cannot show that the two are one file; that takes a comparison of
    // file identity.
    ASSERT_EQ(::link(QFile::encodeName(path(u"a.txt"_s)).constData(), QFile::encodeName(path(u"hard.txt"_s)).constData()), 0);
    EXPECT_TRUE(ktSimpleCopyPath(path(u"hard.txt"_s), path(u"a.txt"_s)));
    EXPECT_EQ(read(u"a.txt"_s), "data");
}

// Deleting the destination before copying lost it when the copy then failed.
TEST_F(KTFileCopyTest, FailedCopyLeavesTheDestination)
{
    write(u"src/ok.txt"_s, "ok");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"src/pipe"_s)).constData(), 0600), 0); // a pipe cannot be copied
    write(u"dst/keep.txt"_s, "keep");
    // One item that cannot be copied fails the whole copy, even though ok.txt on its own would
    // have succeeded.
    EXPECT_FALSE(ktSimpleCopyPath(path(u"src"_s), path(u"dst"_s)));
    EXPECT_EQ(read(u"dst/keep.txt"_s), "keep");
    // QDir sorts by name by default, which makes the exact list comparable. Only the two original
    // folders may remain, so a half-finished copy must have been cleared away.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({u"dst"_s, u"src"_s}));
    EXPECT_FALSE(ktSimpleCopyPath(path(u"src"_s), path(u"src/inner"_s))) << "a folder cannot be copied into itself";
}

TEST_F(KTFileCopyTest, MoveRefusesAnExistingDestinationAndDeleteOfNothingSucceeds)
{
    write(u"a.txt"_s, "a");
    write(u"b.txt"_s, "b");
    // Unlike the copy, a move does not replace an existing destination. The next call moves the
    // same source to a free name, which works only if the refusal left a.txt in place.
    EXPECT_FALSE(ktSimpleMoveFileAtPath(path(u"a.txt"_s), path(u"b.txt"_s)));
    EXPECT_TRUE(ktSimpleMoveFileAtPath(path(u"a.txt"_s), path(u"c.txt"_s)));
    EXPECT_EQ(read(u"c.txt"_s), "a");
    // Deleting something that is already absent counts as success, and so does an empty path.
    // Callers can delete without checking first, but true does not mean that something was
    // removed.
    EXPECT_TRUE(ktSimpleDeleteFileAtPath(path(u"nothing"_s)));
    EXPECT_TRUE(ktSimpleDeleteFileAtPath(QString()));
    EXPECT_TRUE(KTFileDelete(path(u"c.txt"_s)));
    EXPECT_FALSE(KTFileExists(path(u"c.txt"_s)));
    EXPECT_EQ(KTFileSize(path(u"b.txt"_s)), 1u);
    // A missing file reports size 0, the same as an empty one, so the size cannot be used to test
    // for existence.
    EXPECT_EQ(KTFileSize(path(u"nothing"_s)), 0u);
}

TEST_F(KTFileCopyTest, AttributesKeepASetCreationDate)
{
    write(u"a.txt"_s, "abc");
    // Linux has no system call that sets a file's birth time, so this test runs only where user
    // extended attributes work. The probe writes one to the file and skips the test if the file
    // system refuses it.
    if (::setxattr(QFile::encodeName(path(u"a.txt"_s)).constData(), "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "this file system keeps no extended attributes";
    // The fractions .5 and .25 have exact binary forms, so the dates can be compared for equality
    // after being stored and read back. They also show that parts of a second survive.
    const platform::Date created = platform::Date::fromSecondsSinceReferenceDate(123456789.5);
    const platform::Date modified = platform::Date::fromSecondsSinceReferenceDate(223456789.25);
    ASSERT_TRUE(ktSimpleChangeAttributes({{KTFileCreationDateAttribute, QVariant::fromValue(created)},
                                             {KTFileModificationDateAttribute, QVariant::fromValue(modified)}, {KTFilePosixPermissionsAttribute, 0640}},
        path(u"a.txt"_s)));
    const auto attributes = ktSimpleAttributesDictionaryAtPath(path(u"a.txt"_s));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->value(KTFileCreationDateAttribute).value<platform::Date>(), created);
    EXPECT_EQ(attributes->value(KTFileModificationDateAttribute).value<platform::Date>(), modified);
    // 0640 is an octal literal, equal to 416 in decimal. The attribute is a plain number, so both
    // sides must be written in the same base to match.
    EXPECT_EQ(attributes->value(KTFilePosixPermissionsAttribute).toLongLong(), 0640);
    EXPECT_EQ(attributes->value(KTFileTypeAttribute).toString(), KTFileTypeRegular);
    EXPECT_EQ(attributes->value(KTFileSizeAttribute).toLongLong(), 3);
    EXPECT_FALSE(ktSimpleAttributesDictionaryAtPath(path(u"missing"_s)));
}

using KTFolderListingTest = FilesFixture;

TEST_F(KTFolderListingTest, SortsInFinderOrderAndFiltersVisibleItems)
{
    write(u"f/Puzzle 10.puz"_s, "");
    write(u"f/puzzle 2.puz"_s, "");
    write(u"f/.hidden"_s, "");
    write(u"f/Folder/inner.txt"_s, "");
    write(u"f/Tool.app/Contents/Info.plist"_s, "");
    const QString f = path(u"f"_s);
    // Case is ignored and runs of digits compare as numbers, so "puzzle 2" comes before "Puzzle
    // 10". A plain character comparison would reverse them, since 'P' sorts before 'p' and '1'
    // before '2'.
    EXPECT_EQ(ktSortedFilenamesInFolder(f), QStringList({u".hidden"_s, u"Folder"_s, u"puzzle 2.puz"_s, u"Puzzle 10.puz"_s, u"Tool.app"_s}));
    // With false, Folder is left out but Tool.app stays: it is a directory on disk, yet it is
    // presented as a single item. Passing true below adds Folder, which gives four paths.
    EXPECT_EQ(ktSimpleArrayOfVisiblePathsInFolder(f, false), QStringList({f + u"/puzzle 2.puz"_s, f + u"/Puzzle 10.puz"_s, f + u"/Tool.app"_s}));
    EXPECT_EQ(KTVisibleFilePathArrayForFolder(f, true).size(), 4);
    // This filter goes by what is on disk, so both Folder and Tool.app are dropped, while the
    // hidden file is kept.
    EXPECT_EQ(ktSimpleArrayOfFilenamesInFolder(f, true), QStringList({u".hidden"_s, u"puzzle 2.puz"_s, u"Puzzle 10.puz"_s}));
    EXPECT_TRUE(ktIsDirectoryAtPath(f + u"/Tool.app"_s));
    EXPECT_TRUE(isFilePackage(QUrl::fromLocalFile(f + u"/Tool.app"_s)));
    EXPECT_FALSE(ktIsConceptualDirectoryAtPath(f + u"/Tool.app"_s));
    EXPECT_TRUE(ktIsApplicationFileTypeAtRepresentedPath(f + u"/Tool.app"_s));
    EXPECT_TRUE(isConceptualDirectory(QUrl::fromLocalFile(f + u"/Folder"_s)));
    EXPECT_FALSE(ktFileIsVisibleAtPath(f + u"/.hidden"_s));
    // A path that does not exist still counts as visible, so a true result says nothing about
    // existence.
    EXPECT_TRUE(ktFileIsVisibleAtPath(f + u"/missing"_s));
}

TEST_F(KTFolderListingTest, MissingFolders)
{
    // A missing folder gives no list at all here, whereas the path variant on the next line gives
    // an empty list. Only the first lets a caller tell a missing folder from an empty one.
    EXPECT_FALSE(ktFilenamesInFolder(path(u"missing"_s)));
    EXPECT_TRUE(ktPathsInFolder(path(u"missing"_s), true).isEmpty());
    EXPECT_FALSE(ktCopyVisibleFilesFromDirectory(path(u"missing"_s), path(u"dst"_s)));
}

TEST_F(KTFolderListingTest, CopiesVisibleFilesOnly)
{
    write(u"s/a.txt"_s, "a");
    write(u"s/.b"_s, "b");
    QDir().mkpath(path(u"d"_s));
    EXPECT_TRUE(ktCopyVisibleFilesFromDirectory(path(u"s"_s), path(u"d"_s)));
    EXPECT_EQ(ktFilenamesInFolder(path(u"d"_s)), QStringList({u"a.txt"_s}));
}

using KTPathUtilitiesTest = FilesFixture;

TEST_F(KTPathUtilitiesTest, NonexistentPathCountsFromTheGivenStem)
{
    EXPECT_EQ(ktPathForNonexistentFileWithBasePath(path(u"a.txt"_s)), path(u"a.txt"_s));
    write(u"a.txt"_s, "");
    write(u"a 2.txt"_s, "");
    write(u"a 3.txt"_s, "");
    // The number goes between the stem and the extension, and counting starts at 2. With a.txt, "a
    // 2.txt" and "a 3.txt" taken, the first free name is "a 4.txt".
    EXPECT_EQ(ktPathForNonexistentFileWithBasePath(path(u"a.txt"_s)), path(u"a 4.txt"_s));
    QDir().mkpath(path(u"Downloads"_s));
    EXPECT_EQ(ktPathForNonexistentFileWithBasePath(path(u"Downloads"_s)), path(u"Downloads 2"_s));
}

TEST_F(KTPathUtilitiesTest, RecursiveModificationDateFindsTheNewestItem)
{
    write(u"t/a.txt"_s, "");
    write(u"t/x/y/z.txt"_s, "");
    const auto old = platform::Date::fromSecondsSinceReferenceDate(1000);
    const auto newest = platform::Date::fromSecondsSinceReferenceDate(5000);
    // The dates are set only after the whole tree exists, because creating an entry updates its
    // parent folder's modification time. Everything but z.txt is set to 1000, so the expected 5000
    // can be found only by descending to the deepest file.
    for (const QString &item : {u"t"_s, u"t/a.txt"_s, u"t/x"_s, u"t/x/y"_s})
        ASSERT_TRUE(ktSetLastModificationDateAtPath(path(item), old));
    ASSERT_TRUE(ktSetLastModificationDateAtPath(path(u"t/x/y/z.txt"_s), newest));
    EXPECT_EQ(ktRecursiveLastModificationDateAtPath(path(u"t"_s)), newest);
    EXPECT_EQ(ktRecursiveLastModificationDateAtPath(path(u"t/a.txt"_s)), old);
    EXPECT_FALSE(ktRecursiveLastModificationDateAtPath(path(u"missing"_s)));
    EXPECT_FALSE(lastModifiedDate(QUrl::fromLocalFile(path(u"missing"_s))));
}

TEST_F(KTPathUtilitiesTest, AliasTargetsAndComponents)
{
    write(u"real/file.txt"_s, "x");
    ASSERT_TRUE(QFile::link(path(u"real/file.txt"_s), path(u"link"_s)));
    // The temporary folder may itself be reached through a symbolic link, so the expected target
    // is canonicalised too.
    const QString canonical = QFileInfo(path(u"real/file.txt"_s)).canonicalFilePath();
    EXPECT_EQ(ktTargetPathFromAliasFile(path(u"link"_s)), canonical);
    // A path that is not a link comes back exactly as given, without being canonicalised, and so
    // does a missing one.
    EXPECT_EQ(ktTargetPathFromAliasFile(path(u"real/file.txt"_s)), path(u"real/file.txt"_s));
    EXPECT_EQ(ktTargetPathFromAliasFile(path(u"missing"_s)), path(u"missing"_s));
    // This reads the text stored in the link, which is the path passed to QFile::link, rather than
    // a resolved target.
    EXPECT_EQ(ktSimplePathContentOfSymbolicLinkAtPath(path(u"link"_s)), path(u"real/file.txt"_s));

    // Empty components are skipped and surrounding slashes do not double up: "/a/" with "b", ""
    // and "/c/" gives "/a/b/c". The root case below must not turn into "//x".
    EXPECT_EQ(ktStringByAppendingPathComponents(u"/a/"_s, {u"b"_s, u""_s, u"/c/"_s}), u"/a/b/c"_s);
    EXPECT_EQ(ktStringByAppendingPathComponents(u"/"_s, {u"x"_s}), u"/x"_s);
    EXPECT_EQ(ktStringByReplacingLastPathComponent(u"/a/b.txt"_s, u"c.txt"_s), u"/a/c.txt"_s);
    EXPECT_EQ(ktParentFileURL(QUrl::fromLocalFile(u"/a/b"_s)), QUrl::fromLocalFile(u"/a"_s));
    EXPECT_FALSE(ktParentFileURL(QUrl::fromLocalFile(u"/"_s)));
    EXPECT_TRUE(ktPathToNativeHomeDirectory().has_value());

    write(u"utf8.txt"_s, "caf\xc3\xa9");
    // A lone 0xE9 is é in Latin-1 but an incomplete sequence in UTF-8. Such a file must be
    // rejected as a whole rather than returned with a replacement character.
    write(u"latin1.txt"_s, "caf\xe9");
    EXPECT_EQ(ktStringWithUTF8ContentsOfFile(path(u"utf8.txt"_s)), u"café"_s);
    EXPECT_FALSE(ktStringWithUTF8ContentsOfFile(path(u"latin1.txt"_s)));
    EXPECT_FALSE(ktStringWithUTF8ContentsOfFile(path(u"missing"_s)));
}

TEST_F(KTPathUtilitiesTest, TrashKeepsTheItemRestorable)
{
    write(u"doomed.txt"_s, "bye");
    const auto trashed = moveToUserTrash(QUrl::fromLocalFile(path(u"doomed.txt"_s)));
    ASSERT_TRUE(trashed);
    EXPECT_FALSE(QFile::exists(path(u"doomed.txt"_s)));
    EXPECT_TRUE(trashed->toLocalFile().startsWith(KTPathToUserTrashFolder())) << trashed->toLocalFile().toStdString();
    EXPECT_TRUE(QFile::exists(trashed->toLocalFile()));
    // The item has already gone, so a second attempt has to fail. The two variants report this
    // differently: one throws, the other returns a false result.
    EXPECT_THROW(moveToUserTrash(QUrl::fromLocalFile(path(u"doomed.txt"_s))), platform::ErrorException);
    EXPECT_FALSE(ktMoveToUserTrash(QUrl::fromLocalFile(path(u"doomed.txt"_s))));
}

TEST(KTTaskLaunchingTest, ReportsPathProblemsAndStartsPrograms)
{
    QProcess missing;
    missing.setProgram(u"/nonexistent/tool"_s);
    platform::Error error;
    EXPECT_FALSE(ktLaunch(missing, &error));
    EXPECT_EQ(error.domain(), u"KTFoundationTaskLaunchingDomain"_s);
    EXPECT_EQ(error.code(), KTFoundationTaskLaunchingInvalidArgumentError);
    EXPECT_TRUE(error.localizedFailureReason().contains(u"chmod +x"_s));

    QProcess echo;
    echo.setProgram(u"echo"_s);
    // The text is a single argument handed directly to the program. If a shell were involved, the
    // semicolon would end the echo command; instead the whole string comes back, followed by
    // echo's newline.
    echo.setArguments({u"a; rm -rf /"_s});
    ASSERT_TRUE(ktLaunch(echo, &error));
    // The same error object still held the failure from the first launch, so a successful launch
    // has to clear it.
    EXPECT_TRUE(error.isNull());
    ASSERT_TRUE(echo.waitForFinished());
    EXPECT_EQ(echo.readAllStandardOutput(), "a; rm -rf /\n");
}
