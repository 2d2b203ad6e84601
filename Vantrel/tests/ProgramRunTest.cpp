// The real `vantrel` program end to end, each run on a home folder of its own, driven through its test hook
// (ScriptedSolvingHook): letters typed into a puzzle window survive Quit and a new start (the window comes
// back by restoration), and a SIGKILL while solving loses at most the last keystroke, for a native file, an
// Across Lite file opened in place and an imported puzzle; SIGTERM, SIGINT and SIGHUP quit as Quit does.

#include <tests/support/ClaimHoldingProcess.h>
#include <tests/support/CrashWatchSupport.h>
#include <tests/support/ProgramHome.h>
#include <tests/support/TestSupport.h>

#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <csignal>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace
{

using vantrel::test::entryAt;
using vantrel::test::letterSteps;
using vantrel::test::ProgramHome;
using vantrel::test::RunTimeoutMilliseconds;

qsizetype filledSquares(const QJsonObject &document)
{
    qsizetype count = 0;
    for (const QJsonValue &row : document.value(u"entries"_s).toArray())
        count += row.toString().size() - row.toString().count(u'.');
    return count;
}

/** A copy of the fixture \a relative in \a home under \a name. */
QString fixtureCopy(const std::filesystem::path &fixtures, const ProgramHome &home, const char *relative, const QString &name)
{
    const QString path = home.filePath(name);
    QFile::remove(path);
    return QFile::copy(QString::fromStdString((fixtures / relative).string()), path) ? path : QString();
}

// The diagnostics report for a support request: printed without a window or a display, before any hand-off to a
// running Vantrel, from the library's database read as it is; a home without a library keeps having none.
TEST(ProgramSyncDiagnostics, PrintsTheReportWithoutADisplayAndNeverMakesOrChangesTheDatabase)
{
    ProgramHome home;
    const QString databasePath = home.filePath(u"XDG_DATA_HOME/Vantrel/Puzzles.db"_s);
    const auto diagnose = [&] { return home.syncDiagnostics(true); };

    const QString empty = diagnose();
    EXPECT_TRUE(empty.startsWith(u"Vantrel Sync Diagnostics\nGenerated: "_s)) << empty.toStdString();
    for (const QString &line : {u"\nSync running: no\n"_s, u"\nSync target: none\n"_s, u"\nAccount status: noAccount\n"_s, u"\nUnavailable: not open\n"_s})
        EXPECT_TRUE(empty.contains(line)) << line.toStdString() << " not in:\n" << empty.toStdString();
    EXPECT_FALSE(QFileInfo::exists(databasePath));

    {
        QDir().mkpath(QFileInfo(databasePath).path());
        const auto database = PuzzleDatabase::open(QUrl::fromLocalFile(databasePath));
        PuzzleRecord puzzle;
        puzzle.contentHash = QString(64, u'c');
        puzzle.title = u"Diagnosed"_s;
        puzzle.localFileName = u"diagnosed.vantrel"_s;
        database->insertPuzzle(puzzle);
    }
    const QByteArray before = vantrel::test::fileContents(databasePath);
    const QString library = diagnose();
    EXPECT_TRUE(library.contains(u"\nPuzzles: 1 (0 known to the server, 0 local only, 1 awaiting upload)\n"_s)) << library.toStdString();
    EXPECT_EQ(vantrel::test::fileContents(databasePath), before);
}

// The sync hook of the program test runs before the rest of the hook; without a sync server there is nothing to ask.
TEST(ProgramSyncHook, WithoutASyncServerItSaysSoAndTheRunGoesOn)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    ProgramHome home;
    const QString path = fixtureCopy(fixtures, home, "puz/kotwords__test.puz", u"test.puz"_s);
    ASSERT_FALSE(path.isEmpty());
    QProcess process;
    home.start(process, {path}, {{u"VANTREL_TEST_SYNC"_s, u"1"_s}, {u"VANTREL_TEST_TYPE"_s, u"A"_s}, {u"VANTREL_TEST_QUIT"_s, u"1"_s}});
    ProgramHome::expectCleanEnd(process);
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_TRUE(output.startsWith("synced off\ntyped 1\n")) << output.toStdString();
}

struct QuitPuzzle
{
    const char *name;
    const char *fixture;
    const char *fileName;
    bool opensInPlace; ///< else it is imported: an untitled document whose progress the library keeps
};

