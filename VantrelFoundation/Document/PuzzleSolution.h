#pragma once

#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/Model/PuzzleFocusDirection.h>
#include <VantrelFoundation/Model/SolvingStep.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class KTBookmark;

/**
 * Solution snapshots: one solve of one puzzle (which puzzle, where its file lies, the grid state it started
 * from and reached, the moves) as values that can be written as JSON. Nothing reads them back.
 */

/** The folder that would hold solution snapshots; no operation is defined on it. */
struct VANTRELFOUNDATION_EXPORT SolutionArchive
{
    explicit SolutionArchive(QUrl archiveFolder)
        : archiveFolder(std::move(archiveFolder))
    {
    }
    QUrl archiveFolder;
};

/** The solver's entry in one square. */
class VANTRELFOUNDATION_EXPORT PuzzleSolutionEntry
{
public:
    PuzzleSolutionEntry(GridPosition entryPosition, QString entryValue)
        : m_entryPosition(entryPosition)
        , m_entryValue(std::move(entryValue))
    {
    }
    GridPosition entryPosition() const { return m_entryPosition; }
    const QString &entryValue() const { return m_entryValue; }

    /** {"entryPosition": {"column", "row"}, "entryValue"}. */
    nlohmann::ordered_json toJSON() const;
    bool operator==(const PuzzleSolutionEntry &) const = default;

private:
    GridPosition m_entryPosition;
    QString m_entryValue;
};

/** The selection and the entries of the grid at one moment of a solve. */
struct VANTRELFOUNDATION_EXPORT PuzzleSolutionState
{
    GridPosition selectedSquare;
    PuzzleFocusDirection selectedDirection = PuzzleFocusDirection::across;
    QList<PuzzleSolutionEntry> userAnswers;

    /** {"selectedSquare", "selectedDirection" (its raw text), "userAnswers"}: the three fields keyed by name. */
    nlohmann::ordered_json toJSON() const;
    bool operator==(const PuzzleSolutionState &) const = default;
};

/** One solve of one puzzle. */
class VANTRELFOUNDATION_EXPORT PuzzleSolution
{
public:
    /** Without a current state the solve is still where it started: the current state is a copy of the original. */
    PuzzleSolution(QString puzzleHash, QString puzzleSourceIdentifier, std::shared_ptr<const KTBookmark> originalPuzzleBookmark,
        PuzzleSolutionState originalState, std::optional<PuzzleSolutionState> currentState, QList<SolvingStep> userMoves);

    const QString &puzzleHash() const { return m_puzzleHash; }
    const QString &puzzleSourceIdentifier() const { return m_puzzleSourceIdentifier; }
    const std::shared_ptr<const KTBookmark> &originalPuzzleBookmark() const { return m_originalPuzzleBookmark; }
    const PuzzleSolutionState &originalState() const { return m_originalState; }
    const PuzzleSolutionState &currentState() const { return m_currentState; }
    const QList<SolvingStep> &userMoves() const { return m_userMoves; }
    void setUserMoves(QList<SolvingStep> moves) { m_userMoves = std::move(moves); }

    bool completed() const { return m_completed == 1.0; }
    void setCompleted(bool completed) { m_completed = completed ? 1.0 : 0.0; }

    /**
     * {"puzzleHash", "puzzleSourceIdentifier", "originalPuzzleBookmark" (the bookmark data as Base64, empty
     * without a bookmark), "originalState", "currentState", "userMoves" (step objects), "_completed" (0 or 1)}.
     */
    nlohmann::ordered_json toJSON() const;

private:
    QString m_puzzleHash;
    QString m_puzzleSourceIdentifier;
    std::shared_ptr<const KTBookmark> m_originalPuzzleBookmark;
    PuzzleSolutionState m_originalState;
    PuzzleSolutionState m_currentState;
    QList<SolvingStep> m_userMoves;
    double m_completed = 0.0;
};
