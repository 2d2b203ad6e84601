#include "ClueListDataSource.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextCursor>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{
// Rows measure 20 points until the data source knows the table it sizes rows for, and outside the list.
constexpr double DefaultRowHeight = 20;
// The space between a row's edges and its text, on every side.
constexpr double TextMargin = 2;

// Puts rich display text into a document. The colours the clue gives are left out: the row's palette
// decides (text, or highlighted text on a selected row).
void fillDocument(QTextDocument &document, const PuzzleClue::DisplayText &text, const QFont &font)
{
    document.clear();
    document.setDefaultFont(font);
    document.setDocumentMargin(TextMargin);
    document.setPlainText(text.text);
    QTextCursor cursor(&document);
    for (const QTextLayout::FormatRange &range : text.formats) {
        if (range.length <= 0 || range.start < 0)
            continue;
        QTextCharFormat format = range.format;
        format.clearForeground();
        cursor.setPosition(range.start);
        cursor.setPosition(qMin(range.start + range.length, int(text.text.size())), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

void drawDocument(QPainter &painter, const QRectF &rect, QTextDocument &document, const QColor &textColor)
{
    document.setTextWidth(rect.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, textColor);
    painter.save();
    painter.translate(rect.topLeft());
    painter.setClipRect(QRectF(QPointF(0, 0), rect.size()));
    context.clip = QRectF(QPointF(0, 0), rect.size());
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}
} // namespace

// Paints a row from the data source's texts; holds no row state of its own.
class ClueListDataSource::RowRenderer : public platform::CellRenderer
{
public:
    explicit RowRenderer(ClueListDataSource &owner)
        : m_owner(owner)
    {
    }
    void draw(QPainter &painter, const QRectF &rect, const QVariant &, const platform::CellRenderState &state) const override
    {
        m_owner.drawRow(painter, rect, state);
    }

private:
    ClueListDataSource &m_owner;
};

ClueListDataSource::ClueListDataSource()
    : m_clueFont(QApplication::font())
    , m_renderer(std::make_shared<RowRenderer>(*this))
{
}

ClueListDataSource::~ClueListDataSource() = default;

void ClueListDataSource::setClueList(QList<std::shared_ptr<PuzzleClue>> clues)
{
    m_clueList = std::move(clues);
    // Documents are cached by row number: kept across a new list they would go on showing the old clues.
    m_cachedHTMLRows.clear();
    m_clueListStrings.clear();
    m_clueListStrings.reserve(m_clueList.size());
    for (const std::shared_ptr<PuzzleClue> &clue : std::as_const(m_clueList))
        m_clueListStrings.append(clue ? clue->displayText(m_clueFont, false, u" "_s, QString(), false, false, false) : PuzzleClue::DisplayText {});
}

void ClueListDataSource::prepareRowSizingTextView(platform::TableView &table)
{
    m_rowSizingTable = &table;
}

std::shared_ptr<PuzzleClue> ClueListDataSource::clueAt(int row) const
{
    if (row < 0 || row >= m_clueList.size())
        return nullptr;
    return m_clueList.at(row);
}

bool ClueListDataSource::isHTMLRow(int row) const
{
    const std::shared_ptr<PuzzleClue> clue = clueAt(row);
    return clue && clue->htmlText().has_value();
}

const QTextDocument *ClueListDataSource::htmlRowDocument(int row) const
{
    const auto found = m_cachedHTMLRows.constFind(row);
    return found == m_cachedHTMLRows.cend() ? nullptr : found->get();
}

int ClueListDataSource::numberOfRows(platform::TableView &)
{
    return int(m_clueList.size());
}

QVariant ClueListDataSource::objectValue(platform::TableView &, platform::TableColumn *, int row)
{
    if (row < 0 || row >= m_clueListStrings.size())
        return {};
    return m_clueListStrings.at(row).text;
}

std::optional<double> ClueListDataSource::heightOfRow(platform::TableView &table, int row)
{
    if (!m_rowSizingTable || row < 0 || row >= m_clueListStrings.size())
        return DefaultRowHeight;
    // HTML rows are measured by their plain display text too.
    fillDocument(m_rowSizingDocument, m_clueListStrings.at(row), m_clueFont);
    const QList<platform::TableColumnPtr> columns = table.tableColumns();
    Q_ASSERT_X(!columns.isEmpty(), "ClueListDataSource", "a clue table has one column");
    if (columns.isEmpty())
        return DefaultRowHeight;
    m_rowSizingDocument.setTextWidth(columns.first()->width());
    return std::ceil(m_rowSizingDocument.size().height());
}

std::shared_ptr<platform::CellRenderer> ClueListDataSource::rendererForCell(platform::TableView &, platform::TableColumn *, int row)
{
    if (row < 0 || row >= m_clueListStrings.size())
        return nullptr;
    return m_renderer;
}

QTextDocument *ClueListDataSource::documentForHTMLRow(int row, bool selected)
{
    if (const auto found = m_cachedHTMLRows.constFind(row); found != m_cachedHTMLRows.cend())
        return found->get();
    const std::shared_ptr<PuzzleClue> &clue = m_clueList.at(row);
    auto document = std::make_shared<QTextDocument>();
    document->setDefaultFont(m_clueFont);
    document->setDocumentMargin(TextMargin);
    // The non-breaking space keeps the number and the clue's first word on one line.
    document->setHtml(clue->displayHTML(m_clueFont, false, u"&nbsp;"_s, QString(), false, selected, false));
    m_cachedHTMLRows.insert(row, document);
    return document.get();
}

void ClueListDataSource::drawRow(QPainter &painter, const QRectF &rect, const platform::CellRenderState &state)
{
    const int row = state.row;
    if (row < 0 || row >= m_clueListStrings.size())
        return;
    if (isHTMLRow(row)) {
        drawDocument(painter, rect, *documentForHTMLRow(row, state.selected), state.textColor);
        return;
    }
    QTextDocument document;
    fillDocument(document, m_clueListStrings.at(row), m_clueFont);
    drawDocument(painter, rect, document, state.textColor);
}
