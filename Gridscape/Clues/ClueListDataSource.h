#pragma once

#include <Gridscape/gridscape_export.h>

#include <VantrelFoundation/Model/PuzzleClue.h>

#include <Platform/UI/Tables/CellRenderer.h>
#include <Platform/UI/Tables/TableView.h>

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTextDocument>
#include <QUrl>

#include <memory>

class KTImageFetcher;
class KTWebContentLabelImageClassifier;

/**
 * Feeds one clue table (Across or Down): the rows, their heights and the renderer that paints them. It is
 * both the table's data source and its delegate. Plain clues show their display text; clues with HTML are
 * laid out once per row in a document of their own (kept while the list stays the same), highlighted when
 * the row was selected when the document was made. Row heights come from one reused document at the width
 * of the table's first column.
 *
 * Pictures in clue HTML are fetched through an image fetcher (http, https and data URLs only, at most
 * MaximumImageBytes each, once per URL); a row shows a picture's alternative text until it arrives, and
 * never reads a file. Dark line art is shown inverted on selected rows and in the dark appearance, where it
 * would otherwise vanish into the background. Main thread only.
 */
class GRIDSCAPE_EXPORT ClueListDataSource : public platform::TableViewDataSource, public platform::TableViewDelegate
{
public:
    /** The largest picture a clue may carry. */
    static constexpr qint64 MaximumImageBytes = 2 * 1024 * 1024;

    /** Fetches pictures over the network and classifies them with the process's classifier. */
    ClueListDataSource();
    /** Fetches pictures with \a fetcher and asks \a classifier (not owned; none: the process's) about line art. */
    ClueListDataSource(std::shared_ptr<KTImageFetcher> fetcher, KTWebContentLabelImageClassifier *classifier);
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
    class RowDocument;

    /** A picture named in clue HTML: being fetched, arrived (with whether it is dark line art) or unusable. */
    struct Picture
    {
        enum class State { fetching, arrived, unusable };
        State state = State::fetching;
        QImage image;
        QImage inverted;
        bool darkLineArt = false;
    };

    RowDocument *documentForHTMLRow(int row, bool selected);
    void drawRow(QPainter &painter, const QRectF &rect, const platform::CellRenderState &state);
    /** The row's HTML with every picture that has not arrived replaced by its alternative text; fetches those. */
    QString htmlWithArrivedPictures(const QString &html, QList<QUrl> &pictures, QList<QUrl> &awaited);
    void requestPicture(const QUrl &url);
    void pictureDidArrive(const QUrl &url, const QByteArray &data);
    void pictureChanged(const QUrl &url);
    void updateTableForPictures();
    bool invertsLineArt(bool selected) const;

    QList<PuzzleClue::DisplayText> m_clueListStrings;
    QFont m_clueFont;
    QList<std::shared_ptr<PuzzleClue>> m_clueList;
    QHash<int, std::shared_ptr<RowDocument>> m_cachedHTMLRows;
    QPointer<platform::TableView> m_rowSizingTable;
    QPointer<platform::TableView> m_table;
    std::unique_ptr<RowDocument> m_rowSizingDocument;
    std::shared_ptr<platform::CellRenderer> m_renderer;
    std::shared_ptr<KTImageFetcher> m_fetcher;
    KTWebContentLabelImageClassifier *m_classifier = nullptr;
    QHash<QUrl, Picture> m_pictures;
    bool m_tableUpdateScheduled = false;
    // Fetch completions and classifications may outlive the data source: they hold this weakly.
    std::shared_ptr<ClueListDataSource *> m_self;
};
