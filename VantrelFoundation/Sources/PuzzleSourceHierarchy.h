#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <memory>

class PuzzleSource;

/**
 * A flat, ordered source list seen in two levels: the top-level entries in list order and, under each group,
 * its member sources in the group's order. Also the flat list after a top-level entry (a group with its
 * members) moves to a new top-level position.
 *
 * A value over the caller's own source objects: `Source` is PuzzleSource or a subclass, held by
 * std::shared_ptr, and every list handed back holds the same objects that were passed in (compared by
 * identity). Groups claim members in list order: a source named by two groups belongs to the earlier one; a
 * group none of whose members exists is neither a group here nor top-level.
 */
template<typename Source = PuzzleSource>
class PuzzleSourceHierarchy
{
public:
    using SourcePointer = std::shared_ptr<Source>;

    explicit PuzzleSourceHierarchy(const QList<SourcePointer> &sources)
    {
        QSet<QString> claimed;
        for (const SourcePointer &group : sources) {
            if (!group || !group->isGroupSource())
                continue;
            QList<SourcePointer> members;
            for (const QString &identifier : *group->childSourceIdentifiers()) {
                const auto found = std::find_if(sources.cbegin(), sources.cend(), [&](const SourcePointer &source) {
                    return source && source->uniqueIdentifier() == identifier && !source->isGroupSource() && !claimed.contains(identifier);
                });
                if (found == sources.cend())
                    continue;
                members.append(*found);
                claimed.insert(identifier);
            }
            if (!members.isEmpty())
                m_childrenByGroupIdentifier.insert(group->uniqueIdentifier(), members);
        }
        for (const SourcePointer &source : sources) {
            if (!source)
                continue;
            if (source->isGroupSource() ? m_childrenByGroupIdentifier.contains(source->uniqueIdentifier()) : !claimed.contains(source->uniqueIdentifier()))
                m_topLevelSources.append(source);
        }
    }

    const QList<SourcePointer> &topLevelSources() const { return m_topLevelSources; }
    const QHash<QString, QList<SourcePointer>> &childrenByGroupIdentifier() const { return m_childrenByGroupIdentifier; }

    /** The members of a group, empty for anything else. */
    QList<SourcePointer> children(const Source &source) const { return m_childrenByGroupIdentifier.value(source.uniqueIdentifier()); }
    /** Whether the hierarchy found members for the source. */
    bool isGroup(const Source &source) const { return m_childrenByGroupIdentifier.contains(source.uniqueIdentifier()); }

    /**
     * The flat list after moving the top-level `moved` (with its members) to `targetIndex` among the top-level
     * entries, clamped to the list; what the hierarchy could not place follows at the end in its old order.
     * `sources` unchanged when `moved` is not top-level.
     */
    QList<SourcePointer> sources(const SourcePointer &moved, qsizetype targetIndex, const QList<SourcePointer> &sources) const
    {
        return sourcesMoving(m_topLevelSources, moved, targetIndex, sources);
    }
    /** As sources(moved, targetIndex, sources), over a top-level order of the caller's (a view may show more rows there). */
    QList<SourcePointer> sourcesMoving(QList<SourcePointer> order, const SourcePointer &moved, qsizetype targetIndex, const QList<SourcePointer> &sources) const
    {
        const qsizetype oldIndex = order.indexOf(moved);
        if (!moved || oldIndex < 0)
            return sources;
        order.removeAt(oldIndex);
        if (oldIndex < targetIndex)
            --targetIndex;
        order.insert(std::clamp<qsizetype>(targetIndex, 0, order.size()), moved);

        QList<SourcePointer> result;
        for (const SourcePointer &source : std::as_const(order)) {
            result.append(source);
            result.append(children(*source));
        }
        for (const SourcePointer &source : sources) {
            if (!result.contains(source))
                result.append(source);
        }
        return result;
    }

private:
    QList<SourcePointer> m_topLevelSources;
    QHash<QString, QList<SourcePointer>> m_childrenByGroupIdentifier;
};
