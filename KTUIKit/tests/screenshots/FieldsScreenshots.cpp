// Screenshots of the kit's text fields, placards and stacks in the light and dark appearances: bezeled and
// placeholder fields, labels, autosizing fields with upward and downward bias, placards with borders, a
// gradient and the text-field style, and a stack with a separator line. Run under Xvfb by scripts/screenshots
// (once per scale); the PNGs go to the folder given with --output.

#include <tests/support/ScreenshotSupport.h>

#include <KTUIKit/Text/KTAutosizingTextField.h>
#include <KTUIKit/Text/KTDimensionHuggingTextField.h>
#include <KTUIKit/Views/KTPlacard.h>
#include <KTUIKit/Views/KTStackView.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Controls/TextField.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// Lays out one grid of captions and sample fields, placards and stacks, and grabs it once in the
// light and once in the dark appearance. main sets the application appearance first and then
// builds a new window, so no widget is carried from one pass to the next. The grid owns the
// placement: captions go in column 0, samples in column 1, and the window's size follows from its
// hint. A failed grab lets the run go on but turns the exit code to 1.
QWidget *autosizing(KTDirectionHuggingBias bias, const QString &text)
{
    auto *placard = new KTPlacard;
    placard->setBorderWidth(1);
    placard->setMinimumSize(220, 48);
    auto *field = new KTAutosizingTextField(placard->contentView());
    field->setDirectionBias(bias);
    // The frame leaves the border of 1 free on each side: 220 by 48 becomes 218 by 46.
    field->setGeometry(1, 1, 218, 46);
    field->setStringValue(text);
    return placard;
}

