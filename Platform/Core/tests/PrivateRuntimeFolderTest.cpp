// The user's private folder for sockets and lock files: the runtime folder only when it is private, else a
// private folder in the cache folder, never a folder that another user or a link controls.

#include <Platform/Core/Files/PrivateRuntimeFolder.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// Serves as both user and group id. The tests need it to differ from the user who runs them.
constexpr uid_t NobodyUID = 65534;

// What the folders look like before the call.
enum class Runtime {
    Unset,
    Private,
    OpenToOthers,
    OfAnotherUser,
    LinkToAPrivateFolder,
};
// State of the folder below the cache root. With Missing, not even the cache root exists, so the
// call has to create the whole path.
enum class CacheRuntime {
    Missing,
    OpenToOthers,
    OfAnotherUser,
    LinkToAPrivateFolder,
};
// Nothing means an empty result: neither place was acceptable.
enum class Expected {
    TheRuntimeFolder,
    TheCacheFolder,
    Nothing,
};

// One row of the table: the state of both places before the call and the folder that must come
// back.
struct FolderCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    Runtime runtime;
    CacheRuntime cache;
    Expected expected;
    bool needsRoot = false; // giving a folder to another user
};

// Restores the two environment variables after each case, because they belong to the whole process
// and would leak into later tests.
class PrivateRuntimeFolderTest : public ::testing::TestWithParam<FolderCase>
{
protected:
    void SetUp() override
    {
        for (const char *variable : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            m_saved.emplace_back(variable, qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt);
    }
    // Runs after a failed assertion or a skip in the test body too, so the variables are put back
    // on those paths as well.
    void TearDown() override
    {
        for (const auto &[variable, value] : m_saved) {
            if (value)
                ::setenv(variable, value->constData(), 1);
            else
                ::unsetenv(variable);
        }
    }
    // An empty optional records that the variable was unset, which differs from set but empty. The
    // names are string literals, so the stored pointers stay valid.
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

void makeFolder(const QString &path, mode_t mode, bool ofAnotherUser = false)
{
    ASSERT_TRUE(QDir().mkpath(path));
    // mkpath() creates folders subject to the process umask, so the exact mode is set afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    if (ofAnotherUser) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), NobodyUID, NobodyUID), 0);
    }
}

// lstat() does not follow links, so a link left in place of a folder would report its own mode. If
// the call fails, the zeroed struct yields mode 0, which matches no expectation here.
mode_t modeOf(const std::filesystem::path &path)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST_P(PrivateRuntimeFolderTest, OnlyAFolderOfThisUserThatNobodyElseMayEnter)
{
    const FolderCase &c = GetParam();
    // Checked before anything is created or any variable is changed.
    if (c.needsRoot && ::getuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString runtime = root.filePath(u"runtime"_s);
    // This folder is private and owned by the user, so it would be acceptable by itself. When a
    // link to it is refused, the link is the reason.
    const QString elsewhere = root.filePath(u"elsewhere"_s);
    const QString cache = root.filePath(u"cache"_s);
    const QString cacheRuntime = cache + u"/Vantrel/Runtime"_s;
    makeFolder(elsewhere, 0700);

    switch (c.runtime) {
    case Runtime::Unset:
        ::unsetenv("XDG_RUNTIME_DIR");
        break;
    case Runtime::Private:
    case Runtime::OpenToOthers:
    case Runtime::OfAnotherUser:
        // 0755 lets others enter and read but not write, and that is already enough for the
        // runtime folder to be passed over.
        makeFolder(runtime, c.runtime == Runtime::OpenToOthers ? 0755 : 0700, c.runtime == Runtime::OfAnotherUser);
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
        break;
    case Runtime::LinkToAPrivateFolder:
        ASSERT_TRUE(QFile::link(elsewhere, runtime));
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
        break;
    }
    ::setenv("XDG_CACHE_HOME", QFile::encodeName(cache).constData(), 1);
    switch (c.cache) {
    case CacheRuntime::Missing:
        break;
    case CacheRuntime::OpenToOthers:
        // The folder belongs to this user, so it is expected to be closed to 0700 and used instead
        // of refused; the mode is checked after the call.
        makeFolder(cacheRuntime, 0777);
        break;
    case CacheRuntime::OfAnotherUser:
        makeFolder(cacheRuntime, 0700, true);
        break;
    case CacheRuntime::LinkToAPrivateFolder:
        // The parent must exist before the link can be made inside it.
        ASSERT_TRUE(QDir().mkpath(cache + u"/Vantrel"_s));
        ASSERT_TRUE(QFile::link(elsewhere, cacheRuntime));
        break;
    }

    // Both variables must be set up by now, since the function takes no arguments and gets its
    // places from the environment.
    const std::optional<std::filesystem::path> folder = platform::privateRuntimeFolder();
    switch (c.expected) {
    case Expected::TheRuntimeFolder:
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, std::filesystem::path(runtime.toStdString()));
        break;
    case Expected::TheCacheFolder:
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, std::filesystem::path(cacheRuntime.toStdString()));
        EXPECT_EQ(modeOf(*folder), 0700u);
        break;
    case Expected::Nothing:
        // The message is evaluated only when the check fails, which is when folder holds a value,
        // so the dereference is valid.
        EXPECT_FALSE(folder) << folder->string();
        EXPECT_EQ(modeOf(elsewhere.toStdString()), 0700u);
        break;
    }
}

// The first five rows vary the runtime folder with no cache folder present. The last three unset
// the runtime folder to vary the cache folder, and there another owner or a link leaves no
// fallback.
INSTANTIATE_TEST_SUITE_P(Folders, PrivateRuntimeFolderTest,
    ::testing::Values(FolderCase {"PrivateRuntimeFolder", Runtime::Private, CacheRuntime::Missing, Expected::TheRuntimeFolder},
        FolderCase {"NoRuntimeFolder", Runtime::Unset, CacheRuntime::Missing, Expected::TheCacheFolder},
        FolderCase {"RuntimeFolderOpenToOthers", Runtime::OpenToOthers, CacheRuntime::Missing, Expected::TheCacheFolder},
        FolderCase {"RuntimeFolderOfAnotherUser", Runtime::OfAnotherUser, CacheRuntime::Missing, Expected::TheCacheFolder, true},
        FolderCase {"RuntimeFolderIsALink", Runtime::LinkToAPrivateFolder, CacheRuntime::Missing, Expected::TheCacheFolder},
        FolderCase {"OwnCacheFolderOpenToOthersIsClosed", Runtime::Unset, CacheRuntime::OpenToOthers, Expected::TheCacheFolder},
        FolderCase {"CacheFolderOfAnotherUser", Runtime::Unset, CacheRuntime::OfAnotherUser, Expected::Nothing, true},
        FolderCase {"CacheFolderIsALink", Runtime::Unset, CacheRuntime::LinkToAPrivateFolder, Expected::Nothing}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
