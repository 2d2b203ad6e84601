/*
 * Drives the application from environment variables: it can fetch cloud changes, type letters into
 * the first puzzle, write a JSON report and quit. The steps form a chain, syncThenWaitForWindow(),
 * waitForWindow(), typeNext() and finish(), each started by the one before. Waiting is done with
 * timers instead of loops, so the application keeps handling events in between. Progress goes to
 * standard output line by line, and finish() is reached even when no window appears.
 */
#include "ScriptedSolvingHook.h"

#include "PuzzleDocumentController.h"
#include "VantrelApp.h"
#include "VantrelMainMenu.h"

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Cloud/VTCloudCoordinator.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/SolvingHistory.h>
#include <VantrelFoundation/Model/TimedSolvingSession.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

constexpr int WindowPollMilliseconds = 20;
constexpr int WindowPollAttempts = 1500; // 30 s: a sanitizer build starts slowly
constexpr int SyncTimeoutMilliseconds = 60000;

// Output to a pipe is buffered in blocks, so each line is flushed for a reader that waits for it.
void printLine(const QByteArray &line)
{
    std::fputs(QByteArray(line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QList<PuzzleDocument *> puzzleDocuments()
{
    QList<PuzzleDocument *> documents;
    if (auto *app = VantrelApp::shared())
        for (platform::Document *document : app->documentController()->documents())
            if (auto *puzzleDocument = qobject_cast<PuzzleDocument *>(document))
                documents.append(puzzleDocument);
    return documents;
}

QWidget *windowOf(PuzzleDocument *document)
{
    PuzzleWindowController *controller = document ? document->mainWindowController() : nullptr;
    return controller ? controller->window() : nullptr;
}

// A puzzle's entries row by row, "." for an empty square.
QJsonArray entryRows(const CrosswordPuzzle &puzzle)
{
    // The cell offset counts row by row: in a grid 5 wide, row 2 and column 3 give 2 * 5 + 3 = 13.
    // An entry of several characters is added whole, so a row's text can be longer than the grid
    // is wide.
    const GridSize size = puzzle.gridSize();
    QJsonArray rows;
    for (qint64 row = 0; row < size.height; ++row) {
        QString text;
        for (qint64 column = 0; column < size.width; ++column) {
            const QString entry = puzzle.userEnteredAnswer(GridPosition::fromCellOffset(row * size.width + column, size.width)).trimmed();
            text += entry.isEmpty() ? u"."_s : entry;
        }
        rows.append(text);
    }
    return rows;
}

QJsonObject describe(PuzzleDocument &document)
{
    QJsonObject object;
    object[u"file"_s] = document.fileURL() ? document.fileURL()->toLocalFile() : QString();
    const auto puzzle = document.puzzleModelObject();
    // What the window's grid shows, which must be the document's puzzle: typing goes there.
    PuzzleWindowController *controller = document.mainWindowController();
    const auto shown = controller && controller->puzzleView() ? controller->puzzleView()->puzzle() : nullptr;
    if (shown) {
        object[u"gridEntries"_s] = entryRows(*shown);
        // Compares the objects, not their contents: an equal copy in the grid gives false.
        object[u"gridShowsDocumentPuzzle"_s] = shown == puzzle;
    }
    // Without a puzzle the report keeps the file and whatever the grid showed.
    if (!puzzle)
        return object;
    if (const auto library = puzzle->localPuzzleURL())
        object[u"libraryFile"_s] = library->toLocalFile();
    object[u"entries"_s] = entryRows(*puzzle);
    QJsonArray steps;
    // The steps of all sessions form one flat list, with no mark where a session ends.
    for (const TimedSolvingSession &session : puzzle->solvingHistory().sessions())
        for (const TimedSolvingStep &timed : session.timedSolvingSteps())
            steps.append(timed.step.shorthandDescription());
    object[u"steps"_s] = steps;
    return object;
}

} // namespace

void ScriptedSolvingHook::startFromEnvironment(QObject *parent)
{
    // Being set is enough to start the hook, even with an empty value, whereas quitting and
    // syncing also need a value that is not empty.
    if (!qEnvironmentVariableIsSet("VANTREL_TEST_TYPE") && !qEnvironmentVariableIsSet("VANTREL_TEST_REPORT") && !qEnvironmentVariableIsSet("VANTREL_TEST_QUIT")
        && !qEnvironmentVariableIsSet("VANTREL_TEST_SYNC"))
        return;
    auto *hook = new ScriptedSolvingHook(parent);
    // Runs once the event loop turns, after the caller has returned.
    QTimer::singleShot(0, hook, [hook] { hook->syncThenWaitForWindow(); });
}

// Any text switches quitting or syncing on, "0" included. A missing or unreadable interval counts
// as 0 and a negative one is raised to 0, so -5 types without a pause.
ScriptedSolvingHook::ScriptedSolvingHook(QObject *parent)
    : QObject(parent)
    , m_letters(qEnvironmentVariable("VANTREL_TEST_TYPE"))
    , m_reportPath(qEnvironmentVariable("VANTREL_TEST_REPORT"))
    , m_quit(!qEnvironmentVariable("VANTREL_TEST_QUIT").isEmpty())
    , m_sync(!qEnvironmentVariable("VANTREL_TEST_SYNC").isEmpty())
    , m_intervalMilliseconds(std::max(0, qEnvironmentVariableIntValue("VANTREL_TEST_TYPE_INTERVAL")))
{
}

void ScriptedSolvingHook::syncThenWaitForWindow()
{
    const auto archive = PuzzleArchive::shared();
    const auto coordinator = archive ? archive->cloudCoordinator() : nullptr;
    if (!m_sync || !coordinator) {
        // Reported when a sync was asked for but there is no archive or no coordinator to do it.
        if (m_sync)
            printLine("synced off");
        waitForWindow(WindowPollAttempts);
        return;
    }
    auto *watcher = new QFutureWatcher<VTCloudCoordinator::RemoteFetchResult>(this);
    auto *timeout = new QTimer(this);
    timeout->setSingleShot(true);
    // Runs for whichever comes first, the result or the timeout. Both are disconnected so that the
    // other cannot start the chain a second time, and they are deleted later because one of them
    // is still emitting its signal. A timeout does not cancel the fetch.
    const auto done = [this, watcher, timeout](const char *result) {
        watcher->disconnect(this);
        timeout->disconnect(this);
        watcher->deleteLater();
        timeout->deleteLater();
        printLine(QByteArray("synced ") + result);
        waitForWindow(WindowPollAttempts);
    };
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done] {
        const QFuture<VTCloudCoordinator::RemoteFetchResult> fetch = watcher->future();
        // Remains at failed when the fetch throws or ends without a result; result() may not be
        // called on a future that has none.
        VTCloudCoordinator::RemoteFetchResult result = VTCloudCoordinator::RemoteFetchResult::failed;
        try {
            if (fetch.resultCount() > 0)
                result = fetch.result();
        } catch (const std::exception &) {
        }
        switch (result) {
        case VTCloudCoordinator::RemoteFetchResult::newData:
            done("newData");
            break;
        case VTCloudCoordinator::RemoteFetchResult::noData:
            done("noData");
            break;
        case VTCloudCoordinator::RemoteFetchResult::failed:
            done("failed");
            break;
        }
    });
    connect(timeout, &QTimer::timeout, this, [done] { done("timedOut"); });
    timeout->start(SyncTimeoutMilliseconds);
    // Set after the connections, so that a fetch that finishes at once is still noticed.
    watcher->setFuture(coordinator->fetchRemoteChanges());
}

