// The real `vantrel` program as a screen reader meets it: on a private session bus with the AT-SPI registry, under
// an X server of its own with a window manager, keys pressed through the X server, and an AT-SPI client
// (Vantrel/tests/atspi-client.py) reporting what a screen reader receives: the notes popover inside the
// application's tree with its name, the focus handed back to the grid's square, the grid and clue tables by
// name, a focus event for each square the cursor moves to, the square's text after typing, the rebuilt tree
// announced after a change of direction, and never a focused clue row.

#include <tests/support/ProgramHome.h>
#include <tests/support/SessionBus.h>
#include <tests/support/TestSupport.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

const bool s_onPrivateBus = vantrel::test::runOnPrivateSessionBus(vantrel::test::SessionBusServices::BusOnly);

using vantrel::test::ProgramHome;

constexpr int EventTimeoutMilliseconds = 60000;

/** Stops a helper process at the end of the test (politely first). */
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

/** The AT-SPI client: its events, in order, and its answers to commands. */
class AtspiClient
{
public:
    bool start(const QString &python, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(python, {QStringLiteral(VANTREL_ATSPI_CLIENT)});
        return m_process.waitForStarted() && !waitForLine([](const QJsonObject &line) { return line.value(u"ready"_s).toBool(); }, 0).isEmpty();
    }
    ~AtspiClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            m_process.waitForFinished(5000);
        }
        stop(m_process);
    }

    qsizetype mark() const { return m_lines.size(); }

    /** The first line at or after \a from that \a match accepts, waiting for it; an empty object when none came. */
    QJsonObject waitForLine(const std::function<bool(const QJsonObject &)> &match, qsizetype from)
    {
        QDeadlineTimer deadline(EventTimeoutMilliseconds);
        for (qsizetype at = from;;) {
            for (; at < m_lines.size(); ++at) {
                if (match(m_lines.at(at)))
                    return m_lines.at(at);
            }
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                return {};
            m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
            readLines();
        }
    }

    QList<QJsonObject> linesSince(qsizetype from)
    {
        readLines();
        return m_lines.mid(from);
    }

    /** The application's windows, named panels and tables as the client finds them. */
    QJsonObject tree(qint64 pid)
    {
        const qsizetype from = mark();
        m_process.write("tree " + QByteArray::number(pid) + '\n');
        return waitForLine([](const QJsonObject &line) { return line.contains(u"tree"_s); }, from).value(u"tree"_s).toObject();
    }

    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QJsonDocument line = QJsonDocument::fromJson(m_process.readLine());
            if (line.isObject())
                m_lines.append(line.object());
        }
    }

    QProcess m_process;
    QList<QJsonObject> m_lines;
};

bool isFocusEvent(const QJsonObject &line)
{
    const QString event = line.value(u"event"_s).toString();
    return event.startsWith(u"focus:"_s) || (event == u"object:state-changed:focused"_s && line.value(u"detail1"_s).toInt() == 1);
}

QJsonArray ancestors(const QJsonObject &line)
{
    return line.value(u"ancestors"_s).toArray();
}

/** A focus event for a square of the grid: a text element in a word (a panel) of the panel "Puzzle Answers". */
bool isSquareFocus(const QJsonObject &line)
{
    const QJsonArray chain = ancestors(line);
    return isFocusEvent(line) && line.value(u"role"_s).toString() == u"text"_s && chain.size() >= 2
        && chain[0].toObject().value(u"role"_s).toString() == u"panel"_s && chain[1].toObject().value(u"name"_s).toString() == u"Puzzle Answers"_s;
}

QString wordOf(const QJsonObject &line)
{
    return ancestors(line).at(0).toObject().value(u"name"_s).toString();
}

QString dump(const QList<QJsonObject> &lines)
{
    QString text;
    for (const QJsonObject &line : lines)
        text += QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)) + u'\n';
    return text;
}

class AccessibilityProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_onPrivateBus);
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        m_xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
        m_python = QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
        if (xvfb.isEmpty() || m_xdotool.isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        if (!QFileInfo::exists(u"/usr/share/dbus-1/services/org.a11y.Bus.service"_s))
            GTEST_SKIP() << "the AT-SPI bus and registry (at-spi2-core) are not installed";
        if (m_python.isEmpty()
            || QProcess::execute(m_python, {u"-c"_s, u"import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"_s}) != 0)
            GTEST_SKIP() << "the GObject bindings of AT-SPI (python3-gi, gir1.2-atspi-2.0) are not installed";

        // An X server of its own: a display number named for the run, or the first free one.
        const QString display = qEnvironmentVariable("VANTREL_TEST_XVFB_DISPLAY");
        QStringList arguments {u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s, u"tcp"_s};
        arguments.prepend(display.isEmpty() ? u"1"_s : display);
        if (display.isEmpty())
            arguments.prepend(u"-displayfd"_s);
        m_xvfb.setProcessChannelMode(QProcess::SeparateChannels);
        m_xvfb.start(xvfb, arguments);
        ASSERT_TRUE(m_xvfb.waitForStarted());
        if (display.isEmpty()) {
            QDeadlineTimer deadline(30000);
            while (!m_xvfb.canReadLine() && !deadline.hasExpired() && m_xvfb.state() == QProcess::Running)
                m_xvfb.waitForReadyRead(1000);
            ASSERT_TRUE(m_xvfb.canReadLine()) << "Xvfb named no display: " << m_xvfb.readAllStandardError().toStdString();
            m_display = u":"_s + QString::fromLatin1(m_xvfb.readLine().trimmed());
        } else {
            m_display = display;
            const QString socket = u"/tmp/.X11-unix/X"_s + display.mid(1);
            QDeadlineTimer deadline(30000);
            while (!QFileInfo::exists(socket) && !deadline.hasExpired() && m_xvfb.state() == QProcess::Running)
                m_xvfb.waitForFinished(100);
            ASSERT_TRUE(QFileInfo::exists(socket)) << "Xvfb did not start on " << display.toStdString();
        }

        m_environment = m_home.environment();
        m_environment.insert(u"DISPLAY"_s, m_display);
        m_environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        m_environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        m_environment.remove(u"QT_SCALE_FACTOR"_s);
        m_environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));

        if (const QString openbox = QStandardPaths::findExecutable(u"openbox"_s); !openbox.isEmpty()) {
            m_windowManager.setProcessEnvironment(m_environment);
            m_windowManager.start(openbox, {});
            m_windowManager.waitForStarted();
        }
        // The client's connection starts the accessibility bus, whose registry it then registers its listeners with.
        ASSERT_TRUE(m_client.start(m_python, m_environment)) << m_client.errors().toStdString();
    }

    void TearDown() override
    {
        stop(m_program);
        stop(m_windowManager);
        stop(m_xvfb);
    }

    void startProgram(const QString &puzzle)
    {
        m_program.setProcessEnvironment(m_environment);
        m_program.setWorkingDirectory(m_home.filePath(QString()));
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral(VANTREL_PROGRAM), {puzzle});
        ASSERT_TRUE(m_program.waitForStarted());
    }

    /** Presses \\a keys (xdotool's names) on the X server, which sends them to the window with the focus. */
    void press(const QStringList &keys)
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(m_environment);
        xdotool.start(m_xdotool, QStringList {u"key"_s, u"--delay"_s, u"50"_s} + keys);
        ASSERT_TRUE(xdotool.waitForFinished(30000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }

    ProgramHome m_home;
    QProcessEnvironment m_environment;
    QString m_display;
    QString m_python;
    QString m_xdotool;
    QProcess m_xvfb;
    QProcess m_windowManager;
    QProcess m_program;
    AtspiClient m_client;
};

