// The watchdog's delegate in this process, with real message ports: the watched process is this one (so the
// kernel's credentials hold) or a child made here.

#include <CrashReporter/CrashReporterAppDelegate.h>

#include <KTCrashReporter/Ports/KTMessagePort.h>
#include <KTCrashReporter/Ports/KTProcessTerminationMonitor.h>
#include <KTCrashReporter/Report/KTCrashReportPresenter.h>
#include <Platform/Core/Defaults/UserDefaults.h>

#include <tests/support/CrashWatchSupport.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::UserDefaults;
using vantrel::test::processEventsUntil;

namespace
{

// Qt's message handler is a plain function pointer that carries no context, so the recorded lines
// live outside the fixture; SetUp() empties them.
QStringList s_log;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_log.append(message);
}

// Stands in for the report window: it shows nothing and hands the completion to the fixture, so a
// test decides when the report is closed.
class RecordingPresenter : public KTCrashReportPresenter
{
public:
    explicit RecordingPresenter(std::function<void()> &completion)
        : m_completion(completion)
    {
    }
    void presentCrashReport(std::function<void()> completion) override { m_completion = std::move(completion); }

private:
    // Refers to the fixture's member, which outlives the presenter because the delegates are
    // locals of the test bodies.
    std::function<void()> &m_completion;
};

