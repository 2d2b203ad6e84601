// Photographs of the two clue tables beside the grid in a real window: a 15 × 15 fixture puzzle with one Across
// clue given HTML (bold, italic and a picture of line art), the Across table highlighting its selected clue and
// the Down table showing its selection unemphasised, in the light and the dark appearance. Run under Xvfb by
// scripts/screenshots; the PNG files go to the folder given with --output.

#include <tests/support/ScreenshotSupport.h>

#include <Gridscape/Clues/ClueListDataSource.h>
#include <Gridscape/Clues/ClueListTableView.h>
#include <Gridscape/Preferences/StoredColorDefaults.h>
#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/View/PuzzleView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Appearance/Appearance.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace
{

std::shared_ptr<CrosswordPuzzle> fifteenByFifteen()
{
    QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/puz/xpuz__NYT_Jan0710-partially-filled-wrong-rebus.puz"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return CrosswordPuzzle::fromAcrossLiteData(file.readAll(), nullptr);
}

// A small black drawing (line art): a circle and a cross.
QString lineArtPicture()
{
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"18\" height=\"18\"><circle cx=\"9\" cy=\"9\" r=\"7\" fill=\"none\" "
                           "stroke=\"#000\" stroke-width=\"2\"/><path d=\"M5 9h8M9 5v8\" stroke=\"#000\" stroke-width=\"2\"/></svg>";
    return u"<img src=\"data:image/svg+xml;base64,"_s + QString::fromLatin1(svg.toBase64()) + u"\" alt=\"a target\">"_s;
}

// The Across clues with the third one written in HTML.
QList<std::shared_ptr<PuzzleClue>> acrossWithHTML(const CrosswordPuzzle &puzzle)
{
    QList<std::shared_ptr<PuzzleClue>> clues = puzzle.acrossClues();
    if (clues.size() > 2) {
        const auto &plain = clues.at(2);
        clues[2] = std::make_shared<PuzzleClue>(
            plain->text(), u"<b>Bold</b> and <i>italic</i> with a picture "_s + lineArtPicture(), plain->number(), plain->gridWord());
    }
    return clues;
}

class ClueColumn
{
public:
    ClueColumn(const QString &title, QList<std::shared_ptr<PuzzleClue>> clues, int selected, bool highlights)
    {
        column = std::make_shared<platform::TableColumn>(title);
        column->setWidth(250);
        column->headerCell().stringValue = title;
        table->addTableColumn(column);
        table->setDataSource(&source);
        table->setTableDelegate(&source);
        table->setFixedSize(270, 451);
        source.prepareRowSizingTextView(*table);
        source.setClueList(std::move(clues));
        table->reloadData();
        table->selectRowIndexes({selected}, false);
        table->setHighlightsSelectedClue(highlights);
    }

    // The table goes before its data source (the window holding it lives longer).
    ~ClueColumn() { delete table; }

    ClueListDataSource source;
    platform::TableColumnPtr column;
    ClueListTableView *table = new ClueListTableView;
};

bool shoot(const std::shared_ptr<CrosswordPuzzle> &puzzle, bool dark, const QString &path)
{
    QWidget window;
    window.setWindowTitle(u"Clues"_s);
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *view = new PuzzleView;
    view->setFixedSize(451, 451);
    layout->addWidget(view);
    view->setPuzzle(puzzle);
    ClueColumn across(u"ACROSS"_s, acrossWithHTML(*puzzle), 2, true);
    ClueColumn down(u"DOWN"_s, puzzle->downClues(), 4, false);
    layout->addWidget(across.table);
    layout->addWidget(down.table);
    platform::Appearance::setAppearance(&window, platform::Appearance(dark ? platform::Appearance::Name::Dark : platform::Appearance::Name::Light));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    view->setFocus();
    view->setSelectedSquare(puzzle->acrossClues().at(2)->gridWord()->startingSquare());
    // Pictures are classified off the main thread; their rows are laid out again afterwards.
    for (int round = 0; round < 3; ++round) {
        window.grab();
        QThreadPool::globalInstance()->waitForDone();
        platform::MainQueue::drain();
        QApplication::processEvents();
    }
    return vantrel::test::saveWidgetGrab(&window, path);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    ::setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    const QDir output(vantrel::test::screenshotFolder(argc, argv));
    installGridscapeServices();
    platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());

    const auto puzzle = fifteenByFifteen();
    if (!puzzle) {
        std::printf("no 15 x 15 fixture puzzle\n");
        return 1;
    }
    const QString scale = QString::number(app.devicePixelRatio());
    bool ok = shoot(puzzle, false, output.filePath(u"clues-light@%1x.png"_s.arg(scale)));
    ok = shoot(puzzle, true, output.filePath(u"clues-dark@%1x.png"_s.arg(scale))) && ok;
    return ok ? 0 : 1;
}
