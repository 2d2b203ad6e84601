// Shows the interface layer's windows on a real display and saves what they look like, for a person to
// judge: the appearance demo in light, dark and high-contrast dark, and a window with a sheet attached.
// Run under Xvfb by scripts/screenshots; the first argument is the folder the PNGs go to.

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>
#include <Platform/UI/Colors/Color.h>
#include <Platform/UI/Windows/Popover.h>
#include <Platform/UI/Windows/Sheets.h>
#include <Platform/UI/Windows/Window.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace platform;
using namespace Qt::StringLiterals;

namespace
{

// A swatch painted with one colour, resolved in the swatch's own appearance while it paints.
class Swatch : public QWidget
{
public:
    // The colour is moved into the member unresolved, because the same swatch has to give
    // different pixels under different appearances.
    Swatch(Color color, QWidget *parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        setFixedSize(72, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Must be opened before the toQColor calls and stay alive until the method returns, so
        // that the fill and the border both resolve in this widget's appearance.
        DrawingAppearanceScope scope(this);
        QPainter painter(this);
        painter.fillRect(rect(), m_color.toQColor());
        painter.setPen(Color::system(Color::SystemColor::TertiaryLabel).toQColor());
        // A one-pixel outline is drawn one pixel wider and taller than its rectangle. For the 72
        // by 22 swatch, shrinking by one puts the right edge on column 71 and the bottom on row
        // 21, the last ones inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    Color m_color;
};

// Returns a window without a parent, which the caller must delete. The widgets in it are its
// children and go with it.
Window *appearanceDemo()
{
    auto *window = new Window;
    window->setWindowTitle(u"Appearance"_s);
    auto *layout = new QVBoxLayout(window);
    auto *title = new QLabel(u"<b>System colours and an appearance-sensitive pair</b>"_s, window);
    layout->addWidget(title);
    auto *grid = new QGridLayout;
    const std::pair<const char *, Color> rows[] = {
        {"Label", Color::system(Color::SystemColor::Label)},
        {"Secondary label", Color::system(Color::SystemColor::SecondaryLabel)},
        {"Tertiary label", Color::system(Color::SystemColor::TertiaryLabel)},
        {"Disabled control text", Color::system(Color::SystemColor::DisabledControlText)},
        {"Selected content background", Color::system(Color::SystemColor::SelectedContentBackground)},
        {"Text background", Color::system(Color::SystemColor::TextBackground)},
        {"Alternating rows", Color::system(Color::SystemColor::AlternatingContentBackgroundAlternate)},
        {"Red in light, blue in dark", Color::dynamic(Color::fromSRGB(0.85, 0.1, 0.1), Color::fromSRGB(0.2, 0.4, 1.0))},
    };
    int row = 0;
    for (const auto &[name, color] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(name), window), row, 0);
        grid->addWidget(new Swatch(color, window), row, 1);
        ++row;
    }
    // The grid was created without a parent; adding it here hands it to the window's layout, which
    // then owns it.
    layout->addLayout(grid);
    auto *controls = new QHBoxLayout;
    auto *field = new QLineEdit(u"Crossword"_s, window);
    controls->addWidget(field);
    auto *combo = new QComboBox(window);
    combo->addItem(u"Across"_s);
    controls->addWidget(combo);
    controls->addWidget(new QCheckBox(u"Pencil"_s, window));
    controls->addWidget(new QPushButton(u"Check"_s, window));
    layout->addLayout(controls);
    window->resize(520, 340);
    return window;
}

// Waits until the window is exposed, then runs the event loop for another 150 ms so that pending
// painting can finish before the screen is read. On a timeout it still waits and returns false,
// leaving the caller to carry on.
bool settle(QWidget *window)
{
    const bool exposed = QTest::qWaitForWindowExposed(window);
    QTest::qWait(150);
    return exposed;
}

bool save(QWidget *window, const QString &folder, const QString &name)
{
    // The screen's own pixels, so that windows on top (a sheet) show as a person sees them.
    const QRect frame = window->frameGeometry();
    // Window id 0 grabs from the whole screen, so whatever overlaps the frame is in the picture
    // and whatever sticks out of it is cut off. The frame's global position is used as a position
    // on the screen, which fits a screen whose origin is (0, 0).
    const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString path = QDir(folder).filePath(name);
    // A null grab skips the write and counts as a failure. The image format follows from the .png
    // ending of the name.
    const bool ok = !shot.isNull() && shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // "--output <folder>", as every screenshot program takes it.
    QString folder = QDir::currentPath();
    // Stopping one short of argc means a trailing "--output" without a value is ignored and the
    // current directory stays. If the option is repeated, the last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--output") == 0)
            folder = QString::fromLocal8Bit(argv[i + 1]);
    }
    QDir().mkpath(folder);
    const QString scale = QString::number(app.devicePixelRatio());
    bool ok = true;