class ProgramQuit : public ::testing::TestWithParam<QuitPuzzle>
{
};

TEST_P(ProgramQuit, LettersTypedSurviveQuitAndTheWindowComesBackWithThemAtTheNextStart)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const QuitPuzzle &puzzle = GetParam();
    ProgramHome home;
    const QString path = fixtureCopy(fixtures, home, puzzle.fixture, QString::fromLatin1(puzzle.fileName));
    ASSERT_FALSE(path.isEmpty());
    const QString expectedFile = puzzle.opensInPlace ? path : QString();

    // Quit asks nothing (the run would hang on a question) and ends the program.
    const QJsonArray solved = home.runAndReport({path}, u"VANT"_s);
    ASSERT_EQ(solved.size(), 1);
    const QJsonObject before = solved.first().toObject();
    EXPECT_EQ(before.value(u"file"_s).toString(), expectedFile);
    const auto typed = letterSteps(before);
    ASSERT_EQ(typed.size(), 4) << QJsonDocument(before).toJson().toStdString();
    QString letters;
    for (const auto &[square, letter] : typed) {
        letters += letter;
        EXPECT_EQ(entryAt(before, square), letter) << square.toStdString();
    }
    EXPECT_EQ(letters, u"VANT"_s);

    // Started again with nothing on the command line: the window is restored with its progress.
    const QJsonArray restored = home.runAndReport({});
    ASSERT_EQ(restored.size(), 1) << "the puzzle window did not come back";
    const QJsonObject after = restored.first().toObject();
    EXPECT_EQ(after.value(u"file"_s).toString(), expectedFile);
    EXPECT_EQ(after.value(u"entries"_s), before.value(u"entries"_s));
    EXPECT_EQ(letterSteps(after), typed);
}

INSTANTIATE_TEST_SUITE_P(Puzzles, ProgramQuit,
    ::testing::Values(QuitPuzzle {"AcrossLiteInPlace", "puz/kotwords__test.puz", "test.puz", true},
        QuitPuzzle {"ImportedNYTJSON", "nyt-json/lin313__crosswords_2023_01_05.json", "crosswords_2023_01_05.nytjson", false}),
    [](const ::testing::TestParamInfo<QuitPuzzle> &info) { return std::string(info.param.name); });

struct KilledPuzzle
{
    const char *name;
    const char *fixture;
    const char *fileName;
    bool convertToNative;
    qsizetype killAfter; ///< letters reported typed before the kill: all ten, or while it is still typing
    int intervalMilliseconds; ///< between two keys
};

class ProgramKilled : public ::testing::TestWithParam<KilledPuzzle>
{
};

