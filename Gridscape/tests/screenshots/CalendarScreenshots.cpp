// Screenshots of the month calendar beside the daily-puzzle calendar (every day state), in the light and the
// dark appearance, and of a printed page drawn without a window. Run under Xvfb by scripts/screenshots (once
// per scale); the PNGs go to the folder given with --output.

#include <Gridscape/Calendar/VantrelCalendarPicker.h>
#include <Gridscape/Calendar/VantrelCalendarPickerDelegate.h>
#include <Gridscape/Printing/MacPrintingView.h>

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{
// Noon in UTC lies twelve hours from either midnight, so the date still names the same day when
// read in a zone a few hours off. The components must form a real date, because the result is
// dereferenced directly.
KTCalendarDate day(int year, int month, int dayOfMonth)
{
    platform::Calendar calendar = KTCalendarDate::defaultCalendar();
    calendar.setTimeZone(platform::TimeZone::utc());
    platform::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = dayOfMonth;
    components.hour = 12;
    return KTCalendarDate(*calendar.dateFromComponents(components), calendar);
}

// Every state of a day: unavailable before the 3rd, then downloaded, in progress, completed, missing, several puzzles.
class DemoDelegate : public QObject, public VantrelCalendarPickerDelegate
{
public:
    KTCalendarDayProperties calendarPickerPropertiesFor(KTCalendarPicker *, const KTCalendarDate &date) override
    {
        const QString progress = QString::fromUtf16(PuzzleCalendarUserInfoKey::completionProgress);
        const int d = int(date.dayOfMonth());
        // The range is closed at both ends and tied to September, so 2 and 27 September and days
        // spilling in from August or October all come out unavailable.
        if (date.monthOfYear() != 9 || d < 3 || d > 26)
            return {false, {}};
        // Days 3 to 26 make 24 days, four full rounds of the six remainders, so each state appears
        // four times. The 3rd starts with a missing puzzle, the 4th has several and the 5th has no
        // properties.
        switch (d % 6) {
        case 0:
            return {true, {{progress, 0.0}}};
        case 1:
            // Remainder 1 falls on the 7th, 13th, 19th and 25th, where d % 4 is 3, 1, 3 and 1. The
            // progress shown is therefore 0.6, 0.4, 0.6 and 0.4, two different partial amounts.
            return {true, {{progress, 0.3 + 0.1 * (d % 4)}}};
        case 2:
            return {true, {{progress, 1.0}}};
        case 3:
            return {true, {{QString::fromUtf16(PuzzleCalendarUserInfoKey::isKnownMissing), true}}};
        case 4:
            // One puzzle is finished and the other has no progress value at all, so a single day
            // shows both cases. The list is wrapped in a QVariant to fit among the plain progress
            // and flag values.
            return {true,
                {{QString::fromUtf16(PuzzleCalendarUserInfoKey::dayPuzzles),
                    QVariant::fromValue(QList<PuzzleCalendarDayPuzzle> {{u"Daily"_s, 1.0, false}, {u"Weekly"_s, std::nullopt, false}})}}};
        default:
            // Available but with no properties: the 5th, 11th, 17th and 23rd.
            return {true, {}};
        }
    }
    KTCalendarTextAttributes calendarPickerAttributesForProperties(
        KTCalendarPicker *, const KTCalendarDayProperties &, const KTCalendarTextAttributes &a) override
    {
        // Handing the attributes back untouched leaves the text styling to the picker.
        return a;
    }
    void calendarPickerSelectionChangedTo(KTCalendarPicker *, const KTCalendarDate &) override { }
    void calendarPickerReceivedDoubleClick(KTCalendarPicker *) override { }
    bool calendarPickerShouldHandleKey(KTCalendarPicker *, char16_t) override { return true; }
    void calendarPickerChoseDayPuzzleAt(VantrelCalendarPicker *, int, const KTCalendarDate &) override { }
};

// Both pickers get the same date, time zone and delegate, so differences in the picture come from
// the widgets themselves. The window owns the layout and, through it, the pickers. The delegate is
// passed by address and stays the caller's, so it has to outlive the window.
std::unique_ptr<QWidget> makeWindow(DemoDelegate &delegate)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(u"Calendars"_s);
    auto *row = new QHBoxLayout(window.get());
    auto *month = new KTCalendarPicker;
    month->setFixedSize(220, 250);
    // This matches the UTC calendar used by day(), so both sides agree on which day the 15th is.
    month->setTimeZone(platform::TimeZone::utc());
    month->setDate(day(2024, 9, 15));
    month->setHighlightsTodayDate(true);
    month->setDelegate(&delegate);
    auto *puzzles = new VantrelCalendarPicker;
    puzzles->setFixedSize(300, 330);
    puzzles->setTimeZone(platform::TimeZone::utc());
    puzzles->setDate(day(2024, 9, 15));
    puzzles->setDelegate(&delegate);
    puzzles->setBordered(false);
    row->addWidget(month, 0, Qt::AlignTop);
    row->addWidget(puzzles, 0, Qt::AlignTop);
    return window;
}

