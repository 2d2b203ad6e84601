// The framework's frames, message ports, termination policy, report files and report text.

#include <KTCrashReporter/Capture/KTCrashSignal.h>
#include <KTCrashReporter/Ports/KTMessagePort.h>
#include <KTCrashReporter/Ports/KTWatchdogTerminationPolicy.h>
#include <KTCrashReporter/Report/KTCrashReport.h>
#include <KTCrashReporter/Report/KTCrashReportPresenter.h>

#include <tests/support/CrashWatchSupport.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

using Frame = KTMessageFrameReader::Frame;
using vantrel::test::processEventsUntil;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A name of this test's own, so tests never meet another run's ports.
QString uniquePortName(const char *role)
{
    return u"org.example.ktcrashreportertest.%1.%2"_s.arg(QString::fromLatin1(role)).arg(::getpid());
}

// Sends one frame to the port from a child process, so the kernel names another sender; waits for the child.
void sendFromChild(const QString &name, qint32 identifier)
{
    // Name, frame and address are all prepared before fork(), so the child makes only system calls
    // and leaves by _exit(), without running the test program's exit handlers.
    const QByteArray bytes = name.toUtf8();
    const QByteArray frame = KTMessagePort::encodeFrame(identifier, {});
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, bytes.constData(), size_t(bytes.size()));
    // An abstract name starts with a zero byte and has no terminator, so the length must cover
    // exactly that zero and the name: a 40-byte name gives 2 + 1 + 40 = 43. A longer length would
    // name a different port.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(bytes.size()));
    // Once the child has been waited for, its frame is already in the port's queue or was never
    // sent, so the caller needs no further waiting.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0)
            (void)!::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
}