TEST_F(AccessibilityProgram, AScreenReaderHearsTheNotesTheGridItsSquaresAndTypedLettersButNoClueRow)
{
    VANTREL_REQUIRE_FIXTURES(fixtures);
    const QString puzzle = m_home.filePath(u"test.puz"_s);
    ASSERT_TRUE(QFile::copy(QString::fromStdString((fixtures / "puz/kotwords__test.puz").string()), puzzle));
    // The space bar switches the direction, as the step that rebuilds the tree needs.
    ASSERT_TRUE(m_home.writeDefaults({{u"SpacebarSwitchesDirection"_s, true}, {u"AutoShowPuzzleNotes"_s, true}}));
    startProgram(puzzle);

    // The puzzle has notes: their popover takes the keyboard, inside the application's tree and named.
    const QString notesName = u"Notes: Example Puzzle for Kotwords"_s;
    const QJsonObject inNotes = m_client.waitForLine(
        [&](const QJsonObject &line) {
            if (!isFocusEvent(line))
                return false;
            const QJsonArray chain = ancestors(line);
            bool named = false;
            for (const QJsonValue &ancestor : chain)
                named = named || ancestor.toObject().value(u"name"_s).toString() == notesName;
            return named && !chain.isEmpty() && chain.last().toObject().value(u"role"_s).toString() == u"application"_s;
        },
        0);
    ASSERT_FALSE(inNotes.isEmpty()) << "no focus inside the notes popover:\n" << dump(m_client.linesSince(0)).toStdString();
    QJsonObject tree = m_client.tree(m_program.processId());
    bool listed = false;
    for (const QJsonValue &window : tree.value(u"windows"_s).toArray())
        listed = listed || window.toObject().value(u"name"_s).toString() == notesName;
    EXPECT_TRUE(listed) << QJsonDocument(tree).toJson().toStdString();

    // Closing it gives the focus back to the square under the cursor.
    qsizetype from = m_client.mark();
    press({u"Escape"_s});
    const QJsonObject back = m_client.waitForLine(isSquareFocus, from);
    ASSERT_FALSE(back.isEmpty()) << "no square took the focus after the notes closed:\n" << dump(m_client.linesSince(from)).toStdString();
    const qsizetype movesFrom = from;

    tree = m_client.tree(m_program.processId());
    EXPECT_TRUE(tree.value(u"panels"_s).toArray().contains(u"Puzzle Answers"_s)) << QJsonDocument(tree).toJson().toStdString();
    const QJsonArray tables = tree.value(u"tables"_s).toArray();
    EXPECT_TRUE(tables.contains(u"Across"_s) && tables.contains(u"Down"_s)) << QJsonDocument(tree).toJson().toStdString();

    // Along the word: each square takes the focus, in the same word.
    from = m_client.mark();
    press({u"Right"_s});
    const QJsonObject next = m_client.waitForLine([&](const QJsonObject &line) { return isSquareFocus(line) && line != back; }, from);
    ASSERT_FALSE(next.isEmpty()) << "no focus event for the next square:\n" << dump(m_client.linesSince(from)).toStdString();
    EXPECT_EQ(wordOf(next), wordOf(back));
    EXPECT_EQ(next.value(u"text"_s).toString(), u"blank"_s);

    // A typed letter becomes the square's text, announced while the square has the focus.
    from = m_client.mark();
    press({u"x"_s});
    const QJsonObject typed = m_client.waitForLine(
        [](const QJsonObject &line) {
            return line.value(u"event"_s).toString() == u"object:text-changed:insert"_s && line.value(u"data"_s).toString() == u"X"_s;
        },
        from);
    ASSERT_FALSE(typed.isEmpty()) << "the typed letter was not announced:\n" << dump(m_client.linesSince(from)).toStdString();
    EXPECT_EQ(typed.value(u"role"_s).toString(), u"text"_s);
    EXPECT_EQ(typed.value(u"text"_s).toString(), u"X"_s);
    EXPECT_EQ(typed.value(u"name"_s).toString(), u"X"_s);

    // A change of direction rebuilds the tree: clients are told of each new word, and the square is focused again
    // in its word of the new direction.
    from = m_client.mark();
    press({u"space"_s});
    const QJsonObject added = m_client.waitForLine(
        [](const QJsonObject &line) {
            return line.value(u"event"_s).toString() == u"object:children-changed:add"_s
                && line.value(u"child"_s).toObject().value(u"role"_s).toString() == u"panel"_s;
        },
        from);
    EXPECT_FALSE(added.isEmpty()) << "no valid children-changed signal for the rebuilt words:\n" << dump(m_client.linesSince(from)).toStdString();
    const QJsonObject down
        = m_client.waitForLine([](const QJsonObject &line) { return isSquareFocus(line) && wordOf(line).contains(u"Down"_s, Qt::CaseInsensitive); }, from);
    EXPECT_FALSE(down.isEmpty()) << "the square was not focused again in its down word:\n" << dump(m_client.linesSince(from)).toStdString();

    // All along, the clue tables (which never take the keyboard) reported no focused row.
    for (const QJsonObject &line : m_client.linesSince(movesFrom)) {
        if (!isFocusEvent(line))
            continue;
        bool inTable = line.value(u"role"_s).toString().startsWith(u"table"_s);
        for (const QJsonValue &ancestor : ancestors(line))
            inTable = inTable || ancestor.toObject().value(u"role"_s).toString() == u"table"_s;
        EXPECT_FALSE(inTable) << "a clue table reported a focused row: " << QJsonDocument(line).toJson().toStdString();
    }
}

} // namespace
