// Files batches of new puzzles of the source "Daily" (identifier "daily-id") through a real archive until it is
// killed, printing the number of puzzles filed after each batch. Used by the tests of what a process killed in the
// middle of a batch leaves behind.
//
//   ArchiveBatchFiler <library folder>

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Archive/PuzzleData.h>
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Dates/KTCalendarDate.h>
#include <KTFoundation/Dates/KTGregorianDate.h>

#include <Platform/Core/Defaults/UserDefaults.h>

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ArchiveBatchFiler <library folder>\n");
        return 2;
    }
    const QUrl library = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    // Dereferenced without a check, so the system must know this time zone.
    const platform::TimeZone newYork = *platform::TimeZone::fromIdentifier(u"America/New_York"_s);
    auto source = PuzzleSource::puzzleSourceWithName(u"Daily"_s, u"https://example.com/%Y"_s, PuzzleSource::EveryDay);
    // The identifier and time zone are set before the archive is given the source.
    source->setUniqueIdentifier(u"daily-id"_s);
    source->setPublicationTimeZone(newYork);
    platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
    const auto archive = PuzzleArchive::make(library, {source});
    archive->activateDatabase();

    constexpr int BatchSize = 40;
    // The first puzzle is dated 1 July 2026, and later ones go back from there, one puzzle date at
    // a time.
    KTCalendarDate day(KTGregorianDate(1, 7, 2026, newYork).date().secondsSinceReferenceDate);
    qint64 filed = 0;
    // There is no end condition; the process runs until it is killed. The number carries on across
    // batches: 0 to 39, then 40 to 79.
    for (int number = 0;;) {
        QList<PuzzleData> batch;
        for (int i = 0; i < BatchSize; ++i, ++number) {
            auto puzzle = CrosswordPuzzle::make(GridSize {3, 3});
            puzzle->setNotificationsEnabled(false);
            // Nine digits, one for each square, turned into the letters A to J. Number 42 becomes
            // 000000042 and fills the grid with AAAAAAAEC, so puzzles with different numbers have
            // different answers.
            const QString digits = QString::number(number).rightJustified(9, u'0');
            for (qint64 square = 0; square < 9; ++square)
                puzzle->setPuzzleSpecifiedAnswers({QString(QChar(char16_t(u'A' + digits[square].digitValue())))}, GridPosition::fromCellOffset(square, 3));
            puzzle->setTitle(u"Puzzle "_s + QString::number(number));
            puzzle->setPublicationDate(KTGregorianDate(day.date(), newYork));
            batch.append(PuzzleData(source, CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle), CrosswordFormat::vantrel, day.date()));
            // Stepping the date for each puzzle keeps two puzzles of the source from sharing a
            // day.
            day = *source->relativePuzzleDate(day, -1);
        }
        // A result without a URL was not filed and does not count, so the printed total can grow
        // by less than a batch.
        for (const PuzzleArchive::FilingResult &result : archive->savePuzzles(batch))
            filed += result.url ? 1 : 0;
        std::printf("%lld\n", static_cast<long long>(filed));
        // Output to a pipe is buffered; without the flush, a kill could lose totals already
        // printed.
        std::fflush(stdout);
    }
}
