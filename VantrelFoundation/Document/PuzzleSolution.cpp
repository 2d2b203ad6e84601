/*
 * Writes solution snapshots as JSON, working down from the whole solve to its two grid states and
 * their entries. The ordered JSON type keeps the keys in the order of the assignments, so moving a
 * line changes the output.
 */
#include "PuzzleSolution.h"

#include <VantrelFoundation/Model/JsonCoding.h>

#include <KTFoundation/Bookmarks/KTBookmark.h>

using ModelJson::fromQString;
using Json = nlohmann::ordered_json;

Json PuzzleSolutionEntry::toJSON() const
{
    Json json = Json::object();
    json["entryPosition"] = m_entryPosition;
    json["entryValue"] = fromQString(m_entryValue);
    return json;
}

Json PuzzleSolutionState::toJSON() const
{
    Json json = Json::object();
    json["selectedSquare"] = selectedSquare;
    json["selectedDirection"] = selectedDirection;
    // Starts as an array, because a default JSON value would be written as null when there are no
    // answers.
    Json answers = Json::array();
    for (const PuzzleSolutionEntry &entry : userAnswers)
        answers.push_back(entry.toJSON());
    json["userAnswers"] = std::move(answers);
    return json;
}

// The current state falls back to the member m_originalState, since the parameter has already been
// moved from. This needs m_originalState to stay declared before m_currentState.
PuzzleSolution::PuzzleSolution(QString puzzleHash, QString puzzleSourceIdentifier, std::shared_ptr<const KTBookmark> originalPuzzleBookmark,
    PuzzleSolutionState originalState, std::optional<PuzzleSolutionState> currentState, QList<SolvingStep> userMoves)
    : m_puzzleHash(std::move(puzzleHash))
    , m_puzzleSourceIdentifier(std::move(puzzleSourceIdentifier))
    , m_originalPuzzleBookmark(std::move(originalPuzzleBookmark))
    , m_originalState(std::move(originalState))
    , m_currentState(currentState ? std::move(*currentState) : m_originalState)
    , m_userMoves(std::move(userMoves))
{
}

Json PuzzleSolution::toJSON() const
{
    Json json = Json::object();
    json["puzzleHash"] = fromQString(m_puzzleHash);
    json["puzzleSourceIdentifier"] = fromQString(m_puzzleSourceIdentifier);
    json["originalPuzzleBookmark"] = m_originalPuzzleBookmark ? m_originalPuzzleBookmark->toJson() : Json("");
    json["originalState"] = m_originalState.toJSON();
    json["currentState"] = m_currentState.toJSON();
    Json moves = Json::array();
    for (const SolvingStep &step : m_userMoves)
        moves.push_back(step);
    json["userMoves"] = std::move(moves);
    // Held as a double, so it is written as a number and not as true or false.
    json["_completed"] = m_completed;
    return json;
}
