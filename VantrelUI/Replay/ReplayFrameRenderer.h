#pragma once

#include <VantrelUI/Replay/SolvingReplayEngine.h>
#include <VantrelUI/vantrelui_export.h>

#include <VantrelFoundation/Model/PuzzleCellState.h>

#include <QImage>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class PuzzleView;

/**
 * Draws the frames of a replay's animated GIF with a grid that is never shown (ReplayAnimationBuilder's
 * DrawFrame): an image of two pixels per point of the view, in sRGB. A frame after the first starts as a copy
 * of the one before, and only the squares whose entry, marks, trail strength or selection changed are drawn
 * again (with the unchanged ones among them when they lie close together); the pixels are the same as those of
 * a whole drawing. A frame in which nearly all squares changed, and a
 * grid with an overlay picture, are drawn whole. Main thread only.
 */
class VANTRELUI_EXPORT ReplayFrameRenderer
{
public:
    enum class Redrawing {
        changedSquares,
        /** Every frame drawn whole (to compare against). */
        everything,
    };

    /** \a view is set up and holds the puzzle the frames show. */
    explicit ReplayFrameRenderer(std::shared_ptr<PuzzleView> view, Redrawing redrawing = Redrawing::changedSquares);

    /**
     * Selects \a selectedSquare when one is given (else keeps the selection), shows \a strengths as the trail
     * and returns the picture, or nothing when it could not be made.
     */
    std::optional<QImage> draw(const SolvingReplayEngine::Strengths &strengths, std::optional<GridPosition> selectedSquare);
    /** How many squares changed in the last frame and were drawn again; every square when it was drawn whole. */
    qsizetype squaresDrawnLast() const { return m_squaresDrawnLast; }

private:
    /** What a square's picture depends on that a replay changes. */
    struct SquareState
    {
        QString answer;
        PuzzleCellState status;
        /** The trail strength; −1 without a trail (squares then show their full colour). */
        double strength = 0;
        bool selected = false;
        bool operator==(const SquareState &) const = default;
    };

    std::vector<SquareState> squareStates() const;
    std::optional<QImage> drawWhole() const;
    std::optional<QImage> drawChanged(const std::vector<SquareState> &states);

    std::shared_ptr<PuzzleView> m_view;
    Redrawing m_redrawing = Redrawing::changedSquares;
    QImage m_previous;
    std::vector<SquareState> m_previousStates;
    qsizetype m_squaresDrawnLast = 0;
};
