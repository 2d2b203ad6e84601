/*
 * Checks platform::writeFileAtomically and platform::NewFileBatch against real files in a
 * temporary folder. The tests write through the interface and read the bytes back, and many list
 * the folder to show that no temporary stayed behind. A write hands back an optional error, so
 * ASSERT_FALSE around a call means that it succeeded. Failures are provoked through the file
 * system itself: missing or locked folders, a size limit, looping links and names taken in the
 * meantime.
 */
#include <Platform/Core/Files/AtomicFile.h>

#include <tests/support/FileSizeLimit.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include <unistd.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace
{

class AtomicFileTest : public testing::Test
{
protected:
    fs::path folder() const { return fs::path(m_dir.path().toStdString()); }
    // Hidden entries are listed too, so a temporary with a leading dot would show up as an extra
    // name in the comparisons.
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
    // A file that cannot be opened reads as empty, the same as a file of no bytes, so an empty
    // result says nothing about whether the file exists.
    static QByteArray read(const fs::path &path)
    {
        QFile file(QString::fromStdString(path.string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir m_dir;
};

TEST_F(AtomicFileTest, WritesAndReplacesKeepingPermissions)
{
    const fs::path path = folder() / "settings.plist";
    ASSERT_FALSE(platform::writeFileAtomically(path, "first"));
    EXPECT_EQ(read(path), "first");

    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // The length is explicit because the bytes hold a nul, at which a plain C string would end: 6
    // for the first word, 1 for the nul and 8 for the rest make 15.
    ASSERT_FALSE(platform::writeFileAtomically(path, QByteArray("second\0with nul", 15)));
    EXPECT_EQ(read(path), QByteArray("second\0with nul", 15));
    // No permissions were passed to the second write, so the 0600 set by hand must have been
    // carried over to the replacement.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Permissions passed by the caller win over those of the file being replaced: 0600 becomes
    // 0440.
    ASSERT_FALSE(platform::writeFileAtomically(path, "", fs::perms::owner_read | fs::perms::group_read));
    EXPECT_EQ(read(path), "");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(entries(), QStringList {u"settings.plist"_s});
}

TEST_F(AtomicFileTest, MissingFolderIsReportedWithoutLeftovers)
{
    const fs::path path = folder() / "missing" / "file.txt";
    const auto error = platform::writeFileAtomically(path, "data");
    ASSERT_TRUE(error);
    // The error carries the errno value as its code, and its path is the destination the caller
    // asked for, not that of a temporary.
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_EQ(error->userInfo().value(platform::Error::FilePathKey).toString(), QString::fromStdString(path.string()));
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(AtomicFileTest, FailedWriteLeavesTheExistingFileAndNoTemporary)
{
    const fs::path path = folder() / "file.txt";
    ASSERT_FALSE(platform::writeFileAtomically(path, "original"));
    // A file size limit makes the write itself fail part-way, for any user.
    std::optional<platform::Error> error;
    {
        // The original is written before the limit applies. The 4096 new bytes are far above the
        // 16 allowed, and the limit object lives only in this block, while error is declared
        // outside it to be checked afterwards.
        vantrel::test::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.isActive());
        error = platform::writeFileAtomically(path, QByteArray(4096, 'x'));
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EFBIG);
    EXPECT_EQ(read(path), "original");
    EXPECT_EQ(entries(), QStringList {u"file.txt"_s});
}

TEST_F(AtomicFileTest, UnwritableDestinationsAreReported)
{
    // A folder at the destination cannot be replaced by a file.
    const fs::path blocked = folder() / "blocked";
    fs::create_directory(blocked);
    ASSERT_TRUE(platform::writeFileAtomically(blocked, "data"));
    EXPECT_TRUE(fs::is_directory(blocked));

    // A read-only folder refuses the temporary; the file in it stays as it was.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const fs::path locked = folder() / "locked";
    fs::create_directory(locked);
    const fs::path path = locked / "file.txt";
    // The file has to exist before the folder is locked, since creating it needs write permission
    // on the folder.
    ASSERT_FALSE(platform::writeFileAtomically(path, "original"));
    // Read and execute still allow listing the folder and opening its file, but no entry can be
    // added or renamed.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const auto error = platform::writeFileAtomically(path, "replacement");
    // Write permission comes back before any assertion can leave the test early, because the
    // temporary folder could not be cleared otherwise.
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EACCES);
    EXPECT_EQ(read(path), "original");
    EXPECT_EQ(QDir(QString::fromStdString(locked.string())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {u"file.txt"_s});
}

// Configurations kept elsewhere and linked into place, and documents opened through a link: the write goes
// to the file the link leads to, and the link stays.
TEST_F(AtomicFileTest, SymbolicLinksAreFollowedAndKept)
{
    fs::create_directory(folder() / "real");
    const fs::path target = folder() / "real" / "settings.plist";
    ASSERT_FALSE(platform::writeFileAtomically(target, "old"));
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);

    const fs::path relative = folder() / "relative.plist"; // a link relative to its own folder
    // The stored target is not absolute, so it is resolved from where the link lies and not from
    // the working directory of the process.
    fs::create_symlink(fs::path("real") / "settings.plist", relative);
    const fs::path chained = folder() / "chained.plist"; // a link to that link, by absolute path
    fs::create_symlink(relative, chained);

    ASSERT_FALSE(platform::writeFileAtomically(relative, "through a relative link"));
    EXPECT_TRUE(fs::is_symlink(relative));
    EXPECT_EQ(read(target), "through a relative link");
    ASSERT_FALSE(platform::writeFileAtomically(chained, "through two links"));
    EXPECT_TRUE(fs::is_symlink(chained));
    EXPECT_TRUE(fs::is_symlink(relative));
    EXPECT_EQ(read(target), "through two links");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(QDir(QString::fromStdString((folder() / "real").string())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {u"settings.plist"_s})
        << "the temporary is made beside the target and gone afterwards";

    // A link to a file not yet there creates the file.
    const fs::path dangling = folder() / "dangling.plist";
    fs::create_symlink(folder() / "real" / "new.plist", dangling);
    ASSERT_FALSE(platform::writeFileAtomically(dangling, "created"));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(read(folder() / "real" / "new.plist"), "created");

    // A loop of links is an error, and nothing is written.
    fs::create_symlink(folder() / "loop-b", folder() / "loop-a");
    // loop-a leads to loop-b and back, so following the links never reaches a file.
    fs::create_symlink(folder() / "loop-a", folder() / "loop-b");
    const auto error = platform::writeFileAtomically(folder() / "loop-a", "never");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ELOOP);
    EXPECT_TRUE(fs::is_symlink(folder() / "loop-a"));
}

// The new contents become a new file that takes over one name. The old file loses that name but
// lives on under the other, so the link count seen through path falls from 2 to 1.
TEST_F(AtomicFileTest, AHardLinkedFileIsReplacedUnderTheNameWritten)
{
    const fs::path path = folder() / "document.txt";
    const fs::path other = folder() / "other-name.txt";
    ASSERT_FALSE(platform::writeFileAtomically(path, "shared"));
    fs::create_hard_link(path, other);
    ASSERT_FALSE(platform::writeFileAtomically(path, "replaced"));
    EXPECT_EQ(read(path), "replaced");
    EXPECT_EQ(read(other), "shared") << "the other name keeps the old file";
    EXPECT_EQ(fs::hard_link_count(path), 1u);
}

// Files written by the hundred: none has its name before the batch is committed, then each has it and its bytes,
// and nothing at a name is replaced or followed.
TEST_F(AtomicFileTest, ABatchNamesItsFilesAtCommitAndNeverReplacesOne)
{
    fs::create_directory(folder() / "one");
    fs::create_directory(folder() / "two");
    const fs::path taken = folder() / "one" / "taken.txt";
    const fs::path linked = folder() / "two" / "linked.txt";
    const fs::path linkTarget = folder() / "target.txt";
    platform::NewFileBatch batch;
    // The order of adding matters below: committed.files holds one result per accepted file at the
    // same index, so 0 is a.txt, 1 is taken.txt, 2 is b.txt and 3 is linked.txt.
    for (const char *name : {"one/a.txt", "one/taken.txt", "two/b.txt", "two/linked.txt"})
        ASSERT_FALSE(batch.add(folder() / name, QByteArray("bytes of ") + name));
    // The refused file does not join the batch, which is why commit reports 4 results and not 5.
    ASSERT_TRUE(batch.add(folder() / "missing" / "c.txt", "no folder")) << "a missing folder fails at once";
    EXPECT_EQ(QDir(QString::fromStdString((folder() / "one").string())).entryList(QDir::Files), QStringList {}) << "only hidden temporaries yet";

    // Taken meanwhile, by a file and by a link to a file not there.
    ASSERT_FALSE(platform::writeFileAtomically(taken, "someone else's"));
    // A link to nothing still occupies its name, so it must count as taken although opening it
    // would find no file.
    fs::create_symlink(linkTarget, linked);
    const platform::NewFileBatch::Committed committed = batch.commit();

    ASSERT_EQ(committed.files.size(), 4u);
    EXPECT_FALSE(committed.files[0]);
    ASSERT_TRUE(committed.files[1]);
    EXPECT_EQ(committed.files[1]->code(), EEXIST);
    EXPECT_EQ(committed.files[1]->userInfo().value(platform::Error::FilePathKey).toString(), QString::fromStdString(taken.string()));
    EXPECT_FALSE(committed.files[2]);
    ASSERT_TRUE(committed.files[3]);
    EXPECT_EQ(committed.files[3]->code(), EEXIST);
    EXPECT_TRUE(committed.folderFailures.empty());

    EXPECT_EQ(read(folder() / "one" / "a.txt"), "bytes of one/a.txt");
    EXPECT_EQ(read(folder() / "two" / "b.txt"), "bytes of two/b.txt");
    EXPECT_EQ(read(taken), "someone else's");
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_FALSE(fs::exists(linkTarget));
    // Both files were new when written and no permissions were requested, so the two ways of
    // writing must agree on the mode.
    const fs::perms usual = fs::status(folder() / "one" / "a.txt").permissions() & fs::perms::all;
    EXPECT_EQ(usual, fs::status(taken).permissions() & fs::perms::all) << "the umask's permissions, not a temporary's";
    const auto allEntries = [](const fs::path &path) {
        // Broken links too, which QDir lists only as system files.
        return QDir(QString::fromStdString(path.string())).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    EXPECT_EQ(allEntries(folder() / "one"), (QStringList {u"a.txt"_s, u"taken.txt"_s})) << "no temporary left";
    EXPECT_EQ(allEntries(folder() / "two"), (QStringList {u"b.txt"_s, u"linked.txt"_s}));

    // A batch given up before its commit leaves nothing.
    {
        // Leaving the block destroys the batch without a commit, which must also remove the
        // temporary made by add.
        platform::NewFileBatch abandoned;
        ASSERT_FALSE(abandoned.add(folder() / "one" / "never.txt", "never"));
    }
    EXPECT_EQ(allEntries(folder() / "one"), (QStringList {u"a.txt"_s, u"taken.txt"_s}));
}

} // namespace
