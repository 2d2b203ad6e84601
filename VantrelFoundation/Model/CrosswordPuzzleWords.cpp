// The clue lists of the puzzle, the clue-number cache and the look-ups and stepping built on them.

#include "CrosswordPuzzle.h"

#include "PuzzleClue.h"
#include "PuzzleWord.h"

#include <algorithm>

void CrosswordPuzzle::setAcrossClues(ClueList clues)
{
    m_acrossClues = std::move(clues);
    forgetContent();
    updateCachedClueInformation();
}

void CrosswordPuzzle::setDownClues(ClueList clues)
{
    m_downClues = std::move(clues);
    forgetContent();
    updateCachedClueInformation();
}

void CrosswordPuzzle::setClues(ClueList acrossClues, ClueList downClues)
{
    m_acrossClues = std::move(acrossClues);
    m_downClues = std::move(downClues);
    forgetContent();
    updateCachedClueInformation();
}

CrosswordPuzzle::ClueList CrosswordPuzzle::allClues() const
{
    ClueList clues;
    clues.reserve(m_acrossClues.size() + m_downClues.size());
    clues.append(m_acrossClues);
    clues.append(m_downClues);
    return clues;
}

const CrosswordPuzzle::ClueList &CrosswordPuzzle::clues(PuzzleFocusDirection direction) const
{
    return direction == PuzzleFocusDirection::across ? m_acrossClues : m_downClues;
}

void CrosswordPuzzle::updateCachedClueInformation()
{
    qint64 highest = 0;
    std::vector<std::pair<qint64, GridPosition>> starts;
    starts.reserve(size_t(m_acrossClues.size() + m_downClues.size()));
    // Where the down clues start in the list, and whether each list's numbers ascend, as they do in nearly every
    // puzzle: then one merge sorts them.
    size_t downStart = 0;
    bool ascending = true;
    for (const ClueList *list : {&m_acrossClues, &m_downClues}) {
        downStart = starts.size();
        for (const auto &clue : *list) {
            if (!clue)
                continue;
            highest = std::max(highest, clue->number() + 1);
            if (!clue->gridWord())
                continue;
            if (starts.size() > downStart && starts.back().first > clue->number() + 1)
                ascending = false;
            starts.emplace_back(clue->number() + 1, clue->gridWord()->startingSquare());
        }
    }
    std::vector<std::pair<qint64, GridPosition>> locations;
    locations.reserve(starts.size());
    // A later clue with the same number replaces the earlier one: a number with both an across and a down clue
    // maps to the down clue's square (both start there in consistent data).
    const auto keep = [&locations](const std::pair<qint64, GridPosition> &entry) {
        if (!locations.empty() && locations.back().first == entry.first)
            locations.back() = entry;
        else
            locations.push_back(entry);
    };
    // Both orders are stable, so clues with one number stay in list order, across before down.
    if (ascending) {
        auto across = starts.cbegin();
        const auto acrossEnd = starts.cbegin() + qsizetype(downStart);
        auto down = acrossEnd;
        while (across != acrossEnd || down != starts.cend())
            keep(down == starts.cend() || (across != acrossEnd && across->first <= down->first) ? *across++ : *down++);
    } else {
        std::stable_sort(starts.begin(), starts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &entry : std::as_const(starts))
            keep(entry);
    }
    m_highestClueNumber = highest;
    m_clueLocationsByNumber = std::move(locations);
}

GridPosition CrosswordPuzzle::clueLocation(qint64 clueNumber) const
{
    const auto it = std::lower_bound(m_clueLocationsByNumber.cbegin(), m_clueLocationsByNumber.cend(), clueNumber,
        [](const std::pair<qint64, GridPosition> &entry, qint64 number) { return entry.first < number; });
    return it != m_clueLocationsByNumber.cend() && it->first == clueNumber ? it->second : GridPosition {0, 0};
}

qint64 CrosswordPuzzle::clueNumber(GridPosition position) const
{
    for (const ClueList *list : {&m_acrossClues, &m_downClues}) {
        for (const auto &clue : *list) {
            if (clue && clue->gridWord() && clue->gridWord()->startingSquare() == position)
                return clue->number() + 1;
        }
    }
    return 0;
}

std::shared_ptr<PuzzleClue> CrosswordPuzzle::clueForWord(GridPosition position, PuzzleFocusDirection direction) const
{
    for (const ClueList *list : {&m_acrossClues, &m_downClues}) {
        for (const auto &clue : *list) {
            if (clue && clue->gridWord() && clue->gridWord()->direction() == direction && clue->gridWord()->contains(position))
                return clue;
        }
    }
    return nullptr;
}

std::shared_ptr<PuzzleClue> CrosswordPuzzle::firstClue() const
{
    const std::shared_ptr<PuzzleClue> across = m_acrossClues.isEmpty() ? nullptr : m_acrossClues.constFirst();
    const std::shared_ptr<PuzzleClue> down = m_downClues.isEmpty() ? nullptr : m_downClues.constFirst();
    const qint64 acrossNumber = across ? across->number() : 0;
    const qint64 downNumber = down ? down->number() : 0;
    return downNumber < acrossNumber ? down : across;
}

std::shared_ptr<const PuzzleWord> CrosswordPuzzle::word(const PuzzleWord &from, qint64 offset) const
{
    const ClueList *list = from.isAcross() ? &m_acrossClues : &m_downClues;
    const ClueList *other = from.isAcross() ? &m_downClues : &m_acrossClues;
    if (list->isEmpty() && other->isEmpty())
        return nullptr;

    const auto wordOf = [](const std::shared_ptr<PuzzleClue> &clue) { return clue ? clue->gridWord() : nullptr; };
    if (offset == 0) {
        // The word itself, as the caller's own clue holds it.
        const qint64 index = from.clueArrayIndex();
        if (index >= 0 && index < list->size() && wordOf(list->at(index)).get() == &from)
            return wordOf(list->at(index));
        return word(from.startingSquare(), from.direction());
    }

    // Going once round both lists comes back to the same list at the same index, so whole rounds are dropped
    // first: a huge offset or a damaged clue index then needs at most two swaps.
    const qint64 total = list->size() + other->size();
    qint64 i = from.clueArrayIndex() + offset % total;
    if (i >= total)
        i %= total;
    else if (i < -total)
        i = -((-i - 1) % total) - 1;
    while (i >= list->size()) {
        i -= list->size();
        std::swap(list, other);
    }
    while (i < 0) {
        std::swap(list, other);
        i += list->size();
    }
    const std::shared_ptr<PuzzleClue> &clue = list->at(i);
    if (!clue || !clue->gridWord())
        return nullptr;
    const GridPosition location = clueLocation(clue->number() + 1);
    const std::shared_ptr<PuzzleClue> reached = clueForWord(location, clue->gridWord()->direction());
    // Clue data that breaks the builders' invariants may have no clue at the location: the reached clue's
    // own word is then the consistent answer.
    return reached ? reached->gridWord() : clue->gridWord();
}

std::shared_ptr<const PuzzleWord> CrosswordPuzzle::nextWord(const PuzzleWord &from) const
{
    return word(from, 1);
}

std::shared_ptr<const PuzzleWord> CrosswordPuzzle::previousWord(const PuzzleWord &from) const
{
    return word(from, -1);
}

std::shared_ptr<const PuzzleWord> CrosswordPuzzle::word(GridPosition position, PuzzleFocusDirection direction) const
{
    const auto clue = clueForWord(position, direction);
    return clue ? clue->gridWord() : nullptr;
}