TEST_P(ProgramKilled, WhileSolvingLosesAtMostTheLastKeystroke)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const KilledPuzzle &puzzle = GetParam();
    ProgramHome home;
    QString path = fixtureCopy(fixtures, home, puzzle.fixture, QString::fromLatin1(puzzle.fileName));
    ASSERT_FALSE(path.isEmpty());
    if (puzzle.convertToNative) {
        const auto model = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(path));
        ASSERT_NE(model, nullptr);
        QFile::remove(path);
        path = home.filePath(u"solving.vantrel"_s);
        QFile native(path);
        ASSERT_TRUE(native.open(QIODevice::WriteOnly));
        native.write(CrosswordPuzzleDocument::vantrelDataRepresentation(*model));
    }
    const QString letters = u"CROSSWORDS"_s;
    const qsizetype typed = home.typeAndKill({path}, letters, puzzle.killAfter, puzzle.intervalMilliseconds);
    ASSERT_GE(typed, puzzle.killAfter);

    // Opened again: every typed step but at most the last is back, in order, and on the grid.
    const QJsonArray reopened = home.runAndReport({path});
    ASSERT_FALSE(reopened.isEmpty());
    for (const QJsonValue &value : reopened) {
        const QJsonObject document = value.toObject();
        const auto steps = letterSteps(document);
        // A key handled just before the kill may not have been reported typed yet.
        EXPECT_GE(steps.size(), typed - 1) << QJsonDocument(document).toJson().toStdString();
        EXPECT_LE(steps.size(), std::min(typed + 1, letters.size()));
        // The grid shows the last letter typed into each square (at a word's end the cursor stays put).
        QString back;
        QMap<QString, QString> lastLetters;
        for (const auto &[square, letter] : steps) {
            back += letter;
            lastLetters.insert(square, letter);
        }
        EXPECT_TRUE(letters.startsWith(back)) << back.toStdString();
        for (auto square = lastLetters.cbegin(); square != lastLetters.cend(); ++square)
            EXPECT_EQ(entryAt(document, square.key()), square.value()) << square.key().toStdString();
        EXPECT_EQ(filledSquares(document), lastLetters.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Puzzles, ProgramKilled,
    ::testing::Values(KilledPuzzle {"NativeFile", "puz/kotwords__test.puz", "source.puz", true, 10, 0},
        KilledPuzzle {"AcrossLiteInPlace", "puz/kotwords__test.puz", "test.puz", false, 10, 0},
        KilledPuzzle {"ImportedNYTJSON", "nyt-json/lin313__crosswords_2023_01_05.json", "crosswords_2023_01_05.nytjson", false, 10, 0},
        KilledPuzzle {"NativeFileWhileTyping", "puz/crossyourheart__Mar2920.puz", "source.puz", true, 4, 150},
        KilledPuzzle {"AcrossLiteInPlaceWhileTyping", "puz/crossyourheart__Mar2920.puz", "test.puz", false, 4, 150},
        KilledPuzzle {"ImportedNYTJSONWhileTyping", "nyt-json/lin313__crosswords_2023_01_05.json", "crosswords_2023_01_05.nytjson", false, 4, 150}),
    [](const ::testing::TestParamInfo<KilledPuzzle> &info) { return std::string(info.param.name); });

struct PoliteSignal
{
    const char *name;
    int signal;
};

class ProgramPoliteEnd : public ::testing::TestWithParam<PoliteSignal>
{
};

// kill, Ctrl+C in a terminal and the session's end, while letters are being typed: Vantrel quits as Quit does, so
// the watchdog reports nothing and the window comes back with every letter at the next start.
TEST_P(ProgramPoliteEnd, WhileTypingQuitsAsQuitDoesWithoutACrashReport)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    ProgramHome home;
    const QString path = fixtureCopy(fixtures, home, "puz/crossyourheart__Mar2920.puz", u"test.puz"_s);
    ASSERT_FALSE(path.isEmpty());
    const QString presentation = home.filePath(u"presented"_s);
    const QString reports = home.filePath(u"XDG_DATA_HOME/Vantrel/Crash Reports"_s);
    const QString letters = u"CROSSWORDS"_s;
    QProcess process;
    home.start(process, {path},
        {{u"VANTREL_NO_CRASH_REPORTER"_s, u"0"_s}, {u"VANTREL_TEST_CRASH_PRESENTATION"_s, presentation}, {u"VANTREL_TEST_TYPE"_s, letters},
            {u"VANTREL_TEST_TYPE_INTERVAL"_s, u"150"_s}});
    ASSERT_TRUE(process.waitForStarted());
    qint64 watchdog = 0;
    ASSERT_TRUE(vantrel::test::processEventsUntil([&] { return (watchdog = vantrel::test::watchdogWatching(process.processId())) != 0; }, 60000))
        << "the watchdog never watched";
    QByteArray output;
    QDeadlineTimer deadline(RunTimeoutMilliseconds);
    while (!output.contains("typed 4\n") && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("typed 4\n")) << output.toStdString();
    ::kill(pid_t(process.processId()), GetParam().signal);
    ProgramHome::expectCleanEnd(process);
    output += process.readAllStandardOutput();
    static const QRegularExpression typedLine(u"typed (\\d+)\n"_s);
    qsizetype typed = 0;
    for (auto match = typedLine.globalMatch(QString::fromUtf8(output)); match.hasNext();)
        typed = std::max<qsizetype>(typed, match.next().captured(1).toLongLong());
    EXPECT_TRUE(vantrel::test::processEventsUntil([&] { return vantrel::test::processHasEnded(watchdog); }, 60000)) << "the watchdog stays";
    EXPECT_FALSE(QFileInfo::exists(presentation)) << vantrel::test::fileContents(presentation).toStdString();
    EXPECT_FALSE(QFileInfo::exists(reports));

    // Started again with nothing on the command line: the window is back with every letter typed.
    const QJsonArray restored = home.runAndReport({});
    ASSERT_EQ(restored.size(), 1) << "the puzzle window did not come back";
    const auto steps = letterSteps(restored.first().toObject());
    QString back;
    for (const auto &step : steps)
        back += step.second;
    EXPECT_GE(back.size(), typed) << back.toStdString();
    EXPECT_TRUE(letters.startsWith(back)) << back.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramPoliteEnd,
    ::testing::Values(PoliteSignal {"SIGTERM", SIGTERM}, PoliteSignal {"SIGINT", SIGINT}, PoliteSignal {"SIGHUP", SIGHUP}),
    [](const ::testing::TestParamInfo<PoliteSignal> &info) { return std::string(info.param.name); });

