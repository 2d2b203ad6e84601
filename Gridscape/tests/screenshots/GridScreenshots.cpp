// Photographs of the grid view in a real window: a 15 × 15 fixture puzzle part-solved (active word, a circle,
// a multi-letter square, check marks, an incorrect letter) and the rebus fixture, in the light and the dark
// appearance. Run under Xvfb by scripts/screenshots; the PNG files go to the folder given with --output.

#include <tests/support/ScreenshotSupport.h>

#include <Gridscape/Preferences/StoredColorDefaults.h>
#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/View/PuzzleView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleCellAttributes.h>
#include <VantrelFoundation/Model/SolvingStep.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Appearance/Appearance.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace
{

// Null means the file could not be opened. Callers also treat a null from the parser the same way,
// so each one tests the result before use.
std::shared_ptr<CrosswordPuzzle> fixture(const QString &name)
{
    QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/puz/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return CrosswordPuzzle::fromAcrossLiteData(file.readAll(), nullptr);
}

/** The first 15 × 15 puzzle among the fixtures. */
std::shared_ptr<CrosswordPuzzle> fifteenByFifteen()
{
    const QDir folder(QStringLiteral(VANTREL_FIXTURES_DIR "/puz"));
    // Sorting by name makes the choice repeatable: the same folder gives the same puzzle on each
    // run.
    for (const QString &name : folder.entryList({u"*.puz"_s}, QDir::Files, QDir::Name)) {
        auto puzzle = fixture(name);
        // The null test comes first because the others read the puzzle. Answers are required since
        // partSolve() fills squares from them.
        if (!puzzle || puzzle->gridWidth() != 15 || puzzle->gridHeight() != 15 || !puzzle->hasPuzzleSpecifiedAnswers())
            continue;
        // Some fixtures carry placeholder answers ("X" everywhere); a real solution has many letters.
        QSet<QString> letters;
        for (const GridPosition &square : puzzle->whiteGridPositions())
            letters.unite(QSet<QString>(puzzle->puzzleSpecifiedAnswers(square).cbegin(), puzzle->puzzleSpecifiedAnswers(square).cend()));
        // Whole answers are counted, so a multi-letter answer adds one entry. A puzzle with "X"
        // everywhere gives a set of one and is passed over.
        if (letters.size() > 10)
            return puzzle;
    }
    return nullptr;
}

// Positions are fractions of the white-square count n. With n = 189, squares 0 to 62 are solved,
// 67 gets the wrong letter, 69 is revealed, 71 is circled and 94 holds "STAR". The puzzle needs at
// least 13 white squares for n / 3 + 8 to stay in range.
void partSolve(CrosswordPuzzle &puzzle)
{
    const QList<GridPosition> squares = puzzle.whiteGridPositions();
    // The top third solved correctly, one wrong letter, one multi-letter square and one circle.
    for (qsizetype i = 0; i < squares.size() / 3; ++i) {
        const QStringList answers = puzzle.puzzleSpecifiedAnswers(squares.at(i));
        if (!answers.isEmpty())
            puzzle.applySolvingStep(SolvingStep(SolvingStep::Action::change(squares.at(i), answers.constFirst())));
    }
    // Four squares past the solved part, so the wrong letter doesn't replace a correct one.
    const GridPosition wrong = squares.at(squares.size() / 3 + 4);
    puzzle.applySolvingStep(SolvingStep(SolvingStep::Action::change(wrong, u"Q"_s)));
    // Checks the wrong square together with two from the solved part, so both outcomes of a check
    // are in the picture. It follows the entries because it judges what they left in the squares.
    puzzle.applySolvingStep(SolvingStep(SolvingStep::Action::check({wrong, squares.at(2), squares.at(3)})));
    puzzle.applySolvingStep(SolvingStep(SolvingStep::Action::reveal({squares.at(squares.size() / 3 + 6)})));
    puzzle.applySolvingStep(SolvingStep(SolvingStep::Action::change(squares.at(squares.size() / 2), u"STAR"_s)));
    puzzle.addCellAttributes(PuzzleCellAttributes::circled, squares.at(squares.size() / 3 + 8));
    // This circle surrounds a solved letter, while the one before it lies beyond the solved part.
    puzzle.addCellAttributes(PuzzleCellAttributes::circled, squares.at(1));
}

// Each call builds its own window and view, but the puzzle is shared, so the light and dark
// pictures show the same solving state.
bool shoot(const std::shared_ptr<CrosswordPuzzle> &puzzle, bool dark, GridPosition select, const QString &path)
{
    QWidget window;
    window.setWindowTitle(u"Grid"_s);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *view = new PuzzleView;
    view->setFixedSize(451, 451);
    layout->addWidget(view);
    view->setPuzzle(puzzle);
    // Applied to this window alone, before it is shown, so nothing has to be reset for the next
    // picture.
    platform::Appearance::setAppearance(&window, platform::Appearance(dark ? platform::Appearance::Name::Dark : platform::Appearance::Name::Light));
    window.show();
    // A window that isn't exposed in time counts as a failed picture.
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    view->setFocus();
    view->setSelectedSquare(select);
    // Queued main-queue work runs first, so events it posts are handled by the next line, before
    // the grab.
    platform::MainQueue::drain();
    QApplication::processEvents();
    return vantrel::test::saveWidgetGrab(&window, path);
}

} // namespace

int main(int argc, char **argv)
{
    // An empty configuration folder keeps the user's own settings out of the pictures. The
    // variable is set before the application and its services start, so they see it from the
    // beginning.
    QTemporaryDir home;
    ::setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    const QDir output(vantrel::test::screenshotFolder(argc, argv));
    installGridscapeServices();
    platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());

    const auto puzzle = fifteenByFifteen();
    const auto rebus = fixture(u"forkyz__test_rebus.puz"_s);
    if (!puzzle) {
        std::printf("no 15 x 15 fixture puzzle\n");
        return 1;
    }
    partSolve(*puzzle);
    // Not rounded, so a ratio of 1.5 gives names ending in @1.5x.png.
    const QString scale = QString::number(app.devicePixelRatio());
    // This is the square partSolve() circled, so the cursor and the circle appear together.
    const GridPosition cursor = puzzle->whiteGridPositions().at(puzzle->whiteGridPositions().size() / 3 + 8);
    bool ok = shoot(puzzle, false, cursor, output.filePath(u"grid-light@%1x.png"_s.arg(scale)));
    // shoot() stands to the left of &&, so the dark picture is taken even when the light one
    // failed.
    ok = shoot(puzzle, true, cursor, output.filePath(u"grid-dark@%1x.png"_s.arg(scale))) && ok;
    // The rebus picture is optional: a fixture that can't be loaded is skipped and leaves the exit
    // code alone.
    if (rebus) {
        for (const GridPosition &square : rebus->whiteGridPositions()) {
            const QStringList answers = rebus->puzzleSpecifiedAnswers(square);
            if (!answers.isEmpty())
                rebus->applySolvingStep(SolvingStep(SolvingStep::Action::change(square, answers.constFirst())));
        }
        ok = shoot(rebus, false, GridPosition {0, 0}, output.filePath(u"grid-rebus@%1x.png"_s.arg(scale))) && ok;
    }
    return ok ? 0 : 1;
}
