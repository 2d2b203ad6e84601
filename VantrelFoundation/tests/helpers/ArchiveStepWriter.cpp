// Applies solving steps to a library puzzle through a real archive until it is killed, printing the number
// of steps applied after each one, and on the error output a problem activation had with the database.
// Used by the tests of what a killed process leaves behind.
//
// The archive lets a puzzle file rewrite wait a moment so that several steps share it; this program writes
// the file after every step instead, so that the kill is likely to land in the middle of a rewrite.
//
//   ArchiveStepWriter <library folder> <puzzle file>

#include <VantrelFoundation/Archive/PuzzleArchive.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <Platform/Core/Defaults/UserDefaults.h>

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ArchiveStepWriter <library folder> <puzzle file>\n");
        return 2;
    }
    const QUrl library = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    const QUrl file = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2]));
    platform::UserDefaults::standard().setValue(PuzzleArchive::legacyMigrationCompleteDefaultKey, true);
    const auto archive = PuzzleArchive::make(library, {});
    archive->activateDatabase();
    if (const std::optional<platform::Error> problem = archive->takeDatabaseProblem()) {
        const QString path = problem->userInfo().value(platform::Error::FilePathKey).toString();
        std::fprintf(stderr, "Database problem %ld: %s\n", problem->code(), path.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    // Opened as a document opens it: what the database holds is reconciled into it first.
    const auto puzzle = CrosswordPuzzle::fromLocalURL(file);
    archive->reconcileSteps(*puzzle, file);
    const qint64 width = puzzle->gridWidth();
    const qint64 squares = puzzle->gridCellCount();
    for (qint64 i = 0;; ++i) {
        const GridPosition position = GridPosition::fromCellOffset(i % squares, width);
        puzzle->applySolvingStep(SolvingStep(SolvingStep::Action::change(position, QString(QChar(char16_t(u'A' + i % 26))))));
        archive->flushPendingFileWrites();
        std::printf("%lld\n", static_cast<long long>(i + 1));
        std::fflush(stdout);
    }
}
