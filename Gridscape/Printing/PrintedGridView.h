#pragma once

#include <Gridscape/gridscape_export.h>

#include <Gridscape/Printing/PrintedGridRenderer.h>

#include <QWidget>

#include <memory>

/**
 * The grid of a printed page: shows a puzzle in its frame through a PrintedGridRenderer. It keeps its
 * distance to the left and top of its container; the printed page sets what it shows.
 */
class GRIDSCAPE_EXPORT PrintedGridView : public QWidget
{
    Q_OBJECT
public:
    PrintedGridView(std::shared_ptr<const PrintedGridRenderer> renderer, QWidget *parent = nullptr);
    ~PrintedGridView() override;

    const std::shared_ptr<CrosswordPuzzle> &puzzle() const { return m_puzzle; }
    void setPuzzle(std::shared_ptr<CrosswordPuzzle> puzzle);
    const PrintedGridRenderer::Options &options() const { return m_options; }
    void setOptions(const PrintedGridRenderer::Options &options);

    /** The exact frame in the container (a widget's own geometry is whole points). */
    QRectF exactFrame() const { return m_exactFrame; }
    void setExactFrame(const QRectF &frame);

    /** Draws the grid with its frame's top-left corner at `origin` of the painter. */
    void drawGrid(QPainter &painter, QPointF origin) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const PrintedGridRenderer> m_renderer;
    std::shared_ptr<CrosswordPuzzle> m_puzzle;
    PrintedGridRenderer::Options m_options;
    QRectF m_exactFrame;
};