// The clues serve to fill the printed columns and don't describe the grid: all 80 share the start
// square {0, 0} and a length of 3.
std::shared_ptr<CrosswordPuzzle> demoPuzzle()
{
    auto puzzle = CrosswordPuzzle::make(GridSize {9, 9});
    puzzle->setAllSquaresToWhite();
    // The black squares are symmetric under a half turn, as in a usual crossword: {4, 0} pairs
    // with {4, 8}, {1, 4} with {7, 4}, and {4, 4} is its own partner.
    for (const GridPosition p : {GridPosition {4, 0}, GridPosition {4, 1}, GridPosition {0, 4}, GridPosition {1, 4}, GridPosition {7, 4}, GridPosition {8, 4},
             GridPosition {4, 7}, GridPosition {4, 8}, GridPosition {4, 4}})
        puzzle->setIsWhiteSquare(false, p);
    puzzle->setTitle(u"Screenshot Sunday"_s);
    puzzle->setAuthor(u"By A. Setter"_s);
    puzzle->setCopyright(u"\u00a9 2024 Example Syndicate"_s);
    CrosswordPuzzle::ClueList across;
    CrosswordPuzzle::ClueList down;
    for (int i = 1; i <= 40; ++i) {
        // Clues 4, 8 and so on up to 40 are long, ten in each direction, so wrapped and
        // single-line clues are mixed throughout the columns.
        const QString text
            = i % 4 == 0 ? u"A longer clue that needs two lines of its column to say what it asks (%1)"_s.arg(i) : u"Short clue number %1"_s.arg(i);
        // The stored number counts from zero while the text counts from one: "Short clue number 1"
        // carries number 0.
        across.append(std::make_shared<PuzzleClue>(
            text, std::nullopt, i - 1, std::make_shared<PuzzleWord>(GridPosition {0, 0}, 3, PuzzleFocusDirection::across, i - 1, 0)));
        down.append(std::make_shared<PuzzleClue>(
            text, std::nullopt, i - 1, std::make_shared<PuzzleWord>(GridPosition {0, 0}, 3, PuzzleFocusDirection::down, i - 1, 0)));
    }
    puzzle->setAcrossClues(across);
    puzzle->setDownClues(down);
    return puzzle;
}

// The size printed is that of the image in device pixels, so it grows with the display scale. A
// failed write is returned to the caller and ends up in the exit code.
bool save(QWidget &window, const QString &path)
{
    window.show();
    window.raise();
    // Runs the events that showing the window has queued, so the widgets have handled them before
    // the grab.
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    const bool ok = image.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), image.width(), image.height());
    return ok;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"output"_s, u"Folder for the PNGs."_s, u"folder"_s, u"."_s});
    parser.process(app);
    QDir output(parser.value(u"output"_s));
    // Creates the output folder itself, with any parents it lacks.
    output.mkpath(u"."_s);
    // Rounding keeps the file name to a whole number, so a ratio of 1.5 is labelled scale2.
    const QString scale = QString::number(qRound(app.devicePixelRatio()));

    // Declared outside the loop so that it outlives both windows whose pickers point to it.
    DemoDelegate delegate;
    bool ok = true;
    for (const auto appearance : {platform::Appearance::Name::Light, platform::Appearance::Name::Dark}) {
        // Set before the window is built, so the pickers are created under the appearance they are
        // photographed in.
        platform::Appearance::setApplicationAppearance(platform::Appearance(appearance));
        auto window = makeWindow(delegate);
        const QString name = appearance == platform::Appearance::Name::Light ? u"light"_s : u"dark"_s;
        // The &= operator doesn't short-circuit, so a failed light picture doesn't stop the dark
        // one.
        ok &= save(*window, output.filePath(u"calendars-%1-scale%2.png"_s.arg(name, scale)));
    }
    // Clears the override left by the last pass; otherwise the page would be drawn with the dark
    // appearance still set.
    platform::Appearance::setApplicationAppearance(std::nullopt);

    // Page 1 of a printed puzzle, drawn without a window at twice its size.
    const PuzzlePrintConfig config(AbstractPrintingView::defaultPrintingFont(12), QSizeF(612, 792), QRectF(36, 36, 540, 720),
        {PuzzlePrintElement::header, PuzzlePrintElement::footer, PuzzlePrintElement::grid, PuzzlePrintElement::clues}, GridPagePosition::bottomRight, false, 0,
        0, 0, 0.65);
    MacPrintingView printing(demoPuzzle(), config);
    printing.layoutView();
    // Twice the 540 × 720 rectangle inside the page margins, matching the painter's scale of 2
    // below. Change the size and the scale together.
    QImage page(1080, 1440, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before anything is painted.
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.scale(2, 2);
    printing.drawPage(painter, 1);
    // The painter lets go of the image before it is saved.
    painter.end();
    const QString pagePath = output.filePath(u"printed-page-1-scale%1.png"_s.arg(scale));
    ok &= page.save(pagePath);
    std::printf("wrote %s (%d pages)\n", qPrintable(pagePath), printing.pageCount());
    return ok ? 0 : 1;
}