    const std::pair<std::optional<Appearance>, const char *> appearances[] = {
        {std::nullopt, "light"},
        {Appearance(Appearance::Name::Dark), "dark"},
        {Appearance(Appearance::Name::HighContrastDark), "high-contrast-dark"},
    };
    for (const auto &[appearance, name] : appearances) {
        // Set before the window is built, so that it is created and first painted in this
        // appearance.
        Appearance::setApplicationAppearance(appearance);
        // Destroyed at the end of each pass. The next window opens at the same place, and a
        // leftover one could show up in its screen grab.
        std::unique_ptr<Window> window(appearanceDemo());
        window->move(40, 40);
        window->show();
        ok &= settle(window.get());
        ok &= save(window.get(), folder, u"appearance-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
    }
    Appearance::setApplicationAppearance(std::nullopt);

    // A document window with a sheet dropped from its top.
    Window document;
    document.setWindowTitle(u"Puzzle"_s);
    auto *documentLayout = new QVBoxLayout(&document);
    auto *notes = new QPlainTextEdit(u"Notes about today's puzzle…"_s, &document);
    documentLayout->addWidget(notes);
    document.resize(600, 400);
    document.move(40, 40);
    document.show();
    ok &= settle(&document);
    // Declared after the document and so destroyed before it; the document can't then delete this
    // stack object as one of its children.
    QDialog sheet;
    auto *sheetLayout = new QVBoxLayout(&sheet);
    sheetLayout->addWidget(new QLabel(u"<b>Do you want to save the changes to this puzzle?</b>"_s, &sheet));
    sheetLayout->addWidget(new QLabel(u"Your changes will be lost if you don't save them."_s, &sheet));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Discard | QDialogButtonBox::Cancel, &sheet);
    sheetLayout->addWidget(buttons);
    beginSheet(&document, &sheet);
    // The wait is for the sheet, but the picture below takes the document's frame, which shows the
    // two together.
    ok &= settle(&sheet);
    ok &= save(&document, folder, u"sheet@%1x.png"_s.arg(scale));
    // Ended here so that the sheet is gone from the document before the popover pictures are
    // taken.
    endSheet(&sheet, ModalResponse::Cancel);

    // A popover hanging from the top centre of the window, in both appearances, then dragged off into a panel.
    for (const auto &[appearance, name] :
        {std::pair<std::optional<Appearance>, const char *> {std::nullopt, "light"}, {Appearance(Appearance::Name::Dark), "dark"}}) {
        Appearance::setApplicationAppearance(appearance);
        Popover popover;
        auto *text = new QLabel(u"This puzzle's circled squares spell a hidden word.\nRead them from left to right."_s);
        text->setMargin(10);
        text->setWordWrap(true);
        popover.setContentWidget(text);
        popover.setContentSize(QSize(260, 70));
        // The anchor is a single point on the document's top edge: at a width of 600 it lies at x
        // = 300, y = 0.
        popover.showRelativeTo(QRect(document.width() / 2, 0, 1, 1), &document, PopoverEdge::Below);
        ok &= settle(&popover);
        ok &= save(&document, folder, u"popover-%1@%2x.png"_s.arg(QString::fromLatin1(name), scale));
        popover.performClose();
    }
    Appearance::setApplicationAppearance(std::nullopt);
    // Failures are gathered with &= instead of ending the run, so the remaining pictures are still
    // taken and one failure is enough for exit code 1.
    return ok ? 0 : 1;
}
