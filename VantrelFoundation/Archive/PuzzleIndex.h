#pragma once

#include <VantrelFoundation/Archive/PuzzleInfo.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

/**
 * The puzzle index of a source folder: file names, each with its PuzzleInfo, in index order (an ordered
 * dictionary). A value; any thread may use its own copy.
 */
class VANTRELFOUNDATION_EXPORT PuzzleIndex
{
public:
    using Entry = std::pair<QString, PuzzleInfo>;

    /** Sets the info of `fileName`: an existing entry keeps its place, a new one goes last. */
    void insert(const QString &fileName, const PuzzleInfo &info);
    /** Puts a new entry at `position` (0 to size()); `fileName` must not be in the index yet. */
    void insertAt(qsizetype position, const QString &fileName, const PuzzleInfo &info);
    /** Removes the entry; false when there was none. */
    bool remove(const QString &fileName);
    bool contains(const QString &fileName) const { return m_positions.contains(fileName); }
    /** The info of `fileName`, or null. Valid until the index changes. */
    const PuzzleInfo *find(const QString &fileName) const;
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<Entry> &entries() const { return m_entries; }
    QStringList fileNames() const;
    /** Reorders every entry by `lessThan` (a stable sort). */
    void sort(const std::function<bool(const Entry &, const Entry &)> &lessThan);

    bool operator==(const PuzzleIndex &other) const { return m_entries == other.m_entries; }

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_positions;
};
