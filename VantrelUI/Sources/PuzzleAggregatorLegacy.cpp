/*
 * Keeps an ordered list of shared source objects and converts it to and from property-list form.
 * Replacing the whole list stores the pointers, rewires the group links, offers the members to the
 * favicon hook and then posts the change notification. Single insertions and removals take a
 * shorter path that leaves group links alone and posts only when the caller asks, so a caller that
 * changes group membership this way must run the wiring step itself.
 */
#include <VantrelUI/Sources/PuzzleAggregatorLegacy.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QHash>

#include <stdexcept>

PuzzleAggregatorLegacy::PuzzleAggregatorLegacy(const QVariantList &propertyListConfiguration)
{
    // During construction the virtual favicon hook resolves to this class's empty version, so a
    // subclass's override does not see these first sources.
    setPuzzleSources(puzzleSourceArrayFromPropertyList(propertyListConfiguration));
}

PuzzleAggregatorLegacy::~PuzzleAggregatorLegacy() = default;

PuzzleAggregatorLegacy::SourceList PuzzleAggregatorLegacy::puzzleSourceArrayFromPropertyList(const QVariantList &propertyList)
{
    SourceList sources;
    sources.reserve(propertyList.size());
    for (const QVariant &element : propertyList)
        sources.append(PuzzleSourceUI::puzzleSourceWithPropertyListDictionary(element.toMap()));
    return sources;
}

QVariantList PuzzleAggregatorLegacy::propertyListConfiguration() const
{
    QVariantList configuration;
    configuration.reserve(m_puzzleSources.size());
    for (const auto &source : m_puzzleSources)
        configuration.append(source->propertyListDictionaryForPersisting());
    return configuration;
}

void PuzzleAggregatorLegacy::setPuzzleSources(const SourceList &sources)
{
    // puzzleSources() hands out the list itself, so it can come back here as the argument; that
    // case skips wiring and notification too.
    if (&sources == &m_puzzleSources)
        return;
    m_puzzleSources = sources;
    // QList shares its storage on assignment; detaching gives this list its own array of pointers,
    // while the source objects stay shared with the caller.
    m_puzzleSources.detach();
    // Wiring comes before the hook and the notification, so both find the group links up to date.
    wireGroupSourceRelationships();
    // A copy: the hook may change the list.
    const SourceList members = m_puzzleSources;
    for (const auto &source : members)
        downloadFaviconIfNeeded(source);
    postConfigurationChanged();
}

void PuzzleAggregatorLegacy::wireGroupSourceRelationships()
{
    QHash<QString, std::shared_ptr<PuzzleSourceUI>> byIdentifier;
    for (const auto &source : std::as_const(m_puzzleSources)) {
        // A source without an identifier cannot be named by a group. When two sources share one,
        // the later insert replaces the earlier.
        if (!source->uniqueIdentifier().isEmpty())
            byIdentifier.insert(source->uniqueIdentifier(), source);
    }
    // Clearing every link first drops those to groups that have gone or no longer name the source.
    for (const auto &source : std::as_const(m_puzzleSources))
        source->setParentGroupSource(nullptr);
    for (const auto &group : std::as_const(m_puzzleSources)) {
        if (!group->isGroupSource())
            continue;
        for (const QString &identifier : *group->childSourceIdentifiers()) {
            // An identifier with no source in the list gives a null pointer and is skipped.
            if (const auto member = byIdentifier.value(identifier))
                member->setParentGroupSource(group);
        }
    }
}

std::shared_ptr<PuzzleSourceUI> PuzzleAggregatorLegacy::puzzleSourceAtIndex(qsizetype index) const
{
    if (index < 0 || index >= m_puzzleSources.size())
        throw std::out_of_range("puzzle source index outside the list");
    return m_puzzleSources.at(index);
}

void PuzzleAggregatorLegacy::insertPuzzleSource(const std::shared_ptr<PuzzleSourceUI> &source, qsizetype index, bool notifying)
{
    // An index equal to the size is allowed and appends: with three sources, 0 to 3 are valid.
    if (index < 0 || index > m_puzzleSources.size())
        throw std::out_of_range("puzzle source index outside the list");
    m_puzzleSources.insert(index, source);
    downloadFaviconIfNeeded(source);
    if (notifying)
        postConfigurationChanged();
}

void PuzzleAggregatorLegacy::addPuzzleSource(const std::shared_ptr<PuzzleSourceUI> &source, bool notifying)
{
    insertPuzzleSource(source, m_puzzleSources.size(), notifying);
}

void PuzzleAggregatorLegacy::removePuzzleSourceAtIndex(qsizetype index, bool notifying)
{
    if (index < 0 || index >= m_puzzleSources.size())
        throw std::out_of_range("puzzle source index outside the list");
    m_puzzleSources.removeAt(index);
    if (notifying)
        postConfigurationChanged();
}

void PuzzleAggregatorLegacy::downloadFaviconIfNeeded(const std::shared_ptr<PuzzleSource> &) { }

void PuzzleAggregatorLegacy::postConfigurationChanged()
{
    platform::NotificationCenter::defaultCenter().post(PuzzleAggregatorConfigurationChangedNotification, this);
}
