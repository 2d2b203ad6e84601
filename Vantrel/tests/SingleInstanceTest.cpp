// One running launch per user: what a forwarded request may hold, forwarding to the running launch (also
// from the real program), and a socket left behind by a crashed launch.

#include <Vantrel/App/LaunchRequest.h>
#include <Vantrel/App/SingleInstance.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// The file is closed, and so written out, when `file` goes out of scope, so it is on disk when the
// path is returned. A failed open is only recorded with EXPECT, as ASSERT cannot return from a
// function with a result, and the path comes back even then.
QString makeFile(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    return path;
}

/** Processes events until \a done or 20 seconds have passed. */
template<typename Predicate>
bool processEventsUntil(Predicate done)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that is met late still counts as met.
    // Running events here is what lets a SingleInstance of this thread answer while the test
    // waits.
    while (!done()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// One entry and what becomes of it. With both flags false the entry is dropped altogether.
struct UntrustedCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters and
    // digits.
    const char *name;
    QString entry; // "%1" stands for the test folder
    bool keptAsFile;
    bool keptAsURL;
};

class UntrustedEntryTest : public ::testing::TestWithParam<UntrustedCase>
{
};

TEST_P(UntrustedEntryTest, OnlyExistingRegularFilesAndTheOwnSchemeSurvive)
{
    // The folder gets the same ending as the file, so the two can only be told apart by what they
    // are on disk, not by name.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    makeFile(dir, u"puzzle.puz"_s);
    QDir(dir.path()).mkdir(u"folder.puz"_s);
    const UntrustedCase &c = GetParam();
    // Only entries with the placeholder go through arg(), which warns when there is nothing to
    // replace, as for "/dev/null".
    const QString entry = c.entry.contains(u"%1"_s) ? c.entry.arg(dir.path()) : c.entry;
    const LaunchRequest request = LaunchRequest::fromUntrusted({entry});
    EXPECT_EQ(request.files.size(), c.keptAsFile ? 1 : 0);
    EXPECT_EQ(request.urls.size(), c.keptAsURL ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, UntrustedEntryTest,
    ::testing::Values(UntrustedCase {"AbsoluteFile", u"%1/puzzle.puz"_s, true, false},
        UntrustedCase {"AbsoluteWithDots", u"%1/folder.puz/../puzzle.puz"_s, true, false}, UntrustedCase {"RelativePath", u"puzzle.puz"_s, false, false},
        UntrustedCase {"Missing", u"%1/gone.puz"_s, false, false}, UntrustedCase {"Folder", u"%1/folder.puz"_s, false, false},
        UntrustedCase {"Device", u"/dev/null"_s, false, false}, UntrustedCase {"FileAddress", u"file://%1/puzzle.puz"_s, false, false},
        UntrustedCase {"OwnScheme", u"vantrel://acknowledgements"_s, false, true},
        UntrustedCase {"OwnSchemeUpperCase", u"VANTREL:acknowledgements"_s, false, true},
        UntrustedCase {"OtherScheme", u"https://example.com/x.puz"_s, false, false}, UntrustedCase {"Option", u"--platform"_s, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Unlike a forwarded entry, an argument may be a relative path, resolved against the folder passed
// in, or a file address. Of the five arguments here the option and the missing file are dropped,
// and the same file named in two ways stays two entries.
TEST(LaunchRequestTest, CommandLineResolvesRelativePathsAndFileAddresses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = makeFile(dir, u"a b.puz"_s);
    const LaunchRequest request
        = LaunchRequest::fromArguments({u"a b.puz"_s, QUrl::fromLocalFile(path).toString(), u"-style"_s, u"vantrel://x"_s, u"missing.puz"_s}, dir.path());
    ASSERT_EQ(request.files.size(), 2);
    EXPECT_EQ(request.files.at(0).toLocalFile(), path);
    EXPECT_EQ(request.files.at(1).toLocalFile(), path);
    EXPECT_EQ(request.urls, QList<QUrl> {QUrl(u"vantrel://x"_s)});
}

TEST(LaunchRequestTest, MessagesAreBoundedAndMalformedOnesRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = makeFile(dir, u"p.puz"_s);
    LaunchRequest request;
    request.files = {QUrl::fromLocalFile(path)};
    // A link with an encoded space (a reset link naming "AV Club") arrives as it was sent.
    request.urls = {QUrl(u"vantrel://open"_s), QUrl(u"vantrel://reset-auth?source=AV%20Club"_s)};
    const QByteArray message = request.encode();
    // Decoding gives back plain strings, not a request. They become files and links only through
    // fromUntrusted(), which applies the same checks as to any other entry.
    const auto decoded = LaunchRequest::decode(message);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, request.entries());
    EXPECT_EQ(LaunchRequest::fromUntrusted(*decoded).urls, request.urls);

    // One byte too few and one too many are both refused, so a message has to match its stated
    // contents exactly.
    EXPECT_FALSE(LaunchRequest::decode(message.left(message.size() - 1)).has_value()) << "truncated";
    EXPECT_FALSE(LaunchRequest::decode(message + "x").has_value()) << "trailing bytes";
    EXPECT_FALSE(LaunchRequest::decode(QByteArray(LaunchRequest::maximumMessageSize + 8, 'a')).has_value()) << "too large";

    // A thousand copies of one path: the limit counts entries, not different files, and the
    // surplus is cut off rather than the whole request refused.
    QStringList many;
    for (int index = 0; index < 1000; ++index)
        many.append(path);
    EXPECT_EQ(LaunchRequest::fromUntrusted(many).files.size(), LaunchRequest::maximumEntries);
}

// These tests use the real socket path, so they share one file. Removing it after each test keeps
// a leftover socket from deciding the next one, and two runs with the same runtime folder would
// disturb each other.
class SingleInstanceTest : public ::testing::Test
{
protected:
    void TearDown() override { QFile::remove(SingleInstance::socketPath()); }
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsRequestToTheFirst)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = makeFile(dir, u"p.puz"_s);
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    EXPECT_EQ(QFileInfo(SingleInstance::socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
        QFile::Permissions())
        << "only the user reaches the socket";
    QList<LaunchRequest> received;
    // Set before the second launch tries to listen, so the single request counted at the end also
    // shows that this attempt is not taken for a request.
    first.setRequestHandler([&received](const LaunchRequest &request) { received.append(request); });

    SingleInstance second;
    EXPECT_FALSE(second.listen()) << "the first launch still listens";

    LaunchRequest request;
    request.files = {QUrl::fromLocalFile(path)};
    request.urls = {QUrl(u"vantrel://acknowledgements"_s)};
    // forward() blocks until it has an outcome, and the first launch answers from this thread's
    // event loop. Called directly here it would keep that loop from running, so it runs on a
    // thread of its own, with its own copy of the request, while this thread processes events.
    auto forwarded = std::async(std::launch::async, [request] { return SingleInstance::forward(request); });
    ASSERT_TRUE(processEventsUntil([&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(forwarded.get());
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().files, request.files);
    EXPECT_EQ(received.first().urls, request.urls);
}

TEST_F(SingleInstanceTest, AStaleSocketDoesNotBlockALaunch)
{
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath());
    // A socket file nobody listens on, as a crashed launch leaves it.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Strictly less, because the zeroed address must keep at least one null byte after the path to
    // end it.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // bind() creates the socket file and close() does not remove it. As listen() is not called, a
    // connection to it is refused.
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(descriptor);
    ASSERT_TRUE(QFileInfo::exists(SingleInstance::socketPath()));

    EXPECT_FALSE(SingleInstance::forward(LaunchRequest {}, 500)) << "nobody answers";
    SingleInstance launch;
    EXPECT_TRUE(launch.listen());
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheSocketIsInAPrivateFolderOfTheUser)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    // The path is worked out while the variable is unset, and the variable is put back before the
    // first assertion, so a failure cannot leave it unset for later tests.
    const QString path = SingleInstance::socketPath();
    ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    ASSERT_FALSE(path.isEmpty());
    // Only a socket directly in the temporary folder fails: /tmp/a.sock would, /tmp/private/a.sock
    // would not.
    EXPECT_FALSE(path.startsWith(QDir::tempPath() + u'/') && QFileInfo(path).path() == QDir::tempPath()) << "not the shared temporary folder";
    struct stat info = {};
    // lstat() does not follow links, so a link to a folder fails the check below instead of
    // passing for the folder itself.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Another user's program listening on the socket's path (bound where this user can write, then run as
// "nobody") gets nothing of a launch, and the launch listens in its place.
TEST_F(SingleInstanceTest, AListenerOfAnotherUserGetsNothingAndIsReplaced)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "a listener of another user needs root to be made";
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath());
    // bind() fails when the path already exists, even if nobody listens there.
    QFile::remove(SingleInstance::socketPath());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    // The child reports through this pipe: "L" once it listens, then "R" for each connection that
    // a byte was read from. A connection that closes without sending anything leaves no mark.
    int heard[2];
    ASSERT_EQ(::pipe(heard), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The credentials a peer sees are those of the process that calls listen(). Only system calls here.
        ::close(heard[0]);
        // The group goes first, since a process that has given up root may no longer change it.
        // listen() comes last, under the new user.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 || ::listen(listener, 8) != 0)
            ::_exit(1);
        if (::write(heard[1], "L", 1) != 1)
            ::_exit(1);
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
                ::_exit(0);
            char byte;
            if (::read(connection, &byte, 1) == 1 && ::write(heard[1], "R", 1) != 1)
                ::_exit(1);
            ::close(connection);
        }
    }
    ::close(listener);
    ::close(heard[1]);
    // The child loops until it is killed, so this ends it when an assertion returns early.
    const auto endOther = qScopeGuard([&] {
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        ::close(heard[0]);
    });
    char state = 0;
    // Waits until the child listens, so the forward below cannot come too early. A child that
    // failed closes its end of the pipe, and read() then gives 0 instead of blocking.
    ASSERT_EQ(::read(heard[0], &state, 1), 1);
    ASSERT_EQ(state, 'L');

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LaunchRequest request;
    request.files = {QUrl::fromLocalFile(makeFile(dir, u"private.puz"_s))};
    EXPECT_FALSE(SingleInstance::forward(request, 500)) << "the launch goes on by itself";
    SingleInstance launch;
    ASSERT_TRUE(launch.listen()) << "never gives up listening because somebody else answered";
    QList<LaunchRequest> received;
    launch.setRequestHandler([&received](const LaunchRequest &forwarded) { received.append(forwarded); });
    // The same request again, now with this user's launch behind the path: it arrives, so the
    // refusal above was due to who listened and not to what was sent.
    auto forwarded = std::async(std::launch::async, [request] { return SingleInstance::forward(request); });
    ASSERT_TRUE(processEventsUntil([&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(forwarded.get());
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().files, request.files);

    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    QByteArray whatTheOtherHeard;
    char byte;
    // The loop ends when no write end is open: this process closed its own after the fork, and the
    // child's went with the child. The "L" was read earlier, so anything found here is an "R".
    while (::read(heard[0], &byte, 1) == 1)
        whatTheOtherHeard.append(byte);
    EXPECT_EQ(whatTheOtherHeard, QByteArray()) << "the other user's program read nothing";
}

// The real program killed while it listens leaves its socket behind; the next launch neither waits on it
// nor hands it anything, and listens in its place.
TEST_F(SingleInstanceTest, TheSocketOfAKilledProgramIsTakenOver)
{
    // A home of its own, but the runtime and cache folders of this process, where the socket is.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(variable), home.filePath(QString::fromLatin1(variable)));
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // A killed run reports no leaks.
    if (const QString asan = environment.value(u"ASAN_OPTIONS"_s); !asan.isEmpty())
        environment.insert(u"ASAN_OPTIONS"_s, asan + u":detect_leaks=0"_s);
    // Killed on purpose: no watchdog reports it.
    environment.insert(u"VANTREL_NO_CRASH_REPORTER"_s, u"1"_s);
    QProcess killed;
    killed.setProcessChannelMode(QProcess::ForwardedChannels);
    killed.setProcessEnvironment(environment);
    killed.start(QStringLiteral(VANTREL_PROGRAM), {});
    ASSERT_TRUE(killed.waitForStarted());
    // A started process does not yet listen, so each round tries a new connection until one
    // succeeds.
    ASSERT_TRUE(processEventsUntil([] {
        QLocalSocket probe;
        probe.connectToServer(SingleInstance::socketPath());
        return probe.waitForConnected(100);
    })) << "the program listens";
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished());
    // SIGKILL cannot be caught, so the program had no chance to remove its socket.
    ASSERT_TRUE(QFileInfo::exists(SingleInstance::socketPath())) << "the socket is left behind";

    EXPECT_FALSE(SingleInstance::forward(LaunchRequest {}));
    SingleInstance launch;
    EXPECT_TRUE(launch.listen());
    QList<LaunchRequest> received;
    launch.setRequestHandler([&received](const LaunchRequest &request) { received.append(request); });
    // A request without files or links is still delivered, and the handler runs once for it.
    auto forwarded = std::async(std::launch::async, [] { return SingleInstance::forward(LaunchRequest {}); });
    ASSERT_TRUE(processEventsUntil([&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(forwarded.get());
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, TheRealProgramForwardsItsFileAndExitsZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = makeFile(dir, u"forwarded.puz"_s);
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QList<LaunchRequest> received;
    first.setRequestHandler([&received](const LaunchRequest &request) { received.append(request); });

    QProcess second;
    // The file is passed by its bare name, so the program has to resolve it against its own
    // working folder before forwarding. The receiver gets the full path.
    second.setWorkingDirectory(dir.path());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(VANTREL_PROGRAM), {u"forwarded.puz"_s, u"vantrel://acknowledgements"_s, u"https://elsewhere.example"_s});
    ASSERT_TRUE(second.waitForStarted());
    // Waits by processing events, not with waitForFinished(), because the first launch must answer
    // from this thread before the program can exit.
    ASSERT_TRUE(processEventsUntil([&] { return second.state() == QProcess::NotRunning; }));
    // Checked apart from the exit code, which means nothing after a crash.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(received.size(), 1);
    // The https address is dropped on the way, so one file and one link remain of the three
    // arguments.
    EXPECT_EQ(received.first().files, QList<QUrl> {QUrl::fromLocalFile(path)});
    EXPECT_EQ(received.first().urls, QList<QUrl> {QUrl(u"vantrel://acknowledgements"_s)});
}

} // namespace
