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
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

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
    while (!done()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct UntrustedCase
{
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
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    makeFile(dir, u"puzzle.puz"_s);
    QDir(dir.path()).mkdir(u"folder.puz"_s);
    const UntrustedCase &c = GetParam();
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
    request.urls = {QUrl(u"vantrel://open"_s)};
    const QByteArray message = request.encode();
    const auto decoded = LaunchRequest::decode(message);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, request.entries());

    EXPECT_FALSE(LaunchRequest::decode(message.left(message.size() - 1)).has_value()) << "truncated";
    EXPECT_FALSE(LaunchRequest::decode(message + "x").has_value()) << "trailing bytes";
    EXPECT_FALSE(LaunchRequest::decode(QByteArray(LaunchRequest::maximumMessageSize + 8, 'a')).has_value()) << "too large";

    QStringList many;
    for (int index = 0; index < 1000; ++index)
        many.append(path);
    EXPECT_EQ(LaunchRequest::fromUntrusted(many).files.size(), LaunchRequest::maximumEntries);
}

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
    first.setRequestHandler([&received](const LaunchRequest &request) { received.append(request); });

    SingleInstance second;
    EXPECT_FALSE(second.listen()) << "the first launch still listens";

    LaunchRequest request;
    request.files = {QUrl::fromLocalFile(path)};
    request.urls = {QUrl(u"vantrel://acknowledgements"_s)};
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
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(descriptor);
    ASSERT_TRUE(QFileInfo::exists(SingleInstance::socketPath()));

    EXPECT_FALSE(SingleInstance::forward(LaunchRequest {}, 500)) << "nobody answers";
    SingleInstance launch;
    EXPECT_TRUE(launch.listen());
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
    second.setWorkingDirectory(dir.path());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(VANTREL_PROGRAM), {u"forwarded.puz"_s, u"vantrel://acknowledgements"_s, u"https://elsewhere.example"_s});
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(processEventsUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().files, QList<QUrl> {QUrl::fromLocalFile(path)});
    EXPECT_EQ(received.first().urls, QList<QUrl> {QUrl(u"vantrel://acknowledgements"_s)});
}

} // namespace