// A connection to an abstract socket name made with system calls only, for children of this process.
int connectRaw(const char *name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(name);
    // The first byte of sun_path stays zero, which marks an abstract name on Linux; the name
    // itself starts at the second byte and needs no terminator.
    std::memcpy(address.sun_path + 1, name, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The length must end exactly with the name, since every byte counted belongs to an abstract
    // name. With the path at offset 2 and a name of 10 characters it is 2 + 1 + 10 = 13; the full
    // structure size would name a different socket.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length)) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Replaces the two outward effects of the delegate, the report and the quit, with records the
// tests can count. The message handler, the presenter factory and the arguments are process-wide,
// so TearDown() undoes all three.
class CrashReporterDelegate : public testing::Test
{
protected:
    void SetUp() override
    {
        s_log.clear();
        m_previousHandler = qInstallMessageHandler(recordMessage);
        KTCrashReportPresenter::setFactory([this](const KTCrashReportRequest &request) -> std::unique_ptr<KTCrashReportPresenter> {
            // Recorded before the refusal, so a test that refuses the presenter still sees that a
            // report was asked for.
            requests.push_back(request);
            if (refusePresenter)
                return nullptr;
            return std::make_unique<RecordingPresenter>(completion);
        });
    }
    void TearDown() override
    {
        // Already -1 when endApplicationPort() has closed it, which prevents closing a descriptor
        // number that may have been reused.
        if (m_applicationPort >= 0)
            ::close(m_applicationPort);
        KTCrashReportPresenter::setFactory({});
        UserDefaults::setArguments({});
        qInstallMessageHandler(m_previousHandler);
    }

    std::unique_ptr<CrashReporterAppDelegate> launch(const QStringList &arguments)
    {
        UserDefaults::setArguments(arguments);
        auto delegate = std::make_unique<CrashReporterAppDelegate>();
        // Must be set before launching, because the launch itself can decide to quit; the default
        // handler would then queue a real quit of the test program.
        delegate->setQuitHandler([this] { ++quits; });
        delegate->applicationDidFinishLaunching();
        return delegate;
    }
    /** Watches this process in message-port mode, its application port vended here. */
    std::unique_ptr<CrashReporterAppDelegate> watchThisProcess(const QStringList &more = {})
    {
        // The port has to be listening before the launch: the delegate looks it up once while
        // launching and gives up when it is not there.
        m_applicationPort = KTMessagePort::listenOnPort(KTMessagePort::applicationPortName(::getpid()));
        EXPECT_GE(m_applicationPort, 0);
        return launch(QStringList {u"-pidToWatch"_s, QString::number(::getpid()), u"-useMachMessageMonitoring"_s, u"YES"_s} + more);
    }
    /** This process's application port ends, as when the process dies; waits until the watchdog has judged. */
    void endApplicationPort()
    {
        ::close(std::exchange(m_applicationPort, -1));
        // A silent quit raises quits and a crash raises requests, so either one shows that the end
        // was judged.
        EXPECT_TRUE(processEventsUntil([this] { return quits > 0 || !requests.empty(); }));
    }
    bool logContains(const QString &text) const
    {
        return std::any_of(s_log.cbegin(), s_log.cend(), [&](const QString &line) { return line.contains(text); });
    }

    // Counts the calls of the quit handler, which are the quits that terminate() let through.
    int quits = 0;
    bool refusePresenter = false;
    std::vector<KTCrashReportRequest> requests;
    // Filled by RecordingPresenter; calling it plays the user closing the report.
    std::function<void()> completion;

private:
    QtMessageHandler m_previousHandler = nullptr;
    int m_applicationPort = -1;
};

TEST_F(CrashReporterDelegate, WithoutAProcessToWatchItQuitsAtOnce)
{
    // Another argument is given, so it is the missing pid alone that ends the launch.
    auto delegate = launch({u"-company"_s, u"Fenwary"_s});
    EXPECT_TRUE(logContains(u"Fenwary Crash Reporter launched without required target process argument. Quitting..."_s));
    EXPECT_TRUE(delegate->shouldQuit());
    EXPECT_EQ(quits, 1);
    // The date is set although the launch stopped early.
    EXPECT_TRUE(delegate->launchDate());
}

TEST_F(CrashReporterDelegate, ArgumentsChooseTheModeAndFillTheProperties)
{
    {
        SCOPED_TRACE("the process only: workspace mode");
        auto delegate = launch({u"-pidToWatch"_s, QString::number(::getpid())});
        EXPECT_FALSE(delegate->useMachMessageMonitoring());
        EXPECT_EQ(delegate->watchedPID(), ::getpid());
        EXPECT_EQ(delegate->companyName(), QString());
        EXPECT_EQ(delegate->submissionURL(), std::nullopt);
        EXPECT_EQ(delegate->userInfo(), std::nullopt);
        EXPECT_FALSE(delegate->shouldQuit());
        EXPECT_EQ(quits, 0);
        // Workspace mode opens no port of its own; the end is learned from the termination
        // monitor.
        EXPECT_FALSE(delegate->localMessagePort());
    }
    {
        SCOPED_TRACE("every argument: message-port mode");
        auto delegate
            = watchThisProcess({u"-company"_s, u"Fenwary"_s, u"-serverPostURL"_s, u"https://example.com/support/crashreport.php"_s, u"-targetBundlePath"_s,
                u"/opt/vantrel/bin"_s, u"-targetConsoleLogFile"_s, u"/tmp/Vantrel/Logs/Console.log"_s, u"-userInfo"_s, u"Version 0.1.0 (1)"_s});
        EXPECT_TRUE(delegate->useMachMessageMonitoring());
        EXPECT_EQ(delegate->companyName(), u"Fenwary"_s);
        EXPECT_EQ(delegate->submissionURL(), QUrl(u"https://example.com/support/crashreport.php"_s));
        EXPECT_EQ(delegate->targetBundlePath(), u"/opt/vantrel/bin"_s);
        EXPECT_EQ(delegate->pathToWatchedProcessLogFile(), u"/tmp/Vantrel/Logs/Console.log"_s);
        EXPECT_EQ(delegate->userInfo(), u"Version 0.1.0 (1)"_s);
        EXPECT_TRUE(delegate->localMessagePort());
        EXPECT_TRUE(delegate->remoteMessagePort());
        EXPECT_FALSE(delegate->shouldQuit());
    }
}

TEST_F(CrashReporterDelegate, ACleanQuitMessageBeforeTheEndQuitsWithoutAReport)
{
    auto delegate = watchThisProcess();
    // Sent and ended at once: the end may well be seen before the message is read.
    ASSERT_TRUE(KTMessagePort::sendMessage(KTMessagePort::watchdogPortName(::getpid()), qint32(::getpid()), "data is ignored"));
    // Even if the end is noticed first, applicationPortInvalidated() reads the waiting message
    // before it looks at the flag, which is why no report is expected.
    endApplicationPort();
    EXPECT_TRUE(delegate->appQuitCleanly());
    EXPECT_TRUE(delegate->shouldQuit());
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(requests.empty());
}

// Each row is a way for the clean-quit flag to stay false: nothing sent, a wrong identifier, or
// the right identifier from a process that is not the watched one. All of them must lead to one
// report, and to a quit only after it is closed.
TEST_F(CrashReporterDelegate, AnEndWithoutTheMessageIsReportedWithTheWatchedValues)
{
    struct Case
    {
        const char *name;
        std::function<void()> before;
        bool logsRefusal;
    } const cases[] = {
        {"no message", [] {}, false},
        {"another identifier", [] { ASSERT_TRUE(KTMessagePort::sendMessage(KTMessagePort::watchdogPortName(::getpid()), qint32(::getpid()) + 1, {})); }, false},
        {"the right identifier from another process",
            [] {
                // Name and frame are built before the fork, which leaves the child with little
                // more than system calls to make.
                const QByteArray name = KTMessagePort::watchdogPortName(::getpid()).toUtf8();
                const QByteArray frame = KTMessagePort::encodeFrame(qint32(::getpid()), {});
                const pid_t child = ::fork();
                if (child == 0) {
                    // The child connects under its own pid, and the kernel's credentials for the
                    // connection show that pid, not the watched one. The connection is refused
                    // although the frame is well formed.
                    const int fd = connectRaw(name.constData());
                    if (fd >= 0)
                        (void)!::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
                    ::_exit(0);
                }
                ::waitpid(child, nullptr, 0);
            },
            true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        requests.clear();
        quits = 0;
        s_log.clear();
        // The row's delegate is destroyed at the end of each pass, before the next row's delegate
        // asks for the same port name.
        auto delegate = watchThisProcess();
        row.before();
        // Gives the watchdog a turn to take in what the row sent; otherwise the flag would be
        // false merely because nothing had been read yet.
        QCoreApplication::processEvents();
        EXPECT_FALSE(delegate->appQuitCleanly());
        EXPECT_EQ(logContains(u"Refused a connection"_s), row.logsRefusal);
        endApplicationPort();
        ASSERT_EQ(requests.size(), 1u);
        // Only the pid was given as a value, so path, company and log file are empty and the
        // address and user info are nullopt. The launch date has to be the delegate's own, not the
        // time of the crash.
        const KTCrashReportRequest expected {QString(), ::getpid(), QString(), *delegate->launchDate(), QString(), std::nullopt, std::nullopt};
        EXPECT_EQ(requests.front(), expected);
        EXPECT_FALSE(delegate->shouldQuit()) << "the report is still shown";
        EXPECT_EQ(quits, 0);
        ASSERT_TRUE(completion);
        // Emptied as it is called, so that the next row's check for a completion cannot pass on
        // this row's.
        std::exchange(completion, nullptr)();
        EXPECT_TRUE(delegate->shouldQuit());
        EXPECT_EQ(quits, 1);
    }
}

TEST_F(CrashReporterDelegate, WithoutAPresenterItLogsAndQuits)
{
    refusePresenter = true;
    auto delegate = watchThisProcess({u"-targetBundlePath"_s, u"/opt/vantrel/bin"_s});
    endApplicationPort();
    // The report was requested once and refused; the delegate does not try again.
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(logContains(u"Could not prepare a crash report for the app at /opt/vantrel/bin. Quitting\u2026"_s));
    EXPECT_TRUE(delegate->shouldQuit());
    EXPECT_EQ(quits, 1);
}

TEST_F(CrashReporterDelegate, WithoutTheApplicationsPortItQuitsInsteadOfStayingForever)
{
    // Uses launch() directly, so no application port exists when the delegate looks for it.
    auto delegate = launch({u"-pidToWatch"_s, QString::number(::getpid()), u"-useMachMessageMonitoring"_s, u"YES"_s});
    EXPECT_TRUE(logContains(u"Crash reporter failed to connect to host. Did you forget to vend a CFMessagePort from the host?"_s));
    EXPECT_TRUE(delegate->shouldQuit());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(delegate->remoteMessagePort());
    EXPECT_FALSE(delegate->localMessagePort()) << "the name is free for nobody to send to";
}

TEST_F(CrashReporterDelegate, WithoutItsOwnPortItWatchesNothing)
{
    // Occupies the watchdog's name first, which makes the delegate fail to create its own port.
    const int taken = KTMessagePort::listenOnPort(KTMessagePort::watchdogPortName(::getpid()));
    ASSERT_GE(taken, 0);
    // The application's port does exist here, so the quit can only come from the delegate's own
    // port.
    auto delegate = watchThisProcess();
    EXPECT_TRUE(logContains(u"could not create its own port"_s));
    EXPECT_TRUE(delegate->shouldQuit());
    EXPECT_EQ(quits, 1);
    // Null because the own port is created first and its failure ends the launch before the
    // lookup.
    EXPECT_FALSE(delegate->remoteMessagePort());
    // Returns at once, as the quit is already counted; the point is that the port's end no longer
    // causes a report.
    endApplicationPort();
    EXPECT_TRUE(requests.empty());
    ::close(taken);
}

// The application announces its quit and ends at once, over and over: never a report.
TEST_F(CrashReporterDelegate, AQuitAnnouncedJustBeforeTheEndIsNeverTakenForACrash)
{
    // The order in which the message and the end are noticed varies from run to run, so one pass
    // would prove little; the rounds give the unlucky order many chances to occur.
    for (int round = 0; round < 200; ++round) {
        // Two pipes keep the child in step: ready tells that its port is listening, and go lets it
        // announce its quit once the delegate is connected.
        int ready[2];
        int go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            char name[128];
            // The pid is known only inside the child, so the name is put together here. It must
            // match KTMessagePort::applicationPortName() for that pid: child 4321 listens on the
            // name ending in -4321, or the launch below finds no port.
            std::snprintf(name, sizeof name, "com.fenwary-crash-catcher.application-port-%d", int(::getpid()));
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name, std::strlen(name));
            const int port = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ::bind(port, reinterpret_cast<const sockaddr *>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(name)));
            ::listen(port, 4);
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(go[0], &byte, 1);
            std::snprintf(name, sizeof name, "com.fenwary-crash-catcher.watchdog-port-%d", int(::getpid()));
            const int fd = connectRaw(name);
            const qint32 pid = qint32(::getpid());
            char frame[8] = {};
            // The identifier fills the first four bytes in the machine's own byte order; the
            // remaining four stay zero.
            std::memcpy(frame, &pid, 4);
            if (fd >= 0)
                (void)!::send(fd, frame, 8, MSG_NOSIGNAL);
            ::_exit(0);
        }
        char byte = 0;
        // Blocks until the child is listening; launching sooner could miss the port.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        requests.clear();
        quits = 0;
        auto delegate = launch({u"-pidToWatch"_s, QString::number(child), u"-useMachMessageMonitoring"_s, u"YES"_s});
        ASSERT_TRUE(delegate->remoteMessagePort()) << "round " << round;
        // From here the child sends its message and exits without a pause, which closes its port
        // right behind the message.
        ASSERT_EQ(::write(go[1], &byte, 1), 1);
        ASSERT_TRUE(processEventsUntil([&] { return quits > 0 || !requests.empty(); })) << "round " << round;
        ::waitpid(child, nullptr, 0);
        for (const int fd : {ready[0], ready[1], go[0], go[1]})
            ::close(fd);
        ASSERT_TRUE(requests.empty()) << "round " << round << " was taken for a crash";
        ASSERT_EQ(quits, 1);
    }
}

