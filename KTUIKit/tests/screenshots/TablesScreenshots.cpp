// Screenshots of a table (clue-style HTML rows and an image-text column), an outline with image-text cells and
// a table-hugging scroll view with its half-row hint, light and dark. Run under Xvfb by scripts/screenshots
// (once per scale); the PNGs go to the folder given with --output.

#include <tests/support/ScreenshotSupport.h>

#include <KTUIKit/Tables/KTEventDelegatingTableView.h>
#include <KTUIKit/Tables/KTTableViewHuggingScrollView.h>
#include <KTUIKit/Tables/KTTableViewUtilities.h>

#include <Platform/UI/Appearance/Appearance.h>
#include <Platform/UI/Tables/CellRenderer.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace platform;

namespace
{

// Draws a 28 by 28 rounded square inside a 32 by 32 image, leaving 2 pixels free on each side so
// that the smoothed edge is not cut.
QImage swatch(const QColor &color)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this fill the corners around the square would
    // hold garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    return image;
}

// Serves sample clues to a table, from the top of a fixed list. The same class feeds the full
// table and both hugging tables; only the count differs.
class Clues : public TableViewDataSource
{
public:
    explicit Clues(int count = 7)
        : m_count(count)
    {
    }
    // The cap keeps each row number valid for the at() call in objectValue: a count of 2 gives two
    // rows, a count of 10 gives seven.
    int numberOfRows(TableView &) override { return std::min(m_count, int(m_clues.size())); }
    // One source answers for all columns, chosen by identifier. A column with an unknown
    // identifier gets the clue text, as "clue" itself does.
    QVariant objectValue(TableView &, TableColumn *column, int row) override
    {
        const auto &[number, text, source] = m_clues.at(row);
        if (column->identifier() == u"number"_s)
            return number;
        // The hue steps by 47 degrees a row, so row 3 gets 141 and row 6 gets 282. The remainder
        // keeps it below 360, the limit for fromHsv, if the list grows past eight rows.
        if (column->identifier() == u"source"_s)
            return QVariant::fromValue(ImageText {swatch(QColor::fromHsv((row * 47) % 360, 160, 220)), source});
        return text;
    }

private:
    int m_count;
    // The texts cover italic, bold and underlined markup, accents, right-to-left letters and a
    // line too long for its column. main selects row 3, so reordering the list changes which clue
    // is highlighted.
    QList<std::tuple<QString, QString, QString>> m_clues {
        {u"1"_s, u"<i>Hamlet</i> setting"_s, u"Daily"_s},
        {u"5"_s, u"Café order, in <b>Paris</b>"_s, u"Weekend"_s},
        {u"9"_s, u"Word after <i>sea</i> or <i>land</i>"_s, u"Daily"_s},
        {u"14"_s, u"Greeting in Tel Aviv: \u05e9\u05dc\u05d5\u05dd"_s, u"Archive"_s},
        {u"15"_s, u"A long clue whose text runs past the column's edge and is cut there"_s, u"Weekend"_s},
        {u"17"_s, u"Opposite of <u>down</u>"_s, u"Daily"_s},
        {u"18"_s, u"Ñandú's continent"_s, u"Archive"_s},
    };
};

// A two-level tree with no stored nodes: an item is just its text, and children() works out what
// lies below it. The count, the child lookup and the expandable flag all go through that one
// method, so they cannot disagree.
class Sources : public OutlineViewDataSource
{
public:
    int numberOfChildren(OutlineView &, const OutlineItem &item) override { return int(children(item).size()); }
    // value() returns an empty text for an index outside the list, where at() would assert.
    OutlineItem child(OutlineView &, int index, const OutlineItem &item) override { return children(item).value(index); }
    bool isItemExpandable(OutlineView &, const OutlineItem &item) override { return !children(item).isEmpty(); }
    QVariant objectValue(OutlineView &, TableColumn *column, const OutlineItem &item) override
    {
        // The figure is derived from the name's length, so it is the same on every run:
        // "Newspapers" has 10 characters and shows 70.
        if (column->identifier() == u"count"_s)
            return QString::number(item.toString().size() * 7);
        // The hue also comes from the length: for "Newspapers" 10 * 53 is 530, which leaves 170.
        // Names of equal length share a colour.
        return QVariant::fromValue(ImageText {swatch(QColor::fromHsv((item.toString().size() * 53) % 360, 150, 210)), item.toString()});
    }
    // An invalid item stands for the root. Items are told apart by text alone, so two entries with
    // the same name would get the same children.
    QStringList children(const OutlineItem &item) const
    {
        if (!item.isValid())
            return {u"Newspapers"_s, u"Independent"_s, u"Imported files"_s};
        if (item.toString() == u"Newspapers"_s)
            return {u"Morning Daily"_s, u"Evening Standard"_s};
        if (item.toString() == u"Independent"_s)
            return {u"Weekly Themeless"_s};
        return {};
    }
};

