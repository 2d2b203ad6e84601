#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

/**
 * The application's one ordered list of puzzle sources: the user's sources, the factory sources, group sources
 * and the Imported Puzzles pseudo-source. It reads the list from its property-list form and writes it back,
 * keeps each member's link to its group current, and announces every change with
 * "PuzzleAggregatorConfigurationChanged" (sender: the aggregator, no user info) on the default notification
 * centre. Main thread only.
 */
class VANTRELUI_EXPORT PuzzleAggregatorLegacy
{
public:
    using SourceList = QList<std::shared_ptr<PuzzleSourceUI>>;

    static inline const QString PuzzleAggregatorConfigurationChangedNotification = QStringLiteral("PuzzleAggregatorConfigurationChanged");

    /** The list from its property-list form; posts the notification once. */
    explicit PuzzleAggregatorLegacy(const QVariantList &propertyListConfiguration);
    virtual ~PuzzleAggregatorLegacy();
    PuzzleAggregatorLegacy(const PuzzleAggregatorLegacy &) = delete;
    PuzzleAggregatorLegacy &operator=(const PuzzleAggregatorLegacy &) = delete;

    /** One source per element, in order; nothing is filtered (an element that is no dictionary reads as empty). */
    static SourceList puzzleSourceArrayFromPropertyList(const QVariantList &propertyList);

    /** Each member's persisted dictionary, in list order. */
    QVariantList propertyListConfiguration() const;

    /** The list itself: changing it changes the aggregator's list (without rewiring or notification). */
    SourceList &puzzleSources() { return m_puzzleSources; }
    const SourceList &puzzleSources() const { return m_puzzleSources; }
    /**
     * Replaces the list with a copy of \a sources, rewires the groups, offers every member to
     * downloadFaviconIfNeeded() and posts the notification; the list's own object changes nothing.
     */
    void setPuzzleSources(const SourceList &sources);
    /** Sets every member's group from the group sources in the list; a source named by two groups gets the later. */
    void wireGroupSourceRelationships();

    /** \throws std::out_of_range outside the list. */
    std::shared_ptr<PuzzleSourceUI> puzzleSourceAtIndex(qsizetype index) const;
    /** Inserts at \a index (0 to the count); does not rewire groups. \throws std::out_of_range outside that range. */
    void insertPuzzleSource(const std::shared_ptr<PuzzleSourceUI> &source, qsizetype index, bool notifying);
    void addPuzzleSource(const std::shared_ptr<PuzzleSourceUI> &source, bool notifying);
    /** Removes the member at \a index; its former members keep their group link. \throws std::out_of_range outside the list. */
    void removePuzzleSourceAtIndex(qsizetype index, bool notifying);

    /** Called for every source the list takes in; does nothing here. */
    virtual void downloadFaviconIfNeeded(const std::shared_ptr<PuzzleSource> &source);

protected:
    void postConfigurationChanged();

private:
    SourceList m_puzzleSources;
};