void ScriptedSolvingHook::waitForWindow(int attemptsLeft)
{
    const QList<PuzzleDocument *> documents = puzzleDocuments();
    QWidget *window = documents.isEmpty() ? nullptr : windowOf(documents.first());
    // Exposed means that the window system is really showing the window, which isVisible() alone
    // does not tell.
    const bool shown = window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
    if (!shown && attemptsLeft > 0) {
        // The count drops by one each time: from 1500 down to 0 there are 1500 waits of 20 ms.
        QTimer::singleShot(WindowPollMilliseconds, this, [this, attemptsLeft] { waitForWindow(attemptsLeft - 1); });
        return;
    }
    if (!shown) {
        std::fputs("no puzzle window\n", stdout);
        std::fflush(stdout);
        finish();
        return;
    }
    m_document = documents.first();
    // The controller needs no test here, since windowOf() found a window through it.
    if (PuzzleView *view = m_document->mainWindowController()->puzzleView())
        view->setFocus(Qt::OtherFocusReason); // as a click into the grid would
    QTimer::singleShot(0, this, &ScriptedSolvingHook::typeNext);
}

void ScriptedSolvingHook::typeNext()
{
    // Ends the chain when the letters run out, at once if there were none, or when the document
    // has gone.
    if (m_typed >= m_letters.size() || !m_document) {
        finish();
        return;
    }
    PuzzleWindowController *controller = m_document->mainWindowController();
    QWidget *target = controller ? controller->puzzleView() : nullptr;
    if (!target) {
        finish();
        return;
    }
    const QChar letter = m_letters.at(m_typed);
    // The distance from A selects the key: for "c", C minus A is 2, which gives Key_C. The event's
    // text keeps the letter's own case.
    const int key = Qt::Key_A + (letter.toUpper().unicode() - u'A');
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(letter));
    // sendEvent() delivers directly and returns after the view has handled the key, so the event
    // can live on the stack.
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(letter));
    QCoreApplication::sendEvent(target, &release);
    // Counted after press and release, so "typed 3" means that the third letter has been
    // delivered.
    ++m_typed;
    std::printf("typed %lld\n", static_cast<long long>(m_typed));
    std::fflush(stdout);
    QTimer::singleShot(m_intervalMilliseconds, this, &ScriptedSolvingHook::typeNext);
}

void ScriptedSolvingHook::finish()
{
    // Work queued by the last letters runs first, so that the report includes its effects.
    platform::MainQueue::drain();
    QCoreApplication::processEvents();
    // Written before quitting, while the documents are still open.
    writeReport();
    if (!m_quit)
        return;
    // The Quit command as the user gives it: the File menu's item, through the responder chain.
    if (QAction *quit = vantrelMenuItem(u"File"_s, u"terminate:"_s)) {
        quit->trigger();
        return;
    }
    std::fputs("no Quit command\n", stdout);
    std::fflush(stdout);
    // The exit code tells a missing Quit command apart from a normal end.
    QCoreApplication::exit(3);
}

void ScriptedSolvingHook::writeReport() const
{
    if (m_reportPath.isEmpty())
        return;
    QJsonArray documents;
    for (PuzzleDocument *document : puzzleDocuments())
        documents.append(describe(*document));
    // An earlier report is replaced, and with no puzzle open the file holds an empty array. The
    // file is closed on return, before finish() triggers Quit.
    QFile file(m_reportPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(documents).toJson());
}