// Feeds the same two frames to the reader in different pieces; the reader has to hold back an
// incomplete header or data until the rest arrives and then give the frames in stream order.
TEST(KTMessageFrames, FramesAreTakenAsTheirPiecesArrive)
{
    const QByteArray first = KTMessagePort::encodeFrame(512, "quit");
    const QByteArray second = KTMessagePort::encodeFrame(-7, {});
    ASSERT_EQ(first.size(), 12);
    // 512 is 0x200, so its little-endian bytes are 00 02 00 00, and the length 4 becomes 04 00 00
    // 00.
    EXPECT_EQ(first.left(8), QByteArray::fromHex("0002000004000000"));
    struct Case
    {
        const char *name;
        QList<QByteArray> pieces;
        std::vector<Frame> expected;
    } const cases[] = {
        {"whole", {first}, {{512, "quit"}}},
        {"cut inside the header", {first.left(3), first.mid(3)}, {{512, "quit"}}},
        {"cut inside the data", {first.left(10), first.mid(10)}, {{512, "quit"}}},
        {"two in one piece", {first + second}, {{512, "quit"}, {-7, {}}}},
        {"a byte at a time",
            [&] {
                // Cuts the 8 + 12 bytes into 20 pieces, with the second frame first, so a frame
                // without data is followed directly by one with data.
                QList<QByteArray> bytes;
                for (char byte : QByteArray(second + first))
                    bytes.append(QByteArray(1, byte));
                return bytes;
            }(),
            {{-7, {}}, {512, "quit"}}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        KTMessageFrameReader reader;
        std::vector<Frame> frames;
        for (const QByteArray &piece : row.pieces)
            for (Frame &frame : reader.append(piece))
                frames.push_back(std::move(frame));
        EXPECT_EQ(frames, row.expected);
        EXPECT_FALSE(reader.failed());
    }
}

// The length field alone, one byte over the limit, makes the reader fail before data arrives, and
// a well-formed frame after it gives nothing, as the reader can no longer tell where frames begin.
TEST(KTMessageFrames, AFrameOverTheLimitEndsTheStream)
{
    KTMessageFrameReader reader;
    QByteArray header(8, '\0');
    qToLittleEndian<quint32>(quint32(KTMessagePort::MaximumDataLength + 1), header.data() + 4);
    EXPECT_TRUE(reader.append(header).empty());
    EXPECT_TRUE(reader.failed());
    EXPECT_TRUE(reader.append(KTMessagePort::encodeFrame(1, "late")).empty());
    // Data over the limit is cut when a frame is made, so a sender never makes a frame the reader refuses.
    EXPECT_EQ(KTMessagePort::encodeFrame(1, QByteArray(KTMessagePort::MaximumDataLength + 10, 'x')).size(), 8 + KTMessagePort::MaximumDataLength);
}

// Both processes build these names separately from a pid, so the exact spelling is what lets them
// meet.
TEST(KTMessagePorts, NamesFollowTheProcessIdentifier)
{
    EXPECT_EQ(KTMessagePort::applicationPortName(512), u"com.fenwary-crash-catcher.application-port-512"_s);
    EXPECT_EQ(KTMessagePort::watchdogPortName(512), u"com.fenwary-crash-catcher.watchdog-port-512"_s);
}

// The port allows only this process's pid, so a frame from a forked child must not reach the
// handler, while one from the test itself does.
TEST(KTMessagePorts, OnlyTheAllowedSenderIsHeard)
{
    const QString name = uniquePortName("local");
    std::vector<qint32> received;
    auto port = KTLocalMessagePort::create(name, ::getpid(), [&](qint32 identifier, const QByteArray &) { received.push_back(identifier); });
    ASSERT_TRUE(port);
    EXPECT_FALSE(KTLocalMessagePort::create(name, ::getpid(), {})) << "a name already taken gives no port";

    sendFromChild(name, 13);
    ASSERT_TRUE(KTMessagePort::sendMessage(name, 42, "ignored data"));
    // Everything sent before is read at once, without waiting for the event loop.
    port->receivePendingMessages();
    EXPECT_EQ(received, std::vector<qint32> {42});

    // This time nothing asks for pending messages, so 43 can arrive only through the event loop.
    ASSERT_TRUE(KTMessagePort::sendMessage(name, 43, {}));
    EXPECT_TRUE(processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.back(), 43);

    // Destroying the port closes its socket, which frees the abstract name at once; no file has to
    // be removed.
    port.reset();
    EXPECT_FALSE(KTMessagePort::sendMessage(name, 44, {})) << "the port vanishes with its owner";
    EXPECT_TRUE(KTLocalMessagePort::create(name, ::getpid(), {})) << "and its name is free again";
}

// Looks up a bare listening socket, so the test decides when the owner's side ends, and checks
// that the callback runs exactly once.
TEST(KTMessagePorts, ALookUpFindsOnlyTheExpectedOwnersPortAndSeesItEnd)
{
    const QString name = uniquePortName("remote");
    EXPECT_FALSE(KTRemoteMessagePort::lookUp(name, ::getpid())) << "no port of that name";
    const int listener = KTMessagePort::listenOnPort(name);
    ASSERT_GE(listener, 0);
    EXPECT_LT(KTMessagePort::listenOnPort(name), 0);
    // The port exists, but the kernel names this process as its owner and not the parent, so the
    // look-up must find nothing.
    EXPECT_FALSE(KTRemoteMessagePort::lookUp(name, ::getppid())) << "owned by another process";

    // Succeeds without accept(), because the kernel completes a stream connection as soon as it is
    // in the listener's queue.
    auto port = KTRemoteMessagePort::lookUp(name, ::getpid());
    ASSERT_TRUE(port);
    int invalidations = 0;
    port->setInvalidationCallback([&] { ++invalidations; });
    QCoreApplication::processEvents();
    EXPECT_EQ(invalidations, 0);
    // The end of the owner's port, as its process ends: the connection was never even accepted.
    ::close(listener);
    EXPECT_TRUE(processEventsUntil([&] { return invalidations > 0; }));
    // One more turn, in which a notifier left active would call the callback again.
    QCoreApplication::processEvents();
    EXPECT_EQ(invalidations, 1);
    EXPECT_FALSE(port->isValid());
}

// Plays the owner by hand: a frame sent on the accepted connection must reach the handler, and the
// handler's bytes must come back on the same connection.
TEST(KTMessagePorts, MessagesOnALookedUpPortAreAnswered)
{
    const QString name = uniquePortName("answer");
    const int listener = KTMessagePort::listenOnPort(name);
    ASSERT_GE(listener, 0);
    auto port = KTRemoteMessagePort::lookUp(name, ::getpid());
    ASSERT_TRUE(port);
    std::vector<Frame> received;
    port->setMessageHandler([&](qint32 identifier, const QByteArray &data) {
        received.push_back({identifier, data});
        return QByteArray("ok");
    });
    const int connection = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    const QByteArray frame = KTMessagePort::encodeFrame(KTCrashSignalFrameIdentifier, "crash");
    ASSERT_EQ(::send(connection, frame.constData(), size_t(frame.size()), 0), frame.size());
    EXPECT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<Frame> {{KTCrashSignalFrameIdentifier, "crash"}}));
    char answer[2] = {};
    // The answer comes back as plain bytes with no frame header, so exactly two are read;
    // MSG_WAITALL waits until both are there.
    EXPECT_EQ(::recv(connection, answer, 2, MSG_WAITALL), 2);
    EXPECT_EQ(QByteArray(answer, 2), "ok");
    ::close(connection);
    ::close(listener);
}

