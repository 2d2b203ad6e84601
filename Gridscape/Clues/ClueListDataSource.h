#pragma once

#include <Gridscape/gridscape_export.h>

#include <VantrelFoundation/Model/PuzzleClue.h>

#include <Platform/UI/Tables/CellRenderer.h>
#include <Platform/UI/Tables/TableView.h>

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTextDocument>

#include <memory>

/**
 * Feeds one clue table (Across or Down): the rows, their heights and the renderer that paints them. It is
 * both the table's data source and its delegate. Plain clues show their display text; clues with HTML are
 * laid out once per row in a document of their own (kept while the list stays the same), highlighted when
 * the row was selected when the document was made. Row heights come from one reused document at the width
 * of the table's first column. Main thread only.
 */
class GRIDSCAPE_EXPORT ClueListDataSource : public platform::TableViewDataSource, public platform::TableViewDelegate
{
public:
    ClueListDataSource();
    ~ClueListDataSource() override;

    const QList<std::shared_ptr<PuzzleClue>> &clueList() const { return m_clueList; }
    /**
     * Stores the clues and rebuilds their display texts. The documents of HTML rows made for the previous
     * list are dropped, so no row keeps showing a clue of the old list. The caller reloads the table.
     */
    void setClueList(QList<std::shared_ptr<PuzzleClue>> clues);
    /** One display text per clue of clueList(), in the same order. */
    const QList<PuzzleClue::DisplayText> &clueListStrings() const { return m_clueListStrings; }
    const QFont &clueFont() const { return m_clueFont; }

    /** From now on rows are measured at the width of \a table's first column; before, every row is 20 points high. */
    void prepareRowSizingTextView(platform::TableView &table);
    bool hasRowSizingTextView() const { return m_rowSizingTable != nullptr; }

    /** The clue of a row; null for a negative row or one at or beyond the count. */
    std::shared_ptr<PuzzleClue> clueAt(int row) const;
    /** Whether the row shows its clue's HTML. */
    bool isHTMLRow(int row) const;
    /** The laid-out document of an HTML row once it has been drawn; null before that or for other rows. */
    const QTextDocument *htmlRowDocument(int row) const;

    // Data source
    int numberOfRows(platform::TableView &table) override;
    /** The row's plain display text ("1. Clue"); none outside the list. */
    QVariant objectValue(platform::TableView &table, platform::TableColumn *column, int row) override;

    // Delegate
    std::optional<double> heightOfRow(platform::TableView &table, int row) override;
    std::shared_ptr<platform::CellRenderer> rendererForCell(platform::TableView &table, platform::TableColumn *column, int row) override;

private:
    class RowRenderer;
    friend class RowRenderer;

    QTextDocument *documentForHTMLRow(int row, bool selected);
    void drawRow(QPainter &painter, const QRectF &rect, const platform::CellRenderState &state);

    QList<PuzzleClue::DisplayText> m_clueListStrings;
    QFont m_clueFont;
    QList<std::shared_ptr<PuzzleClue>> m_clueList;
    QHash<int, std::shared_ptr<QTextDocument>> m_cachedHTMLRows;
    QPointer<platform::TableView> m_rowSizingTable;
    QTextDocument m_rowSizingDocument;
    std::shared_ptr<platform::CellRenderer> m_renderer;
};
