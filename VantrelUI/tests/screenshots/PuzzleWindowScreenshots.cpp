// The puzzle window photographed on a real display (scripts/screenshots runs it under Xvfb): a 15 × 15 puzzle
// part solved with its clue lists, current clue and timer, in the light and the dark appearance, and the
// congratulation alert of a solved puzzle. Takes "--output <folder>" and "--puzzle <file.puz>" (by default
// the outside fixture of a 15 × 15 puzzle when the fixtures are beside the project).

#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Notes/PuzzleNotesController.h>
#include <VantrelUI/Timer/PuzzleTimer.h>
#include <VantrelUI/Timer/TimerViewController.h>
#include <VantrelUI/Window/PuzzleWindowController.h>

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <Gridscape/View/PuzzleView.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Documents/DocumentController.h>

#include <tests/support/ScreenshotSupport.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

} // namespace

int main(int argc, char **argv)
{
    // The current clue is web content: Chromium refuses its sandbox as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    QString puzzlePath = QStringLiteral(VANTREL_FIXTURES_DIR) + u"/puz/xdtools__alpha-bits.puz"_s;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--puzzle") == 0)
            puzzlePath = QString::fromLocal8Bit(argv[i + 1]);
    QFile file(puzzlePath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("no puzzle at %s: nothing to photograph\n", qPrintable(puzzlePath));
        return 0;
    }
    const QByteArray bytes = file.readAll();
    const QString scale = QString::number(app.devicePixelRatio());
    const QString type = CrosswordFormat(CrosswordFormat::acrossLite).uti();
    bool ok = true;

    platform::DocumentController controller;
    QTemporaryDir autosaves; // the documents' files and autosaved copies go nowhere the user keeps
    controller.setAutosaveFolder(autosaves.path());
    for (const auto &[appearance, name] : {std::pair<std::optional<platform::Appearance>, const char *> {std::nullopt, "light"},
             {platform::Appearance(platform::Appearance::Name::Dark), "dark"}}) {
        platform::Appearance::setApplicationAppearance(appearance);
        // A copy of the file, so the document's autosave writes where nobody minds.
        const QString copy = QDir(autosaves.path()).filePath(u"puzzle-%1.puz"_s.arg(QString::fromLatin1(name)));
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return 1;
        out.close();
        auto *document = new PuzzleDocument;
        if (document->initWithContentsOfURL(QUrl::fromLocalFile(copy), type))
            return 1;
        controller.addDocument(document);
        document->makeWindowControllers();
        PuzzleWindowController &window = *document->mainWindowController();
        const auto puzzle = document->puzzleModelObject();
        document->clearPuzzleWithoutConfirmation();
        // Part of the top rows filled, the selection in the second across word.
        int filled = 0;
        for (qint64 column = 0; column < puzzle->gridWidth() && filled < 9; ++column)
            if (puzzle->isWhiteSquare(GridPosition {column, 0})) {
                const QStringList answers = puzzle->puzzleSpecifiedAnswers(GridPosition {column, 0});
                if (!answers.isEmpty())
                    window.puzzleView()->userDrivenSetAnswerString(answers.first(), GridPosition {column, 0}, false);
                ++filled;
            }
        window.window()->move(40, 40);
        document->showWindows();
        ok &= QTest::qWaitForWindowExposed(window.window());
        window.showPuzzleTimer();
        window.windowDidBecomeKey();
        window.puzzleTimer()->setElapsedTime(754);
        window.timerViewController()->updateTimerDisplay();
        window.puzzleView()->setSelectedSquare(GridPosition {6, 1});
        QTest::qWait(2500); // the current clue's page loads
        ok &= vantrel::test::saveWindowShot(window.window(), folder, u"puzzle-window-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));

        // The notes popover hanging over the current clue, whose words keep to its left and right.
        if (puzzle->puzzleNotes().isEmpty())
            puzzle->setPuzzleNotes(u"The circled letters spell a bonus answer."_s);
        document->performAction(u"showNote:"_s, nullptr);
        QTest::qWait(600);
        if (PuzzleNotesController *notes = document->puzzleNotesController(); notes && notes->notePopover()->isShown()) {
            ok &= vantrel::test::saveScreenArea(
                window.window()->screen(), window.window()->frameGeometry(), folder, u"puzzle-window-notes-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
            notes->closePopover();
            QTest::qWait(200);
        }

        window.showCompletionAlert({});
        QTest::qWait(400);
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) {
                ok &= vantrel::test::saveWindowShot(window.window(), folder, u"congratulations-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
                dialog->reject();
            }
        QTest::qWait(100);
        document->close();
        QTest::qWait(100);
    }
    platform::Appearance::setApplicationAppearance(std::nullopt);
    return ok ? 0 : 1;
}
