#pragma once

// A real archive over a temporary library, with or without its database, and small puzzles to file into it.

#include "PuzzleArchiveTestSupport.h"

#include <VantrelFoundation/Archive/LibraryFiles.h>
#include <VantrelFoundation/Archive/PuzzleData.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>

#include <KTFoundation/Dates/KTGregorianDate.h>

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <signal.h>

#include <mutex>

namespace PuzzleLibraryTesting
{

using namespace Qt::StringLiterals;

/** Collects the messages of the library's logging category while it lives. */
class LogLines
{
public:
    LogLines()
    {
        std::lock_guard lock(s_mutex);
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines() { qInstallMessageHandler(m_previous); }
    QStringList lines() const
    {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }
    bool contains(const QString &start) const
    {
        const QStringList all = lines();
        return std::any_of(all.cbegin(), all.cend(), [&](const QString &line) { return line.startsWith(start); });
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (QByteArrayView(context.category).startsWith("vantrel")) {
            std::lock_guard lock(s_mutex);
            s_lines.append(message);
        }
    }
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

inline platform::TimeZone newYork()
{
    return *platform::TimeZone::fromIdentifier(u"America/New_York"_s);
}

/** A 2 × 2 puzzle accepting `answers` (four letters), published on the given day in New York. */
inline std::shared_ptr<CrosswordPuzzle> smallPuzzle(const QString &title, qint64 year, qint64 month, qint64 day, const QString &answers = u"ABCD"_s)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {2, 2});
    puzzle->setNotificationsEnabled(false);
    for (qsizetype i = 0; i < 4; ++i)
        puzzle->setPuzzleSpecifiedAnswers({answers.mid(i, 1)}, GridPosition::fromCellOffset(i, 2));
    puzzle->setTitle(title);
    puzzle->setAuthor(u"Tester"_s);
    puzzle->setPublicationDate(KTGregorianDate(day, month, year, newYork()));
    puzzle->setNotificationsEnabled(true);
    return puzzle;
}

inline QByteArray nativeBytes(const CrosswordPuzzle &puzzle)
{
    return CrosswordPuzzleDocument::vantrelDataRepresentation(puzzle);
}

/** A 2 × 2 NYT JSON puzzle, "Grid", accepting A B / C D: a library file of a format the library cannot write. */
inline QByteArray smallNYTJSON()
{
    return R"({
        "puzzle_meta": {"formatType": "Normal", "publishType": "Daily", "title": "Grid", "printDate": "2026-1-5", "printDotw": 1,
            "editor": "E", "copyright": "2026", "height": 2, "width": 2, "notes": [], "links": [], "layoutExtra": [], "author": "Someone"},
        "puzzle_data": {"layout": [1, 1, 1, 1], "answers": ["A", "B", "C", "D"],
            "clues": {"A": [{"clueNum": 1, "clueStart": 0, "clueEnd": 1, "value": "Top"}, {"clueNum": 3, "clueStart": 2, "clueEnd": 3, "value": "Bottom"}],
                      "D": [{"clueNum": 1, "clueStart": 0, "clueEnd": 2, "value": "Left"}, {"clueNum": 2, "clueStart": 1, "clueEnd": 3, "value": "Right"}]}}
    })";
}

/** Noon in New York of the day: the moment a download of that day is filed with. */
inline platform::Date noonOf(qint64 year, qint64 month, qint64 day)
{
    return platform::Date::fromSecondsSinceReferenceDate(KTGregorianDate(day, month, year, newYork()).date().secondsSinceReferenceDate + 12 * 3600.0);
}

inline QByteArray readBytes(const QString &path)
{
    return LibraryFiles::readFile(path).value_or(QByteArray());
}

/** Writes `bytes` as the file at `path`, making its folder first; false when it could not. */
inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/** Waits for the archive's background passes and the main-queue work they posted. */
inline void settle()
{
    platform::WorkerPool::shared().waitForAll();
    platform::MainQueue::drain();
}

class LibraryTest : public PuzzleArchiveTesting::ArchiveTest
{
protected:
    void TearDown() override
    {
        settle();
        m_archive.reset();
        settle();
        LibraryFiles::setWriteFailureForTesting({});
        ArchiveTest::TearDown();
    }

    std::shared_ptr<PuzzleSource> daily() const
    {
        auto s = source(u"Daily"_s, u"daily-id"_s);
        s->setPublicationTimeZone(newYork());
        return s;
    }

    /** A real archive of the given sources; with `activate` its database is opened and activated. */
    std::shared_ptr<PuzzleArchive> openLibrary(const QList<std::shared_ptr<PuzzleSource>> &sources, bool activate)
    {
        m_archive = PuzzleArchive::make(libraryURL(), sources);
        settle();
        if (activate) {
            platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
            m_archive->activateDatabase();
            settle();
        }
        return m_archive;
    }

    QString folderPath(const QString &name) const { return libraryURL().toLocalFile() + u'/' + name; }

    std::shared_ptr<PuzzleArchive> m_archive;
};

/**
 * Reads the step writer's output (one running count of applied steps a line) until it reports `target` steps or
 * stops, then kills it with SIGKILL, as a crash would; answers the last count it reported.
 */
inline qint64 killStepWriterAfter(QProcess &writer, qint64 target)
{
    qint64 applied = 0;
    QByteArray pending;
    while (applied < target && writer.state() == QProcess::Running) {
        if (!writer.waitForReadyRead(30000))
            break;
        pending += writer.readAllStandardOutput();
        while (pending.contains('\n')) {
            const qsizetype end = pending.indexOf('\n');
            applied = std::max(applied, pending.left(end).toLongLong());
            pending.remove(0, end + 1);
        }
    }
    ::kill(pid_t(writer.processId()), SIGKILL);
    writer.waitForFinished(10000);
    return applied;
}

} // namespace PuzzleLibraryTesting
