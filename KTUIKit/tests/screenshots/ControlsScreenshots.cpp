// Screenshots of the kit's boxes, split view, tab view with a gear button, button bar, image-and-text cells,
// font sample, colour picker with its restore button shown, the reveal button and autosizing fields, in the
// light and dark appearances. Run under Xvfb by scripts/screenshots (once per scale); the PNGs go to the
// folder given with --output.

#include <tests/support/ScreenshotSupport.h>

#include <KTUIKit/Controllers/KTColorPicker.h>
#include <KTUIKit/Text/KTAutosizingTextField.h>
#include <KTUIKit/Views/KTButtonBar.h>
#include <KTUIKit/Views/KTCollapsibleBox.h>
#include <KTUIKit/Views/KTFontSelectionSampleView.h>
#include <KTUIKit/Views/KTGearMenuButton.h>
#include <KTUIKit/Views/KTImageTextCell.h>
#include <KTUIKit/Views/KTKeyNavTabView.h>
#include <KTUIKit/Views/KTLabeledFormStackView.h>
#include <KTUIKit/Views/KTPaletteDisclosureBox.h>
#include <KTUIKit/Views/KTPlacard.h>
#include <KTUIKit/Views/KTSplitSubview.h>
#include <KTUIKit/Views/KTSplitView.h>
#include <KTUIKit/Workspace/KTWorkspaceUtilities.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>
#include <Platform/UI/Controllers/ViewController.h>
#include <Platform/UI/Controls/ColorWell.h>
#include <Platform/UI/Controls/TextField.h>
#include <Platform/UI/Layout/LayoutConstraint.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using platform::Color;