// An imported puzzle typed into and left by Quit comes back at the next start from its autosave and then takes its
// library copy: letters typed into that window reach the copy (the grid shows the document's puzzle), a third
// start shows both sets of letters, and the database holds one puzzle row, not a second one for the autosave.
TEST(ProgramRestoration, AnImportedPuzzleTypedIntoAfterItCameBackKeepsWhatWasTypedBothTimes)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    ProgramHome home;
    const QString path = fixtureCopy(fixtures, home, "nyt-json/lin313__crosswords_2023_01_05.json", u"crosswords_2023_01_05.nytjson"_s);
    ASSERT_FALSE(path.isEmpty());
    const QJsonArray first = home.runAndReport({path}, u"VANT"_s);
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(letterSteps(first.first().toObject()).size(), 4);

    const QJsonArray second = home.runAndReport({}, u"X"_s);
    ASSERT_EQ(second.size(), 1) << "the puzzle window did not come back";
    const QJsonObject typedAgain = second.first().toObject();
    EXPECT_TRUE(typedAgain.value(u"gridShowsDocumentPuzzle"_s).toBool()) << "the window edits a puzzle its document no longer holds";
    EXPECT_EQ(typedAgain.value(u"gridEntries"_s), typedAgain.value(u"entries"_s));
    EXPECT_FALSE(typedAgain.value(u"libraryFile"_s).toString().isEmpty());
    const auto steps = letterSteps(typedAgain);
    ASSERT_EQ(steps.size(), 5) << QJsonDocument(typedAgain).toJson().toStdString();
    EXPECT_EQ(steps.last().second, u"X"_s);

    const QJsonArray third = home.runAndReport({});
    ASSERT_EQ(third.size(), 1);
    const QJsonObject after = third.first().toObject();
    EXPECT_EQ(letterSteps(after), steps);
    EXPECT_EQ(after.value(u"entries"_s), typedAgain.value(u"entries"_s));
    EXPECT_EQ(after.value(u"gridEntries"_s), after.value(u"entries"_s));

    const auto database = PuzzleDatabase::open(QUrl::fromLocalFile(home.filePath(u"XDG_DATA_HOME/Vantrel/Puzzles.db"_s)));
    ASSERT_TRUE(database);
    const QList<PuzzleRecord> rows = database->allPuzzles();
    ASSERT_EQ(rows.size(), 1) << "a second puzzle row holds letters the library copy lacks";
}

// Quit while the library's background pass waits for the library, held by another process: the program waits for
// the pass to stop and then ends cleanly. (The pass used to run on after main had returned, among what the
// process was taking down: the program hung, or aborted on a corrupted heap.)
TEST(ProgramEnd, AQuitWhileTheLibrarysPassWaitsForTheLibraryEndsOnceThePassHasStopped)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    ProgramHome home;
    const QString path = fixtureCopy(fixtures, home, "puz/kotwords__test.puz", u"test.puz"_s);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(home.runAndReport({path}).size(), 1); // makes the library

    vantrel::test::ClaimHoldingProcess other(
        QStringLiteral(VANTREL_FILE_COORDINATOR_HELPER), u"write"_s, home.filePath(u"XDG_DATA_HOME/Vantrel/Puzzles"_s), home.environment());
    ASSERT_TRUE(other.waitUntilClaimed());
    const QString report = home.filePath(u"report.json"_s);
    QFile::remove(report);
    QProcess process;
    home.start(process, {path}, {{u"VANTREL_TEST_REPORT"_s, report}, {u"VANTREL_TEST_QUIT"_s, u"1"_s}});
    // The hook writes its report just before it quits.
    QDeadlineTimer deadline(RunTimeoutMilliseconds);
    while (!QFile::exists(report) && !deadline.hasExpired() && process.state() != QProcess::NotRunning)
        process.waitForFinished(100);
    ASSERT_TRUE(QFile::exists(report)) << "the puzzle window was not shown";
    // A moment to get past the quit order to the end of the program, where the pass is still waiting.
    process.waitForFinished(1000);
    EXPECT_EQ(process.state(), QProcess::Running) << "the program ended while its library's pass was still waiting";
    other.release();
    ProgramHome::expectCleanEnd(process);
}

