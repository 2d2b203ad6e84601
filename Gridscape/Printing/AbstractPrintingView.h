#pragma once

#include <Gridscape/gridscape_export.h>

#include <Gridscape/Printing/PrintedGridView.h>
#include <Gridscape/Printing/PrintingMarginsView.h>
#include <Gridscape/Printing/PuzzlePrintConfig.h>

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

class CrosswordPuzzle;
class QPainter;

namespace platform
{
class TextContainerView;
class TextLayoutManager;
class TextStorage;
} // namespace platform

/**
 * All printed pages of one puzzle in one view, stacked top to bottom, each as large as the configuration's
 * printable rectangle: a header and a footer on every page, the grid, and the Across and Down clues flowing
 * through columns, pages added until every clue is placed (or, with fitSinglePage, grid and text shrunk
 * until they fit on one). Lay it out with layoutView() after creating it or assigning a configuration.
 *
 * Any page can be drawn into any QPainter without a window (drawPage()), so printers, PDF writers, print
 * previews and thumbnails all draw the same pages. Subclasses supply the grid (createGridView()).
 * Main thread only.
 */
class GRIDSCAPE_EXPORT AbstractPrintingView : public QWidget
{
    Q_OBJECT
public:
    /** The clue size the configurations start from. */
    static constexpr qreal kClueTextFontStartingSize = 12;
    /** Pages a layout never goes beyond, whatever the text. */
    static constexpr int MaximumPageCount = 500;

    AbstractPrintingView(std::shared_ptr<CrosswordPuzzle> puzzle, const PuzzlePrintConfig &printConfig, QWidget *parent = nullptr);
    ~AbstractPrintingView() override;

    /** Helvetica at the size, or the face the font configuration substitutes for it. */
    static QFont defaultPrintingFont(qreal pointSize);

    const std::shared_ptr<CrosswordPuzzle> &puzzle() const { return m_puzzle; }
    const PuzzlePrintConfig &printConfig() const { return m_printConfig; }
    /** Takes effect at the next layout. */
    void setPrintConfig(const PuzzlePrintConfig &config) { m_printConfig = config; }
    /** Prints the grid without clue numbers and letters. */
    bool printAsDiagramless() const { return m_printAsDiagramless; }
    void setPrintAsDiagramless(bool diagramless) { m_printAsDiagramless = diagramless; }
    qreal headerFontSize() const { return m_headerFontSize; }
    qreal footerFontSize() const { return m_footerFontSize; }
    const QString &acrossCluesHeadingString() const { return m_acrossCluesHeadingString; }
    const QString &downCluesHeadingString() const { return m_downCluesHeadingString; }

    /** Lays out every page anew; afterwards the view is the printable width by pageCount() printable heights. */
    void layoutView();
    int pageCount() const { return m_pageCount; }

    /** The band of page `page` (1-based) in the view. */
    QRectF pageRect(int page) const;
    /** Draws page `page` (1-based) with its top-left corner at the painter's origin, in points. */
    void drawPage(QPainter &painter, int page) const;

    PrintingMarginsView *marginView() const { return m_marginView; }
    PrintedGridView *gridView() const { return m_gridView; }
    const std::shared_ptr<platform::TextStorage> &clueStorage() const { return m_clueStorage; }
    const std::shared_ptr<platform::TextLayoutManager> &clueLayout() const { return m_clueLayout; }
    /** The text view of every clue column placed, in page and column order. */
    QList<platform::TextContainerView *> clueLayoutTextViews() const;
    /** The exact frame of each clue column's text view, in the same order. */
    const QList<QRectF> &clueColumnFrames() const { return m_clueColumnFrames; }
    /** The content rectangle (between header and footer) of each page laid out, in page order. */
    const QList<QRectF> &contentRects() const { return m_contentRects; }

protected:
    /** Makes the grid that the layout places; it is added to the margins view. */
    virtual PrintedGridView *createGridView(const QRectF &frame) = 0;

private:
    struct TextBlock
    {
        std::shared_ptr<platform::TextLayoutManager> layout;
        int container = 0;
        QRectF frame;
        QPointer<platform::TextContainerView> view;
    };

    QFont clueFont() const;
    /** Places the header and footer of the newest page in `page`; returns what is left (the content rectangle). */
    QRectF placeHeaderAndFooter(const QRectF &page);
    TextBlock &addTextBlock(std::shared_ptr<platform::TextStorage> storage, const QRectF &frame);
    QRectF placeGrid(const QRectF &content, qreal cellSize);
    void removeClueColumns(int fromIndex);
    /** Flows the clue text into the page's columns; returns the text bottom. */
    qreal flowClues(const QList<QRectF> &columns, const QRectF &gridFrame, const QRectF &content);
    void layoutFirstPage(const QRectF &page);
    void layoutContinuationPage(const QRectF &page);
    bool cluesFit() const;

    std::shared_ptr<CrosswordPuzzle> m_puzzle;
    PuzzlePrintConfig m_printConfig;
    QString m_downCluesHeadingString;
    QString m_acrossCluesHeadingString;
    qreal m_headerFontSize = 11;
    qreal m_footerFontSize = 9;
    bool m_printAsDiagramless = false;
    int m_pageCount = 0;

    QPointer<PrintingMarginsView> m_marginView;
    QPointer<PrintedGridView> m_gridView;
    std::shared_ptr<platform::TextStorage> m_clueStorage;
    std::shared_ptr<platform::TextLayoutManager> m_clueLayout;
    QList<QPointer<platform::TextContainerView>> m_clueLayoutTextViews;
    QList<QRectF> m_clueColumnFrames;
    QList<TextBlock> m_textBlocks;
    QList<QRectF> m_contentRects;
};
