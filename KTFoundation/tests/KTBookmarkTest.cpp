/*
 * Checks that a bookmark finds its file again after a rename or a move, and what it answers when
 * it cannot. Files are made in a temporary folder, bookmarked, then changed on disk behind the
 * bookmark's back, so that asking for the path or the URL has to resolve it afresh. Resolving may
 * also replace the stored data, so the order of reads matters in these tests. Other cases build
 * the stored record by hand, or send bookmarks through the keyed archive and JSON.
 */
#include <KTFoundation/Bookmarks/KTBookmark.h>

#include <Platform/Core/PropertyList/PropertyList.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace
{

class KTBookmarkTest : public testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.path() % u'/' % relative; }
    void touch(const QString &relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(KTBookmarkTest, FollowsAFileThatWasRenamedOrMovedAndRefreshesItsData)
{
    touch(u"docs/a.puz"_s);
    auto bookmark = KTBookmark::bookmarkWithFileSystemPath(path(u"docs/a.puz"_s));
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(bookmark->fileSystemPath(), path(u"docs/a.puz"_s));

    ASSERT_TRUE(QFile::rename(path(u"docs/a.puz"_s), path(u"docs/b.puz"_s)));
    // Copied after the rename but before the path is asked for, which shows that resolving, not
    // renaming, replaces the data.
    const QByteArray before = *bookmark->bookmarkData();
    EXPECT_EQ(bookmark->fileSystemPath(), path(u"docs/b.puz"_s));
    EXPECT_NE(*bookmark->bookmarkData(), before) << "stale data is replaced";

    QDir().mkpath(path(u"elsewhere/deeper"_s));
    // Both the folder and the name change, so nothing in the recorded path leads to the file any
    // more.
    ASSERT_TRUE(QFile::rename(path(u"docs/b.puz"_s), path(u"elsewhere/deeper/c.puz"_s)));
    EXPECT_EQ(bookmark->URL(), QUrl::fromLocalFile(path(u"elsewhere/deeper/c.puz"_s)));
}

TEST_F(KTBookmarkTest, CaseRepairUsesTheNameOnDisk)
{
    touch(u"notes.txt"_s);
    auto bookmark = KTBookmark::bookmarkWithFileSystemPath(path(u"notes.txt"_s));
    ASSERT_TRUE(bookmark);
    bookmark->setDetectsCaseChangeInTargetFilename(true);
    // Just the case of one letter changes, so a comparison that ignored case would take the old
    // name for the right one. The check below is case-sensitive.
    ASSERT_TRUE(QFile::rename(path(u"notes.txt"_s), path(u"Notes.txt"_s)));
    EXPECT_TRUE(bookmark->fileSystemPath()->endsWith(u"/Notes.txt"_s));
}

TEST_F(KTBookmarkTest, UnresolvableBookmarksEqualNothing)
{
    // Unreadable bytes still give an object; the failure shows when it is resolved.
    auto broken = KTBookmark::bookmarkWithBookmarkData(QByteArray("not a bookmark"));
    EXPECT_FALSE(broken->URL());
    // Equality needs a resolved file on both sides, so such a bookmark does not even equal itself.
    EXPECT_FALSE(broken->isEqual(*broken));
    EXPECT_EQ(broken->hash(), 0u);
    EXPECT_EQ(broken->bookmarkData(), QByteArray("not a bookmark")) << "unresolvable data is kept";

    // The length is given because the data begins with a zero byte, which would otherwise end the
    // string at once.
    auto alias = KTBookmark::bookmarkWithAliasData(QByteArray("\x00\x01legacy", 8));
    ASSERT_TRUE(alias);
    EXPECT_FALSE(alias->bookmarkData());
    EXPECT_FALSE(alias->URL());

    EXPECT_FALSE(KTBookmark::bookmarkWithFileSystemPath(path(u"missing"_s)));

    touch(u"gone.txt"_s);
    auto gone = KTBookmark::bookmarkWithFileSystemPath(path(u"gone.txt"_s));
    ASSERT_TRUE(QFile::remove(path(u"gone.txt"_s)));
    EXPECT_FALSE(gone->URL());
}

// Inode numbers are reused as soon as a file is deleted: a later file with the recorded inode is not the
// recorded file, and resolving to it would hand out an unrelated file.
TEST_F(KTBookmarkTest, AReusedInodeIsNotTheRecordedFile)
{
    touch(u"new.txt"_s);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path(u"new.txt"_s)).constData(), &st), 0);
    // The record pairs the real device and inode of new.txt with a path that does not exist and a
    // birth time that cannot be its own. The inode therefore matches while the birth time speaks
    // against it.
    QVariantMap data {{u"KTBookmarkFormat"_s, qint64(1)}, {u"path"_s, path(u"deleted.txt"_s)}, {u"device"_s, qint64(st.st_dev)},
        {u"inode"_s, qint64(st.st_ino)}, {u"type"_s, qint64(S_IFREG)}, {u"birth"_s, qint64(1)}};
    auto reused = KTBookmark::bookmarkWithBookmarkData(platform::PropertyList::toData(data, platform::PropertyList::Format::Binary));
    EXPECT_FALSE(reused->URL());

    data.remove(u"birth"_s); // recorded where no birth time was known: the inode alone decides
    auto withoutBirth = KTBookmark::bookmarkWithBookmarkData(platform::PropertyList::toData(data, platform::PropertyList::Format::Binary));
    EXPECT_EQ(withoutBirth->fileSystemPath(), path(u"new.txt"_s));
}

