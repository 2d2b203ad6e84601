// Photographs of the inline clue list beside and around a grid in a real window: the continuous list, the
// section lists side by side and stacked, the automatic choice at a narrow and a wide size, clues wrapped
// around the grid at a smaller scale, and wrapped columns connected into one flow scrolled part way; each in
// the light and the dark appearance. Run under Xvfb by scripts/screenshots; PNG files go to --output.

#include <tests/support/ScreenshotSupport.h>

#include <Gridscape/InlineClues/ConnectedWrappedColumns.h>
#include <Gridscape/InlineClues/InlineClueListModel.h>
#include <Gridscape/InlineClues/InlineClueListView.h>
#include <Gridscape/Preferences/StoredColorDefaults.h>
#include <Gridscape/Preferences/VantrelPreferences.h>
#include <Gridscape/View/PuzzleView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/UI/Animation/AnimationTiming.h>
#include <Platform/UI/Appearance/Appearance.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;
using Layout = InlineClueListView::Layout;

namespace
{

std::shared_ptr<CrosswordPuzzle> fifteenByFifteen()
{
    // The fixtures beside the checkout, or where VANTREL_FIXTURES_DIR says, as the tests look for them.
    const QString folder = qEnvironmentVariable("VANTREL_FIXTURES_DIR", QStringLiteral(VANTREL_FIXTURES_DIR));
    QFile file(folder + u"/puz/xpuz__NYT_Jan0710-partially-filled-wrong-rebus.puz"_s);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return CrosswordPuzzle::fromAcrossLiteData(file.readAll(), nullptr);
}

struct Shot
{
    QString name;
    /** The list beside the grid (a window of both), or the grid inside the list's top-left corner (wrapping). */
    Layout layout;
    QSize listSize;
    /** Wrapping: the grid's side. */
    int gridSide = 0;
    /** A square to put the cursor in, across. */
    GridPosition cursor;
    /** Instead, the word of the Down clue at this share of the list (a row far down the flow). */
    std::optional<double> downClueShare;
};

bool shoot(const std::shared_ptr<CrosswordPuzzle> &puzzle, const Shot &shot, bool dark, const QString &folder, const QString &scale)
{
    QWidget window;
    window.setWindowTitle(u"Inline clues"_s);
    PuzzleView *grid = nullptr;
    InlineClueListModel model;
    InlineClueListView *list = nullptr;
    if (shot.layout.kind == Layout::Kind::wrapping) {
        window.resize(shot.listSize);
        grid = new PuzzleView(&window);
        grid->setGeometry(0, 0, shot.gridSide, shot.gridSide);
        grid->setPuzzle(puzzle);
        model.setPuzzleView(grid);
        list = new InlineClueListView(&model, shot.layout, &window);
        list->setGeometry(0, 0, shot.listSize.width(), shot.listSize.height());
        grid->raise();
    } else {
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        grid = new PuzzleView;
        grid->setFixedSize(451, 451);
        layout->addWidget(grid, 0, Qt::AlignTop);
        grid->setPuzzle(puzzle);
        model.setPuzzleView(grid);
        list = new InlineClueListView(&model, shot.layout);
        list->setFixedSize(shot.listSize);
        layout->addWidget(list);
    }
    platform::Appearance::setAppearance(&window, platform::Appearance(dark ? platform::Appearance::Name::Dark : platform::Appearance::Name::Light));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    grid->setFocus();
    if (shot.downClueShare && !puzzle->downClues().isEmpty()) {
        const auto &clue = puzzle->downClues().at(qsizetype(*shot.downClueShare * double(puzzle->downClues().size() - 1)));
        grid->changeFocusToWord(clue->gridWord(), clue->gridWord()->startingSquare());
    } else if (const auto word = puzzle->word(shot.cursor, PuzzleFocusDirection::across)) {
        grid->changeFocusToWord(word, shot.cursor);
    }
    for (int round = 0; round < 3; ++round) {
        platform::MainQueue::drain();
        QApplication::processEvents();
    }
    if (const auto &wrapped = list->wrappedLayout())
        std::printf("%s: clues at %.2f points (model %.2f), %d columns%s\n", qPrintable(shot.name), wrapped->font.pointSizeF(), model.font().pointSizeF(),
            int(wrapped->columns.size()), wrapped->connectedFlow ? ", connected flow" : "");
    const QString name = u"%1-%2@%3x.png"_s.arg(shot.name, dark ? u"dark"_s : u"light"_s, scale);
    return vantrel::test::saveWidgetGrab(&window, QDir(folder).filePath(name));
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    ::setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    installGridscapeServices();
    platform::UserDefaults::standard().registerDefaults(VantrelPreferences::defaultValues());
    // The photographs show where scrolling ends, not a frame of it.
    platform::setAnimationsFinishImmediately(true);

    const auto puzzle = fifteenByFifteen();
    if (!puzzle) {
        std::printf("no 15 x 15 fixture puzzle\n");
        return 1;
    }
    const QList<Shot> shots {
        {u"continuous"_s, Layout::continuous(), {300, 451}, 0, {5, 7}, std::nullopt},
        {u"continuous-tall"_s, Layout::continuous(), {300, 760}, 0, {0, 0}, std::nullopt},
        {u"side-by-side"_s, Layout::sideBySide(), {520, 451}, 0, {5, 7}, std::nullopt},
        {u"top-and-bottom"_s, Layout::topAndBottom(), {300, 451}, 0, {5, 7}, std::nullopt},
        {u"automatic-narrow"_s, Layout::automatic(), {300, 451}, 0, {3, 12}, std::nullopt},
        {u"automatic-wide"_s, Layout::automatic(), {600, 451}, 0, {3, 12}, std::nullopt},
        {u"wrapped-fitting"_s, Layout::wrapping({360, 360}, 2), {780, 600}, 360, {5, 7}, std::nullopt},
        {u"wrapped-connected"_s, Layout::wrapping({360, 360}, 1), {620, 520}, 360, {}, 0.7},
    };
    const QString scale = QString::number(app.devicePixelRatio());
    bool ok = true;
    for (const Shot &shot : shots) {
        ok = shoot(puzzle, shot, false, folder, scale) && ok;
        ok = shoot(puzzle, shot, true, folder, scale) && ok;
    }
    return ok ? 0 : 1;
}
