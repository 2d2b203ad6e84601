#pragma once

#include <Gridscape/gridscape_export.h>

#include <Gridscape/Printing/AbstractPrintingView.h>
#include <Gridscape/Printing/PrintedGridRenderer.h>

#include <memory>

class QPagedPaintDevice;

/**
 * The printing view callers create: it draws the grid through a PrintedGridRenderer and answers the
 * pagination questions of printing and print previews.
 */
class GRIDSCAPE_EXPORT MacPrintingView : public AbstractPrintingView
{
    Q_OBJECT
public:
    /** Without a renderer the grid is drawn by GridViewPrintedGridRenderer, as the grid view draws it. */
    MacPrintingView(std::shared_ptr<CrosswordPuzzle> puzzle, const PuzzlePrintConfig &printConfig,
        std::shared_ptr<const PrintedGridRenderer> gridRenderer = nullptr, QWidget *parent = nullptr);
    ~MacPrintingView() override;

    /** Lays out all pages and answers how many there are (pages 1 to the answer). */
    int knowsPageRange();
    /** Page `page` (1-based): asking for page 1 lays the view out anew; with one page the whole view. */
    QRectF rectForPage(int page);

    /**
     * Prints every page into a paged device (a QPrinter or a QPdfWriter) with the device's page set to the
     * paper size, its margins to the printable rectangle and its resolution to 72 dots per inch. False when
     * the device cannot be painted on.
     */
    bool print(QPagedPaintDevice &device);
    /** Writes every page to a PDF file; false when the file cannot be written. */
    bool writePDF(const QString &path);

protected:
    PrintedGridView *createGridView(const QRectF &frame) override;

private:
    std::shared_ptr<const PrintedGridRenderer> m_gridRenderer;
};
