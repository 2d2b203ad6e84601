#pragma once

#include <PlatformUI/platformui_export.h>

#include <initializer_list>
#include <set>

namespace platform
{

/** An ordered set of non-negative indexes (rows, columns), as tables select and drag them. */
class PLATFORMUI_EXPORT IndexSet
{
public:
    IndexSet() = default;
    IndexSet(std::initializer_list<int> indexes);
    /** The indexes of the range [location, location + length). */
    static IndexSet range(int location, int length);

    bool contains(int index) const { return m_indexes.contains(index); }
    int count() const { return int(m_indexes.size()); }
    bool isEmpty() const { return m_indexes.empty(); }
    /** The smallest index; -1 when empty. */
    int first() const;
    /** The largest index; -1 when empty. */
    int last() const;
    /** Negative indexes are ignored. */
    void insert(int index);
    void remove(int index);

    auto begin() const { return m_indexes.begin(); }
    auto end() const { return m_indexes.end(); }
    auto rbegin() const { return m_indexes.rbegin(); }
    auto rend() const { return m_indexes.rend(); }

    bool operator==(const IndexSet &) const = default;

private:
    std::set<int> m_indexes;
};

} // namespace platform
