#pragma once

#include <Gridscape/gridscape_export.h>

#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/PuzzleCellState.h>

#include <Platform/UI/Accessibility/AccessibilityElement.h>

#include <QPointer>

class AbstractPuzzleView;

/**
 * One square of a word for assistive technologies: an editable text element whose value describes the
 * square's letter, shading, circle and check mark. The description is read from the puzzle each time it is
 * asked for, so it never lags behind a check, a reveal or a whole-word change. Screen readers read a text
 * field by its name and its text, so the description is both.
 */
class GRIDSCAPE_EXPORT PuzzleCellUIElement : public platform::AccessibilityElement
{
public:
    PuzzleCellUIElement();

    GridPosition cellLocation() const { return m_cellLocation; }
    void setCellLocation(GridPosition location) { m_cellLocation = location; }
    /** The grid view whose puzzle the element describes (held weakly). */
    AbstractPuzzleView *puzzleView() const { return m_puzzleView; }
    void setPuzzleView(AbstractPuzzleView *view) { m_puzzleView = view; }

    /** The fields as last read from the puzzle (refreshed by description()). */
    QString cellStringValue() const { return m_cellStringValue; }
    void setCellStringValue(const QString &value) { m_cellStringValue = value; }
    bool isCircled() const { return m_isCircled; }
    bool isShaded() const { return m_isShaded; }
    PuzzleCellState cellState() const { return m_cellState; }
    /** Reads the square's entry, circle, shading and check mark from the view's puzzle (nothing without one). */
    void refreshFromPuzzle();

    /** "blank", ", shaded", ", circled", ", marked incorrect"… (each localized), from the square's current state. */
    QString description();

    /** The description last announced to assistive technologies (the one at building at first). */
    QString announcedDescription() const { return m_announcedDescription; }
    void setAnnouncedDescription(const QString &description) { m_announcedDescription = description; }

    QString label() const override;
    QVariant value() const override;
    std::optional<QString> contentText() const override;
    bool isFocused() const override;
    bool isFocusable() const override { return true; }
    QList<std::shared_ptr<platform::AccessibilityCustomAction>> customActions() const override;

private:
    GridPosition m_cellLocation;
    QPointer<AbstractPuzzleView> m_puzzleView;
    QString m_cellStringValue;
    bool m_isCircled = false;
    bool m_isShaded = false;
    PuzzleCellState m_cellState;
    QString m_announcedDescription;
};