// Another pid is ignored whatever its status, even 1; for the watched pid 0 is normal, while 1 and
// the negative -11 both count as unexpected.
TEST(KTWatchdogTerminationPolicy, JudgesOnlyTheWatchedProcessByItsStatus)
{
    struct Case
    {
        qint64 terminated;
        qint64 watched;
        int status;
        int action;
    } const cases[] = {
        {700, 512, 0, KTWatchdogTerminationPolicy::ActionIgnore},
        {700, 512, 1, KTWatchdogTerminationPolicy::ActionIgnore},
        {512, 512, 0, KTWatchdogTerminationPolicy::ActionQuitNormally},
        {512, 512, 1, KTWatchdogTerminationPolicy::ActionTerminatedUnexpectedly},
        {512, 512, -11, KTWatchdogTerminationPolicy::ActionTerminatedUnexpectedly},
        {0, 512, 0, KTWatchdogTerminationPolicy::ActionIgnore},
    };
    for (const Case &row : cases)
        EXPECT_EQ(KTWatchdogTerminationPolicy::actionWithTerminatedProcessID(row.terminated, row.watched, row.status), row.action)
            << row.terminated << " " << row.watched << " " << row.status;
}

TEST(KTCrashSignalFrames, SurviveTheirBytes)
{
    const KTCrashSignalFrame frame {SIGSEGV, SEGV_MAPERR, 0x10, 4242, 0, 0x7f0000001234, 0x7ffd00000000};
    QByteArray bytes(KTCrashSignalFrameLength, Qt::Uninitialized);
    ktEncodeCrashSignalFrame(frame, bytes.data());
    EXPECT_EQ(ktDecodeCrashSignalFrame(bytes), frame);
    // 39 bytes are too few for a frame and must give nothing instead of a partly filled one.
    EXPECT_EQ(ktDecodeCrashSignalFrame(bytes.left(39)), std::nullopt);
    EXPECT_EQ(ktSignalName(SIGABRT), u"SIGABRT"_s);
    EXPECT_EQ(ktSignalCodeDescription(SIGSEGV, SEGV_MAPERR), u"address not mapped to object"_s);
    // SI_USER is not a fault code of SIGSEGV but says that a process sent the signal, so it needs
    // its own description.
    EXPECT_EQ(ktSignalCodeDescription(SIGSEGV, SI_USER), u"sent by a process (kill)"_s);
}

TEST(KTCrashReportFiles, ReportsGoBesideTheConsoleLogsFolder)
{
    // The support folder wins over both fallbacks, hence the name Vantrel and not vantrel.
    EXPECT_EQ(KTCrashReportFiles::folderAndName(u"/data/Vantrel/Logs/Console.log"_s, u"/data/Fenwary Crash Reporter"_s, u"vantrel"_s),
        std::pair(u"/data/Vantrel/Crash Reports"_s, u"Vantrel"_s));
    EXPECT_EQ(KTCrashReportFiles::folderAndName({}, u"/data/Fenwary Crash Reporter"_s, u"vantrel"_s),
        std::pair(u"/data/Fenwary Crash Reporter/Crash Reports"_s, u"vantrel"_s));
    // Made from local time and written in local time, so the expected name does not depend on the
    // machine's time zone.
    const platform::Date date = platform::Date::fromQDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(KTCrashReportFiles::fileName(u"Vantrel"_s, date, 512), u"Vantrel_2026-03-04-050607_512.crash"_s);
}