namespace
{

// Builds a window of captioned control rows for the light and then the dark appearance, grabs it
// to a PNG, and grabs the colour panel opened from that window's picker. main sets the application
// appearance before makeWindow runs, so the controls are created under it. The builder functions
// return widgets without a parent, which the add lambda in makeWindow adopts and places from top
// to bottom. One menu serves the gear button in both passes and outlives both windows. A failed
// grab does not stop the run but makes the exit code 1.
QWidget *label(const QString &text)
{
    return platform::TextField::label(text);
}

// A few rows of image-and-text cells, as a list of puzzle sources draws them.
class SourceList : public QWidget
{
public:
    // The height of 66 is three rows of 22, the row height that paintEvent uses.
    SourceList() { setMinimumSize(240, 66); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Stays in place until the paint ends, so the cells and the system label colour are used
        // inside it.
        platform::DrawingAppearanceScope scope(this);
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        const QList<std::pair<QString, QColor>> rows {{u"Daily puzzles"_s, QColor(0xd9, 0x4f, 0x3d)}, {u"Weekend specials"_s, QColor(0x3d, 0x7e, 0xdb)},
            {u"A very large icon, scaled down"_s, QColor(0x4c, 0xa8, 0x5a)}};
        for (int row = 0; row < rows.size(); ++row) {
            KTImageTextCell cell(rows[row].first);
            // The third icon is 48 on a side in a row only 22 high, so its cell has to scale it
            // down; the 16-point icons fit as they are.
            const int side = row == 2 ? 48 : 16;
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, so without this fill the corners outside the
            // rounded square could show noise.
            image.fill(Qt::transparent);
            QPainter icon(&image);
            icon.setRenderHint(QPainter::Antialiasing);
            icon.setBrush(rows[row].second);
            icon.setPen(Qt::NoPen);
            // The radius follows the side, 3.2 for 16 and 9.6 for 48, so the large icon keeps the
            // same shape when scaled down.
            icon.drawRoundedRect(QRectF(0, 0, side, side), side / 5.0, side / 5.0);
            // Painting ends before the image is copied into the cell, so no painter is still
            // active on its pixels.
            icon.end();
            cell.setImage(KTNativeImage {image, QSizeF(side, side)});
            cell.setTextColor(Color::system(Color::SystemColor::Label));
            // The rows start at 0, 22 and 44, and the last one ends at 66, the widget's minimum
            // height.
            cell.drawWithFrame(painter, QRectF(0, row * 22, width(), 22), this);
        }
    }
};

QWidget *collapsibleBox(bool palette, bool collapsed)
{
    // The row height chosen in makeWindow goes to this holder (96 open, 24 collapsed), so it does
    // not overwrite the frame of the box inside.
    auto *holder = new QWidget;
    KTCollapsibleBox *box = palette ? new KTPaletteDisclosureBox(holder) : new KTCollapsibleBox(holder);
    box->setTitle(palette ? u"Palette box"_s : u"Collapsible box"_s);
    box->setGeometry(0, 0, 368, 96);
    auto *content = label(u"Content of the box"_s);
    box->setContentView(content);
    // Collapsing comes last, when the box already has its title, its full height of 96 and its
    // content.
    if (collapsed)
        box->setIsCollapsed(true);
    return holder;
}

QWidget *splitView()
{
    auto *split = new KTSplitView;
    split->setDividerThickness(1);
    split->setMinimumSize(240, 80);
    auto *puzzle = new QTextEdit(u"Puzzle pane"_s);
    // The first pane gets its width of 100 before it joins the split view; the second is added
    // without a size of its own.
    puzzle->resize(100, 80);
    split->addSubview(puzzle);
    split->addSubview(new QTextEdit(u"Clue pane"_s));
    return split;
}

QWidget *tabsWithGear(QMenu *menu)
{
    auto *panel = new QWidget;
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *tabs = new KTKeyNavTabView;
    tabs->addTabViewItem(u"general"_s, u"General"_s, label(u"General settings"_s));
    tabs->addTabViewItem(u"colors"_s, u"Colours"_s, label(u"Colour settings"_s));
    tabs->addTabViewItem(u"sync"_s, u"Sync"_s, label(u"Sync settings"_s));
    tabs->setMinimumSize(240, 90);
    grid->addWidget(tabs, 0, 0, 1, 2);
    auto *bar = new KTButtonBar;
    bar->setFixedHeight(23);
    bar->setShowsResizingThumb(true);
    auto *gear = new KTGearMenuButton(bar);
    // The menu belongs to main and is used again for the next window, so nothing here may delete
    // it.
    gear->setOwnMenu(menu);
    gear->setGeometry(0, 0, 32, 23);
    // The buttons follow the 32-wide gear without a gap: plus from 32 to 60, minus from 60 to 88.
    // The second uses the true minus sign, which matches the plus better than a hyphen.
    for (int i = 0; i < 2; ++i) {
        auto *button = new QToolButton(bar);
        button->setAutoRaise(true);
        button->setText(i == 0 ? u"+"_s : u"\u2212"_s);
        button->setGeometry(32 + i * 28, 0, 28, 23);
    }
    grid->addWidget(bar, 1, 0, 1, 2);
    return panel;
}

// A form of two rows whose labels end on one edge and whose fields start on another.
QWidget *formStack(QObject *owner)
{
    using platform::LayoutAttribute;
    using platform::LayoutConstraint;
    using platform::LayoutRelation;
    auto *form = new KTLabeledFormStackView;
    form->setFixedHeight(72);
    QList<platform::ViewController *> rows;
    for (const QString &title : {u"Name:"_s, u"Constructor:"_s}) {
        // The controllers get the window as owner, not the form, because the form is only handed a
        // list of them.
        auto *controller = new platform::ViewController(owner);
        auto *row = new platform::View;
        auto *text = label(title);
        auto *field = new QLineEdit;
        field->setParent(row);
        text->setParent(row);
        // Both views leave the autoresizing mask behind; otherwise constraints derived from their
        // frames would conflict with the ones below.
        for (QWidget *view : {text, static_cast<QWidget *>(field)})
            platform::setTranslatesAutoresizingMaskIntoConstraints(view, false);
        // The field is pinned 3 from the row's top and bottom, which fixes its height, and the
        // label is centred on it. The label's leading edge is only held to at least 4, so a short
        // label such as the first can move right until both labels end on one edge. The trailing
        // and bottom constants are negative because an inset there points back into the row.
        LayoutConstraint::activate({
            LayoutConstraint::create(text, LayoutAttribute::Leading, LayoutRelation::GreaterThanOrEqual, row, LayoutAttribute::Leading, 1, 4),
            LayoutConstraint::create(text, LayoutAttribute::CenterY, LayoutRelation::Equal, field, LayoutAttribute::CenterY),
            LayoutConstraint::create(field, LayoutAttribute::Leading, LayoutRelation::Equal, text, LayoutAttribute::Trailing, 1, 8),
            LayoutConstraint::create(field, LayoutAttribute::Trailing, LayoutRelation::Equal, row, LayoutAttribute::Trailing, 1, -4),
            LayoutConstraint::create(field, LayoutAttribute::Top, LayoutRelation::Equal, row, LayoutAttribute::Top, 1, 3),
            LayoutConstraint::create(field, LayoutAttribute::Bottom, LayoutRelation::Equal, row, LayoutAttribute::Bottom, 1, -3),
        });
        controller->setView(row);
        // The explicit QWidget * stores the label and the field under the same type, although the
        // field is a QLineEdit.
        controller->setProperty("labelView", QVariant::fromValue<QWidget *>(text));
        controller->setProperty("contentView", QVariant::fromValue<QWidget *>(field));
        rows.append(controller);
    }
    // The rows are handed over only when each controller has its view and both properties.
    form->ktSetViewControllers(rows, platform::StackView::Gravity::Top);
    return form;
}

// The placard at a fixed frame inside a plain holder, which the window places.
QWidget *held(QWidget *view, QSize size)
{
    auto *holder = new QWidget;
    // The fixed size wins over the 368-wide geometry that add asks for later: the picker's holder
    // stays 90 by 22.
    holder->setFixedSize(size);
    view->setParent(holder);
    view->setGeometry(QRect(QPoint(0, 0), size));
    return holder;
}

QWidget *autosizing(KTDirectionHuggingBias bias)
{
    auto *placard = new KTPlacard;
    placard->setBorderWidth(1);
    placard->resize(368, 48);
    auto *field = new KTAutosizingTextField(placard->contentView());
    field->setDirectionBias(bias);
    // The field is inset by the border width of 1 on each side: 368 by 48 becomes 366 by 46.
    field->setGeometry(1, 1, 366, 46);
    // The text comes last, when the field already knows its bias and the room it has.
    field->setStringValue(bias == KTDirectionHuggingBias::upward ? u"Upward: on the top edge"_s : u"Downward: on the bottom edge"_s);
    return held(placard, QSize(368, 48));
}

std::unique_ptr<QWidget> makeWindow(QMenu *menu)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(u"Kit controls"_s);
    // Rows placed by hand: a Qt layout at the window's top would contend with the window's constraint engine
    // (which the split view, form and picker use) over the window's size limits.
    int y = 16;
    // Places a caption and its widget at the current y, then moves y below them with a gap of 10.
    // The first row starts at 16 and is 96 high, so the second starts at 122; that one is 24 high,
    // so the third starts at 156. The calls below therefore set the order on the picture.
    const auto add = [&](const QString &title, QWidget *widget, int height = -1) {
        auto *caption = new QLabel(title, window.get());
        caption->setGeometry(16, y, 150, 20);
        widget->setParent(window.get());
        const int rowHeight = height > 0 ? height : std::max(20, widget->sizeHint().height());
        // The captions end at 166, which leaves a gap of 10, and the widgets end at 544, 16 short
        // of the window's right edge.
        widget->setGeometry(176, y, 368, rowHeight);
        y += rowHeight + 10;
    };
    add(u"Collapsible box"_s, collapsibleBox(false, false), 96);
    add(u"Collapsed"_s, collapsibleBox(false, true), 24);
    add(u"Palette box"_s, collapsibleBox(true, false), 96);
    add(u"Palette, collapsed"_s, collapsibleBox(true, true), 24);
    add(u"Split view"_s, splitView(), 90);
    add(u"Tabs, gear, button bar"_s, tabsWithGear(menu), 130);
    add(u"Image-and-text cells"_s, new SourceList, 66);
    auto *sample = new KTFontSelectionSampleView;
    QFont font(u"DejaVu Serif"_s);
    // At 96 dpi, 36 points are 48 pixels, more than the row height of 34, so the sample view has
    // to cope with a font too tall for it.
    font.setPointSizeF(36);
    sample->setFont(font);
    add(u"Font sample (36 pt)"_s, sample, 34);
    auto *picker = new KTColorPicker;
    picker->setColor(Color::fromSRGB(0.85, 0.25, 0.2));
    // The default is blue while the current colour is red, so there is a colour to restore.
    picker->setDefaultColor(Color::fromSRGB(0.2, 0.4, 0.85));
    picker->setMinimumSize(80, 22);
    add(u"Colour picker"_s, held(picker, QSize(90, 22)), 22);
    QToolButton *reveal = revealInFinderButton(13, nullptr, QString());
    add(u"Reveal button"_s, held(reveal, reveal->sizeHint()), 22);
    add(u"Labelled form"_s, formStack(window.get()), 72);
    add(u"Autosizing, upward"_s, autosizing(KTDirectionHuggingBias::upward), 48);
    add(u"Autosizing, downward"_s, autosizing(KTDirectionHuggingBias::downward), 48);
    // y already includes the gap of 10 after the last row, so 6 more gives a bottom margin of 16
    // like the top one. With the rows above, the height comes to 924.
    window->setFixedSize(560, y + 6);
    return window;
}

