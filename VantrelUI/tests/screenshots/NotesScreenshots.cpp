// The notes popover photographed on a real display (scripts/screenshots runs it under Xvfb): both pages hanging
// from the top of a window, in the light and the dark appearance, and the panel it becomes when dragged off.

#include <VantrelUI/Notes/PuzzleNotesController.h>

#include <Platform/UI/Appearance/Appearance.h>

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

// Grabs a part of the screen, not one widget, because the popover is a window of its own and would
// be missing from a picture of the puzzle window. Returns false if the grab is empty or the file
// cannot be written, and prints the outcome either way.
bool save(const QRect &area, QScreen *screen, const QString &folder, const QString &name)
{
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(folder).filePath(name);
    const bool ok = !shot.isNull() && shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString folder = QDir::currentPath();
    // Stops one short of the end so that a value always follows the option. A trailing "--output"
    // is ignored, and if the option is given twice the last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--output") == 0)
            folder = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Creates missing parent folders too, and an existing folder is no error.
    QDir().mkpath(folder);
    const QString scale = QString::number(app.devicePixelRatio());
    bool ok = true;
    // Long enough to wrap, with a blank line between its two paragraphs, so the picture shows how
    // the page sets running text.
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
        // The popover is placed against this window, so the window has to be on screen first.
        ok &= QTest::qWaitForWindowExposed(&window);
        // Made anew for each appearance, so both rounds begin on the same page. Declared after the
        // window, it is destroyed before it.
        PuzzleNotesController notes(note);
        // The anchor is a single point in the middle of the top edge, x = 640 / 2 = 320. The
        // popover hangs down from there over the window, which is why the window's frame is area
        // enough for the first two pictures.
        notes.showNotes(QRect(window.width() / 2, 0, 1, 1), &window, platform::PopoverEdge::Below);
        QTest::qWait(200);
        ok &= save(window.frameGeometry(), window.screen(), folder, u"notes-ask-first-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
        notes.switchToNoteTab();
        QTest::qWait(200);
        ok &= save(window.frameGeometry(), window.screen(), folder, u"notes-text-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
        notes.notePopover()->detach();
        // Puts the panel 20 points to the right of the window, so that neither covers the other.
        notes.notePopover()->move(window.frameGeometry().right() + 20, window.frameGeometry().top());
        QTest::qWait(300);
        // The smallest rectangle around both windows, with 10 points more at the right and the
        // bottom.
        ok &= save(window.frameGeometry().united(notes.notePopover()->frameGeometry()).adjusted(0, 0, 10, 10), window.screen(), folder,
            u"notes-detached-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
        notes.closePopover();
    }
    return ok ? 0 : 1;
}