TEST(KTCrashReportFiles, SavedReportsArePrivateAndOnlyTheNewestAreKept)
{
    QTemporaryDir home;
    const QString folder = home.filePath(u"Vantrel/Crash Reports"_s);
    // Saves days 01 to 22. The first 20 fit; saving day 21 removes day 01 and saving day 22
    // removes day 02, so day 03 is the oldest left.
    for (int index = 0; index < 22; ++index) {
        // The day is padded to two digits, as the files are sorted by name and 10 would otherwise
        // come before 2.
        const QString name = u"Vantrel_2026-01-%1-120000_%2.crash"_s.arg(index + 1, 2, 10, QChar(u'0')).arg(100 + index);
        ASSERT_TRUE(KTCrashReportFiles::save(folder, u"Vantrel"_s, name, u"report %1\n"_s.arg(index)));
    }
    // Another application's reports and other files in the folder are left alone.
    ASSERT_TRUE(KTCrashReportFiles::save(folder, u"Other"_s, u"Other_2025-01-01-000000_1.crash"_s, u"other\n"_s));
    QFile(folder + u"/notes.txt"_s).open(QIODevice::WriteOnly);
    const QStringList kept = QDir(folder).entryList({u"Vantrel_*.crash"_s}, QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), KTCrashReportFiles::KeptReportsPerName);
    EXPECT_TRUE(kept.first().startsWith(u"Vantrel_2026-01-03"_s));
    EXPECT_TRUE(QFileInfo::exists(folder + u"/Other_2025-01-01-000000_1.crash"_s));
    EXPECT_TRUE(QFileInfo::exists(folder + u"/notes.txt"_s));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(folder + u'/' + kept.last()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A folder that cannot be made leaves no report.
    QFile blocker(home.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_EQ(KTCrashReportFiles::save(home.filePath(u"file/Crash Reports"_s), u"Vantrel"_s, u"Vantrel_x_1.crash"_s, u"report"_s), std::nullopt);
}

TEST(KTCrashReportFiles, TheConsoleLogIsReadFromWhereWatchingBegan)
{
    QTemporaryDir home;
    const QString path = home.filePath(u"Console.log"_s);
    // These 14 bytes are followed by lines of 17 and 18, 49 in all. A limit of 25 from offset 14
    // starts at byte 24, inside the first line after launch, so the result begins with the 18-byte
    // second line.
    const QByteArray before = "before launch\n";
    const QByteArray after = "first line after\nsecond line after\n";
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(before + after);
    log.close();
    struct Case
    {
        const char *name;
        qint64 offset;
        qint64 limit;
        QByteArray expected;
    } const cases[] = {
        {"from the length at launch", before.size(), 102400, after},
        {"a limit cut inside a line starts at the next line", before.size(), 25, "second line after\n"},
        {"a log shorter than at launch was replaced: all of it", 1000, 102400, before + after},
        {"nothing written since", before.size() + after.size(), 102400, {}},
    };
    for (const Case &row : cases)
        EXPECT_EQ(KTCrashReportFiles::consoleLogSince(path, row.offset, row.limit), row.expected) << row.name;
    EXPECT_EQ(KTCrashReportFiles::consoleLogSince(home.filePath(u"missing.log"_s), 0, 100), QByteArray());
}

// Checks three stages of one report: no capture, a capture with stacks, and a signal whose
// backtrace failed.
TEST(KTCrashReports, TheTextNamesTheCauseTheStacksAndTheModules)
{
    KTCrashReport report;
    report.name = u"Vantrel"_s;
    report.version = u"Version 0.1.0 (1)"_s;
    report.pid = 512;
    report.executablePath = u"/usr/bin/vantrel"_s;
    report.company = u"Fenwary"_s;
    report.consoleLog = "a line after launch\n";

    // No capture is set yet, so the report can only say that no signal was caught, and prints no
    // thread sections.
    const QString killed = report.text();
    EXPECT_TRUE(killed.contains(u"ended without quitting; no fatal signal was caught (it may have been killed)"_s));
    EXPECT_TRUE(killed.contains(u"Version 0.1.0 (1)"_s));
    EXPECT_TRUE(killed.contains(u"a line after launch"_s));
    EXPECT_FALSE(killed.contains(u"Thread "_s));

    KTCrashCapture capture;
    capture.signal = KTCrashSignalFrame {SIGSEGV, SEGV_MAPERR, 0x10, 600, 0, 0x401000, 0};
    capture.threads.push_back({600, u"vantrel"_s, true, {{0x401000, u"crashHere()"_s, 4, u"/usr/bin/vantrel"_s, 0x1000, u"main.cpp"_s, 12}}});
    capture.threads.push_back({601, u"QThread"_s, false, {{0x7f0000000000, {}, 0, {}, 0, {}, 0}}});
    capture.modules.push_back({u"/usr/bin/vantrel"_s, 0x400000, 0x500000, u"0123abcd"_s});
    report.capture = capture;
    const QString crashed = report.text();
    EXPECT_TRUE(crashed.contains(u"SIGSEGV (address not mapped to object)"_s));
    EXPECT_TRUE(crashed.contains(u"Thread 600 \u201cvantrel\u201d (crashed):"_s));
    EXPECT_TRUE(crashed.contains(u"crashHere() + 4  (vantrel + 0x1000)  main.cpp:12"_s));
    EXPECT_LT(crashed.indexOf(u"Thread 600"_s), crashed.indexOf(u"Thread 601"_s));
    EXPECT_TRUE(crashed.contains(u"0x0000000000400000 - 0x0000000000500000  0123abcd  /usr/bin/vantrel"_s));

    // The signal stays set while the threads go, so the cause is still named beside the reason for
    // the missing backtrace.
    capture.threads.clear();
    capture.failure = u"the backtrace could not be taken: tracing the process was refused"_s;
    capture.faultLocation = u"/usr/bin/vantrel + 0x1000"_s;
    report.capture = capture;
    const QString refused = report.text();
    EXPECT_TRUE(refused.contains(u"SIGSEGV"_s));
    EXPECT_TRUE(refused.contains(u"tracing the process was refused"_s));
    EXPECT_TRUE(refused.contains(u"/usr/bin/vantrel + 0x1000"_s));
}

} // namespace