// The identifier is what the data sources compare in objectValue, so a misspelt one falls through
// to their default value. Without a renderer the column keeps the data cell it was made with.
TableColumnPtr column(const QString &identifier, const QString &title, double width, std::shared_ptr<CellRenderer> renderer = nullptr)
{
    auto result = std::make_shared<TableColumn>(identifier);
    result->headerCell().stringValue = title;
    result->setWidth(width);
    if (renderer)
        result->setDataCell(std::move(renderer));
    return result;
}

// The scale in the file name keeps runs at different scales from overwriting each other:
// "table-light" at a ratio of 2 becomes "table-light-scale2.png". The ratio is rounded to a whole
// number.
bool save(QWidget *window, const QString &folder, const QString &stem)
{
    window->show();
    // Lets the show and layout events run, so the grab sees the window laid out.
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(stem + u"-scale"_s + QString::number(std::lround(window->devicePixelRatioF())) + u".png"_s);
    return vantrel::test::saveWidgetGrab(window, path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = vantrel::test::screenshotFolder(argc, argv);

    bool ok = true;
    for (const bool dark : {false, true}) {
        // Set before any widget of this pass is created.
        Appearance::setApplicationAppearance(Appearance::named(dark ? Appearance::Name::Dark : Appearance::Name::Light));
        const QString suffix = dark ? u"dark"_s : u"light"_s;

        // Declared before the table, and so destroyed after it; the table is given only its
        // address.
        Clues clues;
        KTEventDelegatingTableView table;
        table.setWindowTitle(u"Clues"_s);
        table.addTableColumn(column(u"number"_s, u"#"_s, 36, std::make_shared<TextCellRenderer>(Qt::AlignRight)));
        table.addTableColumn(column(u"clue"_s, u"Clue"_s, 300, std::make_shared<HTMLCellRenderer>()));
        table.addTableColumn(column(u"source"_s, u"Source"_s, 120, std::make_shared<ImageTextCellRenderer>()));
        ktAdjustTableViewForFont(table, table.font());
        table.setDataSource(&clues);
        table.resize(480, 190);
        // Comes after the data source and the resize, since the row must exist and scrolling
        // depends on the visible height. Row 3 is the fourth clue, number 14.
        ktSelectAndScrollRowToVisible(table, 3);
        // save stands on the left of && so that it still runs after an earlier failure; the other
        // way round, one failed picture would skip the rest.
        ok = save(&table, folder, u"table-"_s + suffix) && ok;

        Sources sources;
        KTEventDelegatingOutlineView outline;
        outline.setWindowTitle(u"Sources"_s);
        outline.addTableColumn(column(u"name"_s, u"Source"_s, 220, std::make_shared<ImageTextCellRenderer>()));
        outline.addTableColumn(column(u"count"_s, u"Puzzles"_s, 80, std::make_shared<TextCellRenderer>(Qt::AlignRight)));
        ktAdjustTableViewForFont(outline, outline.font());
        outline.setOutlineDataSource(&sources);
        // Must precede the selection: with this item open, row 2 is "Evening Standard"; with it
        // closed, row 2 would be "Imported files".
        outline.expandItem(u"Newspapers"_s);
        outline.selectRowIndexes({2}, false);
        outline.resize(320, 170);
        ok = save(&outline, folder, u"outline-"_s + suffix) && ok;

        // Two hugging scroll views: two rows (fits) and seven rows (three and a half shown).
        QWidget window;
        window.setWindowTitle(u"Hugging"_s);
        auto *layout = new QVBoxLayout(&window);
        Clues few(2);
        Clues many;
        for (auto *source : {static_cast<TableViewDataSource *>(&few), static_cast<TableViewDataSource *>(&many)}) {
            auto *caption = new QLabel(source == &few ? u"Two rows: the table hugs them"_s : u"Seven rows: three and a half shown"_s);
            layout->addWidget(caption);
            // Made without a parent; adding it to the layout below hands it to the window, which
            // deletes it.
            auto *hugging = new KTTableViewHuggingScrollView;
            auto *inner = new TableView;
            inner->addTableColumn(column(u"clue"_s, u"Clue"_s, 360, std::make_shared<HTMLCellRenderer>()));
            ktAdjustTableViewForFont(*inner, inner->font());
            inner->setDataSource(source);
            hugging->setDocumentView(inner);
            // Asked for only after the source and the document view are set, because the answer
            // depends on the rows present.
            const double height = hugging->heightForCurrentRows();
            // A widget's height is a whole number, so the value is rounded up: 91.5 becomes 92,
            // and no part of a row is lost.
            hugging->setFixedHeight(int(std::ceil(height)));
            layout->addWidget(hugging);
        }
        // Takes up the spare height, so the captions and tables stay together at the top.
        layout->addStretch();
        window.resize(400, 260);
        ok = save(&window, folder, u"hugging-"_s + suffix) && ok;
    }
    // Fails the run if any of the six pictures, three for each appearance, could not be saved.
    return ok ? 0 : 1;
}
