#pragma once

// The real `vantrel` program run on a home folder of its own and driven through its test hook (ScriptedSolvingHook),
// for the tests of whole program runs. The including target defines VANTREL_PROGRAM, the program's path.

#include <Platform/Core/PropertyList/PropertyList.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <utility>

#include <signal.h>

namespace vantrel::test
{

inline constexpr int RunTimeoutMilliseconds = 180000; // a sanitizer build with the web engine starts slowly

/** A home folder of its own (HOME, the XDG folders, the single-instance socket) for the runs of one test. */
class ProgramHome
{
public:
    using Hook = QList<std::pair<QString, QString>>;

    ProgramHome()
    {
        using namespace Qt::StringLiterals;
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = m_home.filePath(QString::fromLatin1(variable));
            QDir().mkpath(path);
            m_environment.insert(QString::fromLatin1(variable), path);
        }
        QFile::setPermissions(m_home.filePath(u"XDG_RUNTIME_DIR"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert(u"HOME"_s, m_home.path());
        m_environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // What the program leaks at its end is not what these runs check (and a killed run reports nothing).
        if (const QString asan = m_environment.value(u"ASAN_OPTIONS"_s); !asan.isEmpty())
            m_environment.insert(u"ASAN_OPTIONS"_s, asan + u":detect_leaks=0"_s);
        for (const char *variable :
            {"VANTREL_TEST_TYPE", "VANTREL_TEST_REPORT", "VANTREL_TEST_QUIT", "VANTREL_TEST_SYNC", "VANTREL_SCREENSHOT", "VANTREL_MEASURE_FIRST_PAINT"})
            m_environment.remove(QString::fromLatin1(variable)); // These runs end the program in many ways (killed too): no watchdog reports on them.
        m_environment.insert(u"VANTREL_NO_CRASH_REPORTER"_s, u"1"_s);
    }

    QString filePath(const QString &name) const { return m_home.filePath(name); }
    const QProcessEnvironment &environment() const { return m_environment; }
    /** What the program wrote to its console, which it keeps in a file of the home rather than on standard error. */
    QByteArray consoleLog() const
    {
        QFile log(filePath(QStringLiteral("XDG_DATA_HOME/Vantrel/Logs/Console.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    /** Stores `values` in the program's user defaults, as its settings would have. */
    bool writeDefaults(const QVariantMap &values) const
    {
        using namespace Qt::StringLiterals;
        const std::optional<QByteArray> data = platform::PropertyList::toData(values, platform::PropertyList::Format::XML);
        QFile file(filePath(u"XDG_CONFIG_HOME/com.fenwary.vantrel.plist"_s));
        return data && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(*data) == data->size();
    }

    /** Starts the program with \a arguments and the hook's variables in \a hook. */
    void start(QProcess &process, const QStringList &arguments, const Hook &hook) const
    {
        QProcessEnvironment environment = m_environment;
        for (const auto &[name, value] : hook)
            environment.insert(name, value);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_home.path());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setReadChannel(QProcess::StandardOutput);
        process.start(QStringLiteral(VANTREL_PROGRAM), arguments);
    }

    /** What a run that ended by itself reported: what its windows showed, and what it printed. */
    struct Run
    {
        QJsonArray report;
        QByteArray output;
    };

    /** Runs the program with the hook's variables in \a hook until it ends by itself (through the hook's Quit). */
    Run run(const QStringList &arguments, const Hook &hook) const
    {
        using namespace Qt::StringLiterals;
        const QString report = filePath(u"report.json"_s);
        QFile::remove(report);
        QProcess process;
        start(process, arguments, Hook {{u"VANTREL_TEST_REPORT"_s, report}, {u"VANTREL_TEST_QUIT"_s, u"1"_s}} + hook);
        expectCleanEnd(process);
        Run run;
        run.output = process.readAllStandardOutput();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            ADD_FAILURE() << "the program's console ended with:\n" << consoleLog().right(8000).toStdString();
        QFile file(report);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no report written; the program said: " << run.output.toStdString();
            return run;
        }
        run.report = QJsonDocument::fromJson(file.readAll()).array();
        return run;
    }

    /**
     * What `vantrel --sync-diagnostics` printed in this home, run without a display when \a withoutDisplay; its
     * standard error and the console go to \a errors when given.
     */
    QString syncDiagnostics(bool withoutDisplay = false, QByteArray *errors = nullptr) const
    {
        using namespace Qt::StringLiterals;
        QProcess process;
        QProcessEnvironment environment = m_environment;
        if (withoutDisplay) {
            for (const QString &variable : {u"QT_QPA_PLATFORM"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s})
                environment.remove(variable);
        }
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_home.path());
        process.start(QStringLiteral(VANTREL_PROGRAM), {u"--sync-diagnostics"_s});
        EXPECT_TRUE(process.waitForFinished(RunTimeoutMilliseconds));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        const QByteArray standardError = process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), 0) << standardError.right(4000).toStdString();
        if (errors)
            *errors = standardError + consoleLog();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    /** Runs the program until it ends by itself (through the hook's Quit); answers what its windows showed. */
    QJsonArray runAndReport(const QStringList &arguments, const QString &letters = {}) const
    {
        using namespace Qt::StringLiterals;
        Hook hook;
        if (!letters.isEmpty())
            hook.append({u"VANTREL_TEST_TYPE"_s, letters});
        return run(arguments, hook).report;
    }

    /** Waits for the program to end by itself (after the hook's Quit) and expects a clean end. */
    static void expectCleanEnd(QProcess &process)
    {
        // (A process that has already ended answers false to waitForFinished.)
        const bool finished = process.state() == QProcess::NotRunning || process.waitForFinished(RunTimeoutMilliseconds);
        if (!finished)
            process.kill();
        EXPECT_TRUE(finished) << "the program did not end after the Quit command";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().right(4000).toStdString();
    }

    /**
     * Starts the program on \a arguments, has it type \a letters (\a intervalMilliseconds apart) and kills it with
     * SIGKILL as soon as it has reported \a killAfter of them typed. Answers how many it reported typed in all.
     */
    qsizetype typeAndKill(const QStringList &arguments, const QString &letters, qsizetype killAfter, int intervalMilliseconds) const
    {
        using namespace Qt::StringLiterals;
        QProcess process;
        start(process, arguments, {{u"VANTREL_TEST_TYPE"_s, letters}, {u"VANTREL_TEST_TYPE_INTERVAL"_s, QString::number(intervalMilliseconds)}});
        if (!process.waitForStarted()) {
            ADD_FAILURE() << "the program did not start";
            return -1;
        }
        const QByteArray mark = "typed " + QByteArray::number(killAfter) + '\n';
        QDeadlineTimer deadline(RunTimeoutMilliseconds);
        QByteArray output;
        while (!output.contains(mark) && !deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            output += process.readAllStandardOutput();
        }
        if (!output.contains(mark)) {
            ADD_FAILURE() << "the program typed only: " << output.toStdString();
            process.kill();
            process.waitForFinished();
            return -1;
        }
        ::kill(pid_t(process.processId()), SIGKILL);
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        output += process.readAllStandardOutput(); // what it reported before it died
        static const QRegularExpression typed(u"typed (\\d+)\n"_s);
        qsizetype count = 0;
        for (auto match = typed.globalMatch(QString::fromUtf8(output)); match.hasNext();)
            count = std::max<qsizetype>(count, match.next().captured(1).toLongLong());
        return count;
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
};

/** The letter-entry steps of a reported puzzle, in order: the square ("column/row") and the letter. */
inline QList<std::pair<QString, QString>> letterSteps(const QJsonObject &document)
{
    using namespace Qt::StringLiterals;
    static const QRegularExpression entry(u"^e@\\((\\d+/\\d+):([A-Z])\\)$"_s);
    QList<std::pair<QString, QString>> steps;
    for (const QJsonValue &step : document.value(u"steps"_s).toArray())
        if (const auto match = entry.match(step.toString()); match.hasMatch())
            steps.append({match.captured(1), match.captured(2)});
    return steps;
}

/** The entry the report shows at a square given as "column/row". */
inline QString entryAt(const QJsonObject &document, const QString &square)
{
    using namespace Qt::StringLiterals;
    const QStringList parts = square.split(u'/');
    const QJsonArray rows = document.value(u"entries"_s).toArray();
    const int column = parts.value(0).toInt();
    const int row = parts.value(1).toInt();
    const QString text = row < rows.size() ? rows[row].toString() : QString();
    return column < text.size() ? text.mid(column, 1) : QString();
}

} // namespace vantrel::test
