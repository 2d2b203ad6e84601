#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QObject>
#include <QPointer>
#include <QString>

class PuzzleDocument;

/**
 * A test hook of the real program, off unless its environment variables are set; the end-to-end tests drive the
 * `vantrel` binary through it:
 *
 * - VANTREL_TEST_TYPE=<letters>: once the first puzzle window is on screen, types the letters into its grid, one
 *   key press and release per turn of the event loop (or VANTREL_TEST_TYPE_INTERVAL milliseconds apart), and prints
 *   "typed <n>" on standard output after each.
 * - VANTREL_TEST_REPORT=<file>: then writes what the open puzzle windows show to the file (JSON: an array of
 *   {"file", "libraryFile", "entries", "steps", "gridEntries", "gridShowsDocumentPuzzle"}: the document's puzzle
 *   with its library copy, its entries row by row with "." for an empty square and its steps as shorthand, then
 *   the entries of the puzzle the window's grid shows and whether that is the document's puzzle).
 * - VANTREL_TEST_QUIT=1: then quits through the Quit command of the File menu.
 * - VANTREL_TEST_SYNC=1: first, once the launch has settled, asks the sync coordinator for a fetch of remote changes,
 *   waits for it at most 60 s and prints "synced <result>" ("newData", "noData" or "failed"; "timedOut" when it did
 *   not end in time, "off" without a coordinator).
 *
 * Without VANTREL_TEST_TYPE the report and the quit follow once the launch has settled.
 */
class VANTRELAPP_EXPORT ScriptedSolvingHook : public QObject
{
    Q_OBJECT
public:
    /** Starts the hook when any of its variables is set; call after the launch. */
    static void startFromEnvironment(QObject *parent);

private:
    explicit ScriptedSolvingHook(QObject *parent);
    void syncThenWaitForWindow();
    void waitForWindow(int attemptsLeft);
    void typeNext();
    void finish();
    void writeReport() const;

    QString m_letters;
    QString m_reportPath;
    bool m_quit = false;
    bool m_sync = false;
    int m_intervalMilliseconds = 0;
    qsizetype m_typed = 0;
    QPointer<PuzzleDocument> m_document;
};