// Sees the quit events that get past the delegate (filters installed earlier run later), and keeps them from Qt.
class QuitEventProbe : public QObject
{
public:
    int passed = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Quit)
            return false;
        ++passed;
        return true;
    }
};

TEST_F(CrashReporterDelegate, EveryQuitWaitsUntilTheWatchdogDecides)
{
    QuitEventProbe probe;
    // Installed before the delegate, since Qt runs the latest filter first. The other way round,
    // the probe would count quits the delegate was about to refuse.
    QCoreApplication::instance()->installEventFilter(&probe);
    auto delegate = watchThisProcess();
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_EQ(probe.passed, 0) << "the session's or the user's quit while watching";
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_EQ(delegate->applicationShouldTerminate(), CrashReporterAppDelegate::TerminateReply::TerminateCancel);
    // Calling terminate() from outside does not amount to a decision: it asks
    // applicationShouldTerminate() and stops there.
    delegate->terminate();
    EXPECT_EQ(quits, 0) << "a quit the watchdog did not decide";

    ASSERT_TRUE(KTMessagePort::sendMessage(KTMessagePort::watchdogPortName(::getpid()), qint32(::getpid()), {}));
    endApplicationPort();
    EXPECT_TRUE(delegate->shouldQuit());
    // The same event as before now gets past the delegate, because the only thing that changed is
    // the decision.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_EQ(probe.passed, 1);
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_TRUE(delegate->applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_EQ(delegate->applicationShouldTerminate(), CrashReporterAppDelegate::TerminateReply::TerminateNow);
    // decideToQuit() switched this on for the whole process; it is put back for the tests that
    // follow.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::instance()->removeEventFilter(&probe);
}

TEST_F(CrashReporterDelegate, WorkspaceNoticesAreJudgedByThePolicy)
{
    const qint64 watched = ::getpid();
    // Only the notice varies between the rows. Without a status the delegate reads 0, a normal
    // quit; status 1 gives a report and no quit, as the report is still open.
    struct Case
    {
        const char *name;
        QVariantMap userInfo;
        int quits;
        bool reports;
    } const cases[] = {
        {"another process", {{KTProcessTerminationMonitor::ProcessIdentifierKey, watched + 1}}, 0, false},
        {"the watched process, no status", {{KTProcessTerminationMonitor::ProcessIdentifierKey, watched}}, 1, false},
        {"the watched process, status 1",
            {{KTProcessTerminationMonitor::ProcessIdentifierKey, watched}, {KTProcessTerminationMonitor::ExitStatusKey, 1},
                {KTProcessTerminationMonitor::ApplicationPathKey, u"/usr/bin/vantrel"_s}},
            0, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        quits = 0;
        requests.clear();
        auto delegate = launch({u"-pidToWatch"_s, QString::number(watched)});
        delegate->appTerminated(row.userInfo);
        EXPECT_EQ(quits, row.quits);
        ASSERT_EQ(requests.size(), row.reports ? 1u : 0u);
        if (row.reports) {
            // The launch named no bundle path, so this one can only have come from the notice.
            EXPECT_EQ(requests.front().targetBundlePath, u"/usr/bin/vantrel"_s);
        }
    }
}

TEST_F(CrashReporterDelegate, InWorkspaceModeAWatchedChildsEndIsANormalQuit)
{
    // Holds the child until the delegate is watching it; a child that ended earlier would test the
    // launch instead of the notice.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        char byte;
        (void)!::read(go[0], &byte, 1);
        ::_exit(3);
    }
    auto delegate = launch({u"-pidToWatch"_s, QString::number(child)});
    // A turn of the event loop with the child still alive must not be mistaken for its end.
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 0);
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    // Linux tells the end of a process with its status only to its parent: the notice reads as a normal quit.
    EXPECT_TRUE(processEventsUntil([&] { return quits > 0; }));
    EXPECT_TRUE(requests.empty());
    ::waitpid(child, nullptr, 0);
    ::close(go[0]);
    ::close(go[1]);
}

} // namespace