TEST_F(KTBookmarkTest, EqualWhenBothResolveToOneFile)
{
    touch(u"x.txt"_s);
    auto a = KTBookmark::bookmarkWithFileSystemPath(path(u"x.txt"_s));
    // Built from the other's bytes, so the two are separate objects that resolve to one file.
    auto b = KTBookmark::bookmarkWithBookmarkData(a->bookmarkData());
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    // Unresolvable bookmarks hash to zero, so equal hashes alone would not prove that the file was
    // found.
    EXPECT_NE(a->hash(), 0u);
}

TEST_F(KTBookmarkTest, ArchivesUnderItsKeyAndEncodesAsBase64)
{
    touch(u"x.txt"_s);
    auto bookmark = KTBookmark::bookmarkWithFileSystemPath(path(u"x.txt"_s));
    const auto archive = KTCoder::archivedData(QVariant::fromValue<KTCodingObject>(bookmark));
    ASSERT_TRUE(archive);
    const auto decoded = KTCoder::unarchivedObject({KTBookmark::CodingClassName}, *archive);
    ASSERT_TRUE(decoded);
    // The archive returns the general coding type; the cast gives null if it holds some other
    // class.
    auto copy = std::dynamic_pointer_cast<KTBookmark>(decoded->value<KTCodingObject>());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->bookmarkData(), bookmark->bookmarkData());

    platform::Error error;
    EXPECT_FALSE(KTCoder::unarchivedObject({KTCoder::StringClass}, *archive, &error)) << "the class must be allowed";
    EXPECT_EQ(error.code(), KTCoder::DisallowedClassError);

    // A bookmark without data can be archived, but reading it back is refused.
    const auto empty = KTCoder::archivedData(QVariant::fromValue<KTCodingObject>(KTBookmark::bookmarkWithBookmarkData(std::nullopt)));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(KTCoder::unarchivedObject({KTBookmark::CodingClassName}, *empty)) << "no data under the key: no bookmark";

    EXPECT_EQ(bookmark->toJson(), platform::toJson(*bookmark->bookmarkData()));
    // Missing data becomes an empty JSON string, not null.
    EXPECT_EQ(KTBookmark::bookmarkWithBookmarkData(std::nullopt)->toJson(), platform::Json(""));
}
