#pragma once

#include <Gridscape/gridscape_export.h>

#include <VantrelFoundation/Model/GridPosition.h>

#include <Platform/UI/Accessibility/AccessibilityElement.h>

#include <QPointer>

#include <memory>

class AbstractPuzzleView;
class PuzzleCellUIElement;
class PuzzleWord;

/**
 * One word of the grid for assistive technologies: a group whose label reads the clue, the length, the
 * letters and the square the cursor would go to, with one element per square as children (built on the
 * first request and kept).
 */
class GRIDSCAPE_EXPORT PuzzleWordUIElement : public platform::AccessibilityElement
{
public:
    PuzzleWordUIElement();

    AbstractPuzzleView *puzzleView() const { return m_puzzleView; }
    void setPuzzleView(AbstractPuzzleView *view) { m_puzzleView = view; }
    const std::shared_ptr<const PuzzleWord> &puzzleWord() const { return m_puzzleWord; }
    void setPuzzleWord(std::shared_ptr<const PuzzleWord> word) { m_puzzleWord = std::move(word); }

    QString label() const override;
    QList<std::shared_ptr<platform::AccessibilityElement>> children() const override;
    QList<std::shared_ptr<platform::AccessibilityElement>> selectedChildren() const override;
    bool isFocused() const override;
    QList<std::shared_ptr<platform::AccessibilityCustomAction>> customActions() const override;

    /** The cell elements, built on first request. */
    QList<std::shared_ptr<PuzzleCellUIElement>> cellElements() const;
    /** The square's 1-based place in the word; 0 without a word. */
    qint64 squareNumberInWordForPuzzleSquare(GridPosition square) const;

private:
    QPointer<AbstractPuzzleView> m_puzzleView;
    std::shared_ptr<const PuzzleWord> m_puzzleWord;
    mutable std::optional<QList<std::shared_ptr<PuzzleCellUIElement>>> m_cellCache;
};