// The crash reporter in the real program: on for these runs, its report answered through the watchdog's test hook.
TEST(ProgramCrashReporter, AQuitLeavesNoReportAndASegmentationFaultIsReportedWithEveryThread)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    ProgramHome home;
    const QString path = fixtureCopy(fixtures, home, "puz/kotwords__test.puz", u"test.puz"_s);
    ASSERT_FALSE(path.isEmpty());
    const QString presentation = home.filePath(u"presented"_s);
    const QString asan = home.environment().value(u"ASAN_OPTIONS"_s);
    const QList<std::pair<QString, QString>> watched {{u"VANTREL_NO_CRASH_REPORTER"_s, u"0"_s}, {u"VANTREL_TEST_CRASH_PRESENTATION"_s, presentation},
        // The signal ends the program, not the sanitizer's report of it.
        {u"ASAN_OPTIONS"_s, asan + u":detect_leaks=0:handle_segv=0"_s}};
    const QString reports = home.filePath(u"XDG_DATA_HOME/Vantrel/Crash Reports"_s);

    {
        SCOPED_TRACE("ended by Quit");
        QProcess process;
        home.start(process, {path}, watched + QList<std::pair<QString, QString>> {{u"VANTREL_TEST_QUIT"_s, u"1"_s}});
        ASSERT_TRUE(process.waitForStarted());
        qint64 watchdog = 0;
        ASSERT_TRUE(vantrel::test::processEventsUntil([&] { return (watchdog = vantrel::test::watchdogWatching(process.processId())) != 0; }, 60000));
        ProgramHome::expectCleanEnd(process);
        EXPECT_TRUE(vantrel::test::processEventsUntil([&] { return watchdog == 0 || vantrel::test::processHasEnded(watchdog); }, 60000))
            << "the watchdog stays";
        EXPECT_FALSE(QFileInfo::exists(presentation));
        EXPECT_FALSE(QFileInfo::exists(reports));
    }
    {
        SCOPED_TRACE("sent SIGSEGV");
        QProcess process;
        home.start(process, {path}, watched);
        ASSERT_TRUE(process.waitForStarted());
        const qint64 pid = process.processId();
        ASSERT_TRUE(vantrel::test::processEventsUntil(
            [&] { return vantrel::test::abstractSocketsNamed(u"com.fenwary-crash-catcher.application-port-%1"_s.arg(pid)) >= 2; }, 60000))
            << "the watchdog never watched";
        ::kill(pid_t(pid), SIGSEGV);
        ASSERT_TRUE(process.waitForFinished(RunTimeoutMilliseconds));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(process.exitCode(), SIGSEGV);
        ASSERT_TRUE(vantrel::test::processEventsUntil([&] { return vantrel::test::fileContents(presentation).count('\n') >= 2; }, 60000))
            << "no report was presented";
        const QList<QByteArray> presented = vantrel::test::fileContents(presentation).split('\n');
        EXPECT_EQ(QFileInfo(QString::fromUtf8(presented.at(0))).absolutePath(), reports);
        EXPECT_EQ(presented.at(1), "Vantrel quit unexpectedly");
        const QString report = QString::fromUtf8(vantrel::test::fileContents(QString::fromUtf8(presented.at(0))));
        EXPECT_TRUE(report.contains(u"Cause:         SIGSEGV (sent by a process (kill))"_s)) << report.left(2000).toStdString();
        // Every thread, the main thread's frames among them.
        EXPECT_GE(report.count(u"\nThread "_s), 2);
        const qsizetype main = report.indexOf(u"\nThread %1 "_s.arg(pid));
        ASSERT_GE(main, 0) << report.left(4000).toStdString();
        const qsizetype next = report.indexOf(u"\n\n"_s, main + 1);
        EXPECT_TRUE(report.mid(main, next - main).contains(u"  main + "_s)) << report.mid(main, next - main).toStdString();
    }
}

} // namespace
