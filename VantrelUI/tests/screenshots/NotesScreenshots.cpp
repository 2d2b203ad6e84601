// The notes popover photographed on a real display (scripts/screenshots runs it under Xvfb): both pages hanging
// from the top of a window, in the light and the dark appearance, and the panel it becomes when dragged off.

#include <VantrelUI/Notes/PuzzleNotesController.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <tests/support/ScreenshotSupport.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    const QString scale = QString::number(app.devicePixelRatio());
    bool ok = true;
    const QString note = u"This puzzle was made for the anniversary of the paper's first crossword.\n\n"
                         u"The eight circled squares, read from top to bottom, spell the name of its constructor. "
                         u"Answers at 17-, 28- and 45-Across are missing a letter that the circled squares supply."_s;
    for (const auto &[appearance, name] : {std::pair<std::optional<platform::Appearance>, const char *> {std::nullopt, "light"},
             {platform::Appearance(platform::Appearance::Name::Dark), "dark"}}) {
        platform::Appearance::setApplicationAppearance(appearance);
        QWidget window;
        window.setWindowTitle(u"Puzzle"_s);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(u"(the puzzle's grid)"_s), 0, Qt::AlignCenter);
        window.resize(640, 480);
        window.move(40, 40);
        window.show();
        ok &= QTest::qWaitForWindowExposed(&window);
        PuzzleNotesController notes(note);
        notes.showNotes(QRect(window.width() / 2, 0, 1, 1), &window, platform::PopoverEdge::Below);
        QTest::qWait(200);
        ok &= vantrel::test::saveScreenArea(
            window.screen(), window.frameGeometry(), folder, u"notes-ask-first-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
        notes.switchToNoteTab();
        QTest::qWait(200);
        ok &= vantrel::test::saveScreenArea(window.screen(), window.frameGeometry(), folder, u"notes-text-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
        notes.notePopover()->detach();
        notes.notePopover()->move(window.frameGeometry().right() + 20, window.frameGeometry().top());
        QTest::qWait(300);
        ok &= vantrel::test::saveScreenArea(window.screen(), window.frameGeometry().united(notes.notePopover()->frameGeometry()).adjusted(0, 0, 10, 10), folder,
            u"notes-detached-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
        notes.closePopover();
    }
    return ok ? 0 : 1;
}
