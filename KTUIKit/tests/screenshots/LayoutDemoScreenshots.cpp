// Screenshots of a demo window laid out only with the kit's constraint helpers, in a light and a dark
// palette, at its fitting size and stretched wider. Run under Xvfb by scripts/screenshots (once per scale);
// the PNGs go to the folder given with --output.

#include <tests/support/ScreenshotSupport.h>

#include <KTUIKit/Layout/KTConstraints.h>
#include <KTUIKit/Layout/KTLayoutConstraintUtilities.h>

#include <Platform/UI/Layout/ViewLayout.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

template<typename W>
W *placed(W *widget)
{
    platform::setTranslatesAutoresizingMaskIntoConstraints(widget, false);
    return widget;
}

/** A band of the window: `inner` pinned inside it with paddings. */
QWidget *section(QWidget *window, QWidget *inner, double left, double top, double right, double bottom)
{
    auto *band = placed(new QWidget(window));
    inner->setParent(band);
    constrainToSuperview(inner, left, top, right, bottom);
    return band;
}

QLabel *tile(const QString &text, QPalette::ColorRole background, QWidget *parent)
{
    auto *label = placed(new QLabel(text, parent));
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(background);
    label->setFrameShape(QFrame::Box);
    label->setMargin(8);
    return label;
}

std::unique_ptr<QWidget> makeDemoWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(u"Layout demo"_s);

    auto *title = placed(new QLabel(u"Puzzle sources"_s));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);

    // A flush pair: two tiles edge to edge across their band.
    auto *pair = placed(new QWidget);
    QLabel *across = tile(u"Across"_s, QPalette::Base, pair);
    QLabel *down = tile(u"Down (right to left: \u05de\u05d0\u05d5\u05e0\u05da)"_s, QPalette::AlternateBase, pair);
    ktConstrainLeftView(pair, across, down);
    ktConstrainDescendentViewsToEqualWidths(pair, {across, down});
    for (QLabel *label : {across, down})
        constrainToSuperview(label, -1, 0, -1, 0);

    // An equal-width chain of three buttons filling their band.
    auto *buttons = placed(new QWidget);
    QList<QWidget *> row;
    for (const QString &text : {u"Previous day"_s, u"Today"_s, u"Next"_s})
        row.append(placed(new QPushButton(text, buttons)));
    ktConstrainSubviewsToFillHorizontally(buttons, row);
    ktConstrainDescendentViewsToEqualWidths(buttons, row);
    for (QWidget *button : std::as_const(row))
        constrainToSuperview(button, -1, 0, -1, 0);

    // Notes with a height fixed one below required: the window's height follows it.
    auto *notes = placed(new QPlainTextEdit);
    notes->setPlaceholderText(u"Notes about this puzzle…"_s);
    ktConstrainHeightTo(notes, 96, 999);

    auto *footer = placed(new QLabel(u"Edges pinned with paddings · flush pair · equal widths · height at 999"_s));
    footer->setForegroundRole(QPalette::PlaceholderText);

    const QList<QWidget *> bands {section(window.get(), title, 20, 16, 20, 8), section(window.get(), pair, 20, 4, 20, 8),
        section(window.get(), buttons, 20, 4, 20, 8), section(window.get(), notes, 20, 4, 20, 8), section(window.get(), footer, 20, 0, 20, 14)};
    ktConstrainSubviewsToFillVertically(window.get(), bands);
    for (QWidget *band : bands)
        constrainToSuperview(band, 0, -1, 0, -1);
    return window;
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e), base(0x1e, 0x1e, 0x20), text(0xe8, 0xe8, 0xea), button(0x3a, 0x3a, 0x3e);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x35, 0x3a, 0x48));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xdb));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x55, 0x55, 0x5a));
    palette.setColor(QPalette::Midlight, QColor(0x48, 0x48, 0x4c));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Shadow, Qt::black);
    return palette;
}

bool shoot(QWidget *window, const QString &path)
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const bool saved = window->grab().save(path);
    std::printf("%s %s (%d x %d points, minimum %d x %d)\n", saved ? "wrote" : "FAILED", qPrintable(path), window->width(), window->height(),
        window->minimumWidth(), window->minimumHeight());
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QDir output(vantrel::test::screenshotFolder(argc, argv));
    const int scale = int(std::lround(app.devicePixelRatio()));

    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    bool ok = true;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        std::unique_ptr<QWidget> window = makeDemoWindow();
        window->show();
        const QString stem = u"layout-demo-"_s + (dark ? u"dark"_s : u"light"_s);
        ok = shoot(window.get(), output.filePath(stem + u"-fitting@%1x.png"_s.arg(scale))) && ok;
        window->resize(640, window->height());
        ok = shoot(window.get(), output.filePath(stem + u"-wide@%1x.png"_s.arg(scale))) && ok;
    }
    return ok ? 0 : 1;
}
