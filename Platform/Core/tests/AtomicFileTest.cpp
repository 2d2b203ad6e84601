#include <Platform/Core/Files/AtomicFile.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace
{

class AtomicFileTest : public testing::Test
{
protected:
    fs::path folder() const { return fs::path(m_dir.path().toStdString()); }
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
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
    ASSERT_FALSE(platform::writeFileAtomically(path, QByteArray("second\0with nul", 15)));
    EXPECT_EQ(read(path), QByteArray("second\0with nul", 15));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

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
    struct rlimit previous
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto error = platform::writeFileAtomically(path, QByteArray(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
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
    ASSERT_FALSE(platform::writeFileAtomically(path, "original"));
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const auto error = platform::writeFileAtomically(path, "replacement");
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EACCES);
    EXPECT_EQ(read(path), "original");
    EXPECT_EQ(QDir(QString::fromStdString(locked.string())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {u"file.txt"_s});
}

} // namespace
