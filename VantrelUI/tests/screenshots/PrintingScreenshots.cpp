// The clue look-up sheet, the print panel and page setup photographed on a real display (scripts/screenshots
// runs it under Xvfb), in the light and the dark appearance.

#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/Lookup/OneAcrossLookupWindowController.h>
#include <VantrelUI/Printing/PuzzlePageLayoutPanel.h>
#include <VantrelUI/Printing/PuzzlePrintOperation.h>
#include <VantrelUI/Printing/PuzzlePrintPanel.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Windows/WindowController.h>

#include <tests/support/ScreenshotSupport.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

// Null if the file cannot be opened, which main() turns into a message and exit code 1. The folder
// is a string literal set at build time and joined to the file name by the compiler.
std::shared_ptr<CrosswordPuzzle> puzzle()
{
    QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/puz/crossyourheart__Mar2920.puz"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return CrosswordPuzzle::fromAcrossLiteData(file.readAll());
}

// Returns a window without a parent that is not yet shown, so the caller must see to its
// ownership: the look-up part keeps it in a unique_ptr, the printing part hands it to a
// WindowController.
QWidget *plainWindow(const QString &text)
{
    auto *window = new QWidget;
    window->setWindowTitle(u"Puzzle"_s);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(text), 0, Qt::AlignCenter);
    window->resize(760, 560);
    window->move(40, 40);
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);
    const QString scale = QString::number(app.devicePixelRatio());
    // Loaded once and shared by the documents of both appearance rounds.
    const auto crossword = puzzle();
    if (!crossword) {
        std::printf("FAILED: the puzzle fixture is missing\n");
        return 1;
    }
    // Set before any sheet is made, because without a base address the look-up has no search
    // address to offer.
    VantrelUISettings::setOneAcrossLookupBaseAddress(u"https://clues.example.org/"_s);
    bool ok = true;
    for (const auto &[appearance, name] : {std::pair<std::optional<platform::Appearance>, const char *> {std::nullopt, "light"},
             {platform::Appearance(platform::Appearance::Name::Dark), "dark"}}) {
        platform::Appearance::setApplicationAppearance(appearance);
        const QString suffix = u"%1@%2x.png"_s.arg(QString::fromLatin1(name), scale);

        // The look-up sheet on a plain window.
        {
            std::unique_ptr<QWidget> window(plainWindow(u"(the puzzle's grid)"_s));
            window->show();
            ok &= QTest::qWaitForWindowExposed(window.get());
            // Declared after the window, so it is destroyed before the window its sheet hangs on.
            OneAcrossLookupWindowController lookup;
            lookup.populate(u"Opera set in Egypt"_s, u"A??A"_s);
            lookup.beginSheetModalForWindow(window.get());
            QTest::qWait(300);
            // Taken from the screen, so that the sheet lying over the window is included.
            ok &= vantrel::test::saveScreenArea(window->screen(), window->frameGeometry(), folder, u"lookup-sheet-"_s + suffix);
            lookup.cancel();
        }

        // The print panel as a sheet on the document's window, and page setup.
        {
            PuzzleDocument document;
            document.setPuzzleModelObject(crossword);
            // Fixed paper and margins, so the pictures do not vary with the machine's default
            // printer. At 72 points to the inch, 36 points is a margin of half an inch.
            document.setPrintInfo(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36), QPageLayout::Point));
            QWidget *window = plainWindow(u"(the puzzle window)"_s);
            // As large as the screen allows (at scale 2 the screen is 800 by 600).
            window->resize(QSize(1000, 760).boundedTo(window->screen()->availableGeometry().size() - QSize(60, 60)));
            document.addWindowController(new platform::WindowController(window));
            window->show();
            ok &= QTest::qWaitForWindowExposed(window);
            // Returns while the panel is still open, so the code below can photograph it after
            // giving it time to appear.
            document.print({}, true, {});
            QTest::qWait(600);
            // An empty list means that no print operation began; the run is then marked as failed
            // but goes on to page setup.
            if (const QList<PuzzlePrintOperation *> operations = document.printOperations(); !operations.isEmpty()) {
                PuzzlePrintPanel *panel = operations.constFirst()->printPanel();
                // Covers both frames, since the panel may reach beyond the window's edges.
                ok &= vantrel::test::saveScreenArea(
                    window->screen(), panel->frameGeometry().united(window->frameGeometry()), folder, u"print-panel-"_s + suffix);
                // Dismisses the panel as Cancel would, so nothing is printed. The short wait below
                // lets the operation finish before page setup opens.
                panel->reject();
            } else {
                ok = false;
            }
            QTest::qWait(100);

            // Has to be scheduled before runPageLayout(), which does not return until its dialog
            // closes. The timer fires inside the dialog's own event loop, takes the picture and
            // rejects the dialog, and only then does the call below return. The captured locals
            // are still alive at that point.
            QTimer::singleShot(600, [&] {
                if (QWidget *panel = QApplication::activeModalWidget()) {
                    ok &= vantrel::test::saveScreenArea(panel->screen(), panel->frameGeometry(), folder, u"page-setup-"_s + suffix);
                    qobject_cast<QDialog *>(panel)->reject();
                } else {
                    // No dialog was open when the timer fired, so there is no picture and the run
                    // counts as failed.
                    ok = false;
                }
            });
            document.runPageLayout();
        }
    }
    return ok ? 0 : 1;
}
