/*
 * Keeps puzzle infos in a list with a chosen order, beside a hash from file name to list position
 * that spares searching. Both must agree after each change: the hash holds the index of that
 * name's entry. Changes in the middle therefore shift the later positions, and sorting rebuilds
 * them all.
 */
#include "PuzzleIndex.h"

#include <algorithm>

// A known name keeps its place and only its info is replaced; a new one goes to the end.
void PuzzleIndex::insert(const QString &fileName, const PuzzleInfo &info)
{
    if (const auto it = m_positions.constFind(fileName); it != m_positions.cend()) {
        m_entries[*it].second = info;
        return;
    }
    m_positions.insert(fileName, m_entries.size());
    m_entries.append(Entry {fileName, info});
}

void PuzzleIndex::insertAt(qsizetype position, const QString &fileName, const PuzzleInfo &info)
{
    Q_ASSERT(!m_positions.contains(fileName) && position >= 0 && position <= m_entries.size());
    m_entries.insert(position, Entry {fileName, info});
    // Must precede adding the new name, whose own position would otherwise be raised too.
    for (auto &index : m_positions) {
        if (index >= position)
            ++index;
    }
    m_positions.insert(fileName, position);
}

bool PuzzleIndex::remove(const QString &fileName)
{
    const auto it = m_positions.constFind(fileName);
    if (it == m_positions.cend())
        return false;
    const qsizetype position = *it;
    m_entries.removeAt(position);
    m_positions.erase(it);
    for (auto &index : m_positions) {
        if (index > position)
            --index;
    }
    return true;
}

// Null for an unknown name; the pointer holds only until the index changes.
const PuzzleInfo *PuzzleIndex::find(const QString &fileName) const
{
    const auto it = m_positions.constFind(fileName);
    return it == m_positions.cend() ? nullptr : &m_entries[*it].second;
}

QStringList PuzzleIndex::fileNames() const
{
    QStringList names;
    names.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        names.append(entry.first);
    return names;
}

void PuzzleIndex::sort(const std::function<bool(const Entry &, const Entry &)> &lessThan)
{
    std::stable_sort(m_entries.begin(), m_entries.end(), lessThan);
    m_positions.clear();
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_positions.insert(m_entries[i].first, i);
}