bool shoot(QWidget *window, const QString &path)
{
    // Showing, layout and painting arrive as events that can post further events, so one round
    // might grab a half-finished window.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    return vantrel::test::saveWidgetGrab(window, path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QDir output(vantrel::test::screenshotFolder(argc, argv));
    // The ratio only names the file here, rounded to a whole number: 2.0 gives @2x.
    const int scale = int(std::lround(app.devicePixelRatio()));
    QMenu menu;
    menu.addAction(u"Rename"_s);
    bool ok = true;
    for (const bool dark : {false, true}) {
        platform::Appearance::setApplicationAppearance(platform::Appearance(dark ? platform::Appearance::Name::Dark : platform::Appearance::Name::Light));
        std::unique_ptr<QWidget> window = makeWindow(&menu);
        window->show();
        const QString stem = u"controls-"_s + (dark ? u"dark"_s : u"light"_s);
        // shoot stands on the left of &&, so it runs even when an earlier grab failed, and the
        // failure is still kept in ok.
        ok = shoot(window.get(), output.filePath(stem + u"@%1x.png"_s.arg(scale))) && ok;
        // The colour panel the picker's well opens.
        auto *picker = window->findChild<KTColorPicker *>();
        // The picker sits inside a holder, which findChild reaches because it searches all levels.
        // It must be activated before the grab, since that opens the panel.
        picker->activate(true);
        QWidget *panel = platform::ColorWell::sharedColorPanel();
        ok = shoot(panel, output.filePath(u"colour-panel-"_s + (dark ? u"dark"_s : u"light"_s) + u"@%1x.png"_s.arg(scale))) && ok;
        // The picker lets go of the shared panel while it still exists; it is destroyed with the
        // window at the end of this pass.
        picker->deactivate();
    }
    return ok ? 0 : 1;
}
