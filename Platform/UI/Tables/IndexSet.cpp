/*
 * Keeps the indexes in a std::set, so they iterate in ascending order without duplicates and the
 * two ends give the smallest and largest.
 */
#include "IndexSet.h"

namespace platform
{

IndexSet::IndexSet(std::initializer_list<int> indexes)
{
    for (const int index : indexes)
        insert(index);
}

IndexSet IndexSet::range(int location, int length)
{
    IndexSet set;
    // Goes through insert(), so range(-2, 4) yields {0, 1}.
    for (int i = 0; i < length; ++i)
        set.insert(location + i);
    return set;
}

int IndexSet::first() const
{
    return m_indexes.empty() ? -1 : *m_indexes.begin();
}

int IndexSet::last() const
{
    return m_indexes.empty() ? -1 : *m_indexes.rbegin();
}

void IndexSet::insert(int index)
{
    if (index >= 0)
        m_indexes.insert(index);
}

void IndexSet::remove(int index)
{
    m_indexes.erase(index);
}

} // namespace platform