std::unique_ptr<QWidget> makeWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(u"Fields and placards"_s);
    // Passing the window installs the grid as its layout, so widgets added below become the
    // window's children and are deleted with it.
    auto *grid = new QGridLayout(window.get());
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);

    grid->addWidget(platform::TextField::label(u"Bezeled field"_s), 0, 0);
    grid->addWidget(new platform::TextField(u"Thursday crossword"_s), 0, 1);
    grid->addWidget(platform::TextField::label(u"Placeholder"_s), 1, 0);
    auto *search = new platform::TextField;
    search->setPlaceholderString(u"Search clues"_s);
    grid->addWidget(search, 1, 1);
    grid->addWidget(platform::TextField::label(u"Right to left"_s), 2, 0);
    // The text is Hebrew, written as escapes, so the field shows right-to-left content without the
    // source holding mixed-direction text.
    grid->addWidget(new platform::TextField(u"\u05ea\u05e9\u05d1\u05e5 \u05d9\u05d5\u05de\u05d9"_s), 2, 1);
    grid->addWidget(platform::TextField::label(u"Width hugging"_s), 3, 0);
    auto *hugging = new KTWidthHuggingTextField;
    hugging->setStringValue(u"fits its text"_s);
    // Without the left alignment the grid would stretch the field over the whole cell and hide
    // that it fits its text.
    grid->addWidget(hugging, 3, 1, Qt::AlignLeft);

    grid->addWidget(platform::TextField::label(u"Autosizing, upward"_s), 4, 0);
    grid->addWidget(autosizing(KTDirectionHuggingBias::upward, u"Short title"_s), 4, 1);
    grid->addWidget(platform::TextField::label(u"Autosizing, downward"_s), 5, 0);
    grid->addWidget(autosizing(KTDirectionHuggingBias::downward, u"Short title"_s), 5, 1);
    grid->addWidget(platform::TextField::label(u"Autosizing, long"_s), 6, 0);
    // Uses the same frame as the two short titles above, so the pictures can be compared for the
    // font size alone.
    grid->addWidget(
        autosizing(KTDirectionHuggingBias::upward, u"The Sunday puzzle: a long title, its author, its editor and a subtitle that has to shrink"_s), 6, 1);

    auto *bordered = new KTPlacard;
    bordered->setMinimumSize(220, 50);
    bordered->setFillColor(platform::Color::system(platform::Color::SystemColor::TextBackground));
    // Only the top and bottom colours are set, while the width below applies to the border as a
    // whole, so the sides keep their default colour.
    bordered->setTopBorderColor(platform::Color::fromSRGB(0.85, 0.2, 0.2));
    bordered->setBottomBorderColor(platform::Color::fromSRGB(0.85, 0.2, 0.2));
    bordered->setBorderWidth(3);
    auto *inside = platform::TextField::label(u"Borders 3 px, red top and bottom"_s, bordered->contentView());
    // The label is placed by hand inside the content view, far enough in to clear the 3-pixel
    // border.
    inside->move(8, 14);
    grid->addWidget(platform::TextField::label(u"Placard"_s), 7, 0);
    grid->addWidget(bordered, 7, 1);

    auto *gradient = new KTPlacard;
    gradient->setMinimumSize(220, 50);
    // Stop 0 is the dark blue and belongs at the bottom, as the caption says; swapping the stops
    // would turn the picture over.
    gradient->setFillGradient(QGradientStops {{0, QColor(0x3d, 0x7e, 0xdb)}, {1, QColor(0xe8, 0xf0, 0xfb)}});
    gradient->setBottomBorderWidth(1);
    grid->addWidget(platform::TextField::label(u"Gradient (dark at bottom)"_s), 8, 0);
    grid->addWidget(gradient, 8, 1);

    auto *textStyle = new KTTextFieldStylePlacard;
    textStyle->setMinimumSize(220, 30);
    auto *styled = platform::TextField::label(u"Text-field style placard"_s, textStyle->contentView());
    styled->move(4, 4);
    grid->addWidget(platform::TextField::label(u"Text-field style"_s), 9, 0);
    grid->addWidget(textStyle, 9, 1);

    auto *stack = new KTStackView(Qt::Horizontal);
    stack->setMinimumHeight(30);
    auto *separator = new KTSeparatorLine;
    // In a horizontal stack the line stands upright, so its width is fixed and its height left
    // free. The line in the last grid row is the reverse, with a fixed height of 9.
    separator->setFixedWidth(9);
    // Each gravity area is filled by its own call, so the separator stays beside the leading
    // button while the centre and trailing views keep their own places.
    stack->setViews({new platform::Button(u"Leading"_s), separator}, platform::StackView::Gravity::Leading);
    stack->setViews({platform::TextField::label(u"centre"_s)}, platform::StackView::Gravity::Center);
    stack->setViews({new platform::Button(u"Trailing"_s)}, platform::StackView::Gravity::Trailing);
    grid->addWidget(platform::TextField::label(u"Stack, separator"_s), 10, 0);
    grid->addWidget(stack, 10, 1);
    auto *line = new KTSeparatorLine;
    line->setFixedHeight(9);
    // Spans both columns, so the line crosses the full width of the grid.
    grid->addWidget(line, 11, 0, 1, 2);
    return window;
}

bool shoot(QWidget *window, const QString &path)
{
    // Layout and painting can post further events, so several rounds run before the grab.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    return vantrel::test::saveWidgetGrab(window, path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QDir output(vantrel::test::screenshotFolder(argc, argv));
    const int scale = int(std::lround(app.devicePixelRatio()));
    bool ok = true;
    for (const bool dark : {false, true}) {
        platform::Appearance::setApplicationAppearance(platform::Appearance(dark ? platform::Appearance::Name::Dark : platform::Appearance::Name::Light));
        std::unique_ptr<QWidget> window = makeWindow();
        // The width is fixed at 560 and the height comes from the layout, so a new row makes the
        // picture taller without a change here.
        window->resize(560, window->sizeHint().height());
        window->show();
        const QString stem = u"fields-"_s + (dark ? u"dark"_s : u"light"_s);
        // shoot comes before ok in the expression, so the dark picture is still taken when the
        // light one failed.
        ok = shoot(window.get(), output.filePath(stem + u"@%1x.png"_s.arg(scale))) && ok;
    }
    return ok ? 0 : 1;
}