namespace
{

// A presenter for process \a pid whose console log is in \a home, as the watchdog makes it.
std::unique_ptr<KTCrashReportPresenter> makePresenter(const QTemporaryDir &home, qint64 pid)
{
    // The log file itself is not made: its path alone gives the name Vantrel and the reports'
    // folder, and the console part of the report stays empty.
    const QString log = home.filePath(u"Vantrel/Logs/Console.log"_s);
    QDir().mkpath(home.filePath(u"Vantrel/Logs"_s));
    // Must come before make(), which looks up the pid's record.
    KTCrashReportPresenter::noteWatchedProcess(pid, log);
    return KTCrashReportPresenter::make(
        u"/opt/vantrel/bin"_s, pid, u"Fenwary"_s, platform::Date::now(), log, QUrl(u"https://example.com/report"_s), u"Vantrel 0.1.0 (1)"_s);
}

TEST(KTCrashReportPresenter, TheReportIsSavedWhenMadeAndShownInAWindowThatCompletesOnce)
{
    QTemporaryDir home;
    // With the variable set, the path and title would go to a file and no window would open.
    qunsetenv("VANTREL_TEST_CRASH_PRESENTATION");
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "the Close button" : "the window closed");
        auto presenter = makePresenter(home, 512);
        ASSERT_TRUE(presenter);
        EXPECT_EQ(QFileInfo(presenter->reportPath()).absolutePath(), home.filePath(u"Vantrel/Crash Reports"_s));
        EXPECT_EQ(presenter->title(), u"Vantrel quit unexpectedly"_s);
        int completions = 0;
        presenter->presentCrashReport([&] { ++completions; });
        QWidget *window = presenter->window();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->windowTitle(), u"Vantrel quit unexpectedly"_s);
        auto *text = window->findChild<QPlainTextEdit *>(u"report"_s);
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->isReadOnly());
        // The window's text is composed anew from the report, so this shows that composing it
        // twice gives the saved text.
        EXPECT_EQ(text->toPlainText(), QString::fromUtf8(readFile(presenter->reportPath())));
        auto *close = window->findChild<QPushButton *>(u"close"_s);
        ASSERT_TRUE(close);
        EXPECT_TRUE(close->isDefault());
        // Both ways lead to the window's close event, which runs the completion directly, so the
        // count is checked without the event loop.
        if (byButton)
            close->click();
        else
            window->close();
        EXPECT_EQ(completions, 1);
        // The window's own deletion is still pending here, so the presenter deletes it; its
        // destructor must not complete a second time.
        presenter.reset();
        EXPECT_EQ(completions, 1);
    }
}

TEST(KTCrashReportPresenter, NoPresenterWhenTheReportCannotBeSaved)
{
    QTemporaryDir home;
    // A file where the reports' folder would go.
    QDir().mkpath(home.filePath(u"Vantrel"_s));
    QFile blocker(home.filePath(u"Vantrel/Crash Reports"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The blocker is not a folder, so save() fails to make one and make() returns null, although
    // the Logs folder beside it can be made.
    EXPECT_FALSE(makePresenter(home, 513));
}

} // namespace
