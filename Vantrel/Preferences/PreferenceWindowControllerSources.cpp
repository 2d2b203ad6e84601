// The settings window's source outline: its contents, switching sources on and off, the selection, and moving
// top-level sources by dragging them.

#include <Vantrel/Preferences/PreferenceWindowController.h>

#include <Vantrel/Preferences/PuzzleSourcesOutlineModel.h>

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <Gridscape/Preferences/GridscapeKeys.h>

#include <QItemSelectionModel>

#include <QMimeData>
#include <algorithm>

// Turns the flat source list into the hierarchy and the outline's own top level. Both are replaced
// together, so indexes and references into the old top-level list are invalid afterwards.
void PreferenceWindowController::rebuildSourceHierarchy()
{
    const QList<SourcePointer> sources = puzzleSources();
    m_sourceHierarchy = SourceHierarchy(sources);
    // A group none of whose members exists is no group here: it stays a row of its own that switches itself.
    const auto &topLevel = m_sourceHierarchy.topLevelSources();
    m_outlineTopLevelSources.clear();
    // Walking the flat list keeps its order. With sources A, group G, its member M and a
    // memberless group H, the top level becomes A, G, H, and M appears only below G.
    for (const SourcePointer &source : sources)
        if (topLevel.contains(source) || (source->isGroupSource() && !m_sourceHierarchy.isGroup(*source)))
            m_outlineTopLevelSources.append(source);
}

QList<PreferenceWindowController::SourcePointer> PreferenceWindowController::sourcesMovingTopLevelSource(
    const SourcePointer &moved, qsizetype targetIndex) const
{
    // The outline also shows groups the hierarchy found no members for at the top level: its order is the one to move in.
    return m_sourceHierarchy.sourcesMoving(m_outlineTopLevelSources, moved, targetIndex, puzzleSources());
}

void PreferenceWindowController::reloadSourcesOutline()
{
    // Before the window is loaded there is no view to refresh, but the hierarchy must still be
    // current for callers that read it.
    if (!m_sourcesModel) {
        rebuildSourceHierarchy();
        return;
    }
    // Taken before the rebuild as a shared pointer, because the view's indexes may not survive it.
    const SourcePointer selected = selectedPuzzleSource();
    // The former value is restored at the end, so a nested reload does not lift the guard of the
    // outer one. While it is set, the selection and folding handlers ignore what happens here.
    const bool wasReloading = m_reloadingSources;
    m_reloadingSources = true;
    // The rebuild is handed to the model so that the data changes within the model's own reload,
    // not behind its back.
    m_sourcesModel->reload([this] { rebuildSourceHierarchy(); });
    // Groups open unless the user collapsed them, so a group seen for the first time starts
    // expanded.
    for (const SourcePointer &source : m_outlineTopLevelSources)
        if (m_sourceHierarchy.isGroup(*source) && !m_collapsedGroupIdentifiers.contains(source->uniqueIdentifier()))
            m_outlets.sourcesTable->expand(m_sourcesModel->indexOfSource(source.get()));
    if (selected)
        selectSource(selected);
    m_reloadingSources = wasReloading;
}

std::shared_ptr<PuzzleSourceUI> PreferenceWindowController::selectedPuzzleSource() const
{
    if (!m_sourcesModel || !m_outlets.sourcesTable || !m_outlets.sourcesTable->selectionModel())
        return nullptr;
    const QModelIndexList rows = m_outlets.sourcesTable->selectionModel()->selectedRows(PuzzleSourcesOutlineModel::ActiveColumn);
    if (rows.isEmpty())
        return nullptr;
    const PuzzleSourceUI *item = m_sourcesModel->source(rows.constFirst());
    // The model yields a raw pointer; the search finds the shared pointer that owns the same
    // object. A source no longer in the list gives null.
    for (const SourcePointer &source : puzzleSources())
        if (source.get() == item)
            return source;
    return nullptr;
}

void PreferenceWindowController::selectSource(const SourcePointer &source)
{
    QItemSelectionModel *selection = m_outlets.sourcesTable ? m_outlets.sourcesTable->selectionModel() : nullptr;
    if (!selection || !m_sourcesModel)
        return;
    const QModelIndex index = m_sourcesModel->indexOfSource(source.get());
    // A source that has no row, for instance one removed by a reload, leaves nothing selected.
    if (!index.isValid()) {
        selection->clearSelection();
        return;
    }
    // Selects the entire row: selectedPuzzleSource() uses selectedRows(), which reports only rows
    // selected in all their columns.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void PreferenceWindowController::outlineViewSelectionDidChange()
{
    // A reload clears and restores the selection, and refreshing the window for those steps would
    // be wasted work on a half-built outline.
    if (m_reloadingSources)
        return;
    updateUserInterface();
}

void PreferenceWindowController::toggleActive(const SourcePointer &source)
{
    if (!source)
        return;
    if (m_sourceHierarchy.isGroup(*source)) {
        const auto members = m_sourceHierarchy.children(*source);
        // With members on and off, allOn is false and both are turned on; a second click then
        // turns both off. A group without members is not a group here and takes the plain branch.
        const bool allOn = std::all_of(members.cbegin(), members.cend(), [](const SourcePointer &member) { return member->isActive(); });
        for (const SourcePointer &member : members)
            member->setActive(!allOn);
    } else {
        source->setActive(!source->isActive());
    }
    // Stored before the change is announced, so a listener that reads the defaults finds the new
    // state.
    writePuzzleSourcesToDefaults();
    if (m_sourcesModel)
        m_sourcesModel->noteActiveStatesChanged();
    postUserPuzzleSourceListChanged();
}

// With top level A, G, B and M inside G: a drop between rows at 2 gives 2, a drop on A gives 0
// (before A), and a drop on M gives 2 (after G).
std::optional<qsizetype> PreferenceWindowController::topLevelDropIndex(const PuzzleSourceUI *parent, int childIndex) const
{
    const auto &topLevel = m_outlineTopLevelSources;
    // At the root the child index is already a top-level position. A drop on the root itself, with
    // index -1, names no place and is refused.
    if (!parent)
        return childIndex < 0 ? std::nullopt : std::optional<qsizetype>(childIndex);
    // A drop on or among a group's members lands after the group.
    const PuzzleSourceUI *target = parent;
    // The parent is not a top-level row, so it is looked for among each group's members, and the
    // group takes its place as target.
    if (indexOfPointer(topLevel, parent) < 0)
        for (const SourcePointer &group : topLevel)
            if (indexOfPointer(m_sourceHierarchy.children(*group), parent) >= 0)
                target = group.get();
    const qsizetype position = indexOfPointer(topLevel, target);
    if (position < 0)
        return std::nullopt;
    return childIndex == -1 && target == parent ? position : position + 1;
}

bool PreferenceWindowController::validateDrop(const QMimeData *data, const PuzzleSourceUI *parent, int childIndex) const
{
    if (!data || !data->hasFormat(SourceIdentifierDragType) || !topLevelDropIndex(parent, childIndex))
        return false;
    const QString identifier = QString::fromUtf8(data->data(SourceIdentifierDragType));
    const auto &topLevel = m_outlineTopLevelSources;
    // Only top-level identifiers match, so a group's member cannot be dragged on its own.
    return std::any_of(topLevel.cbegin(), topLevel.cend(), [&](const SourcePointer &source) { return source->uniqueIdentifier() == identifier; });
}

bool PreferenceWindowController::acceptDrop(const QMimeData *data, const PuzzleSourceUI *parent, int childIndex)
{
    const auto aggregator = puzzleAggregator();
    if (!aggregator || !data || !data->hasFormat(SourceIdentifierDragType))
        return false;
    const QString identifier = QString::fromUtf8(data->data(SourceIdentifierDragType));
    const auto &topLevel = m_outlineTopLevelSources;
    const auto moved = std::find_if(topLevel.cbegin(), topLevel.cend(), [&](const SourcePointer &source) { return source->uniqueIdentifier() == identifier; });
    const std::optional<qsizetype> index = topLevelDropIndex(parent, childIndex);
    if (moved == topLevel.cend() || !index)
        return false;
    // Copied because reloadSourcesOutline() rebuilds the list that the iterator points into.
    const SourcePointer source = *moved;
    // The new order must reach the aggregator first; the reload reads the sources afresh. The
    // moved source is then selected in place of whatever the reload restored.
    aggregator->rearrangePuzzleSources(sourcesMovingTopLevelSource(source, *index));
    reloadSourcesOutline();
    selectSource(source);
    return true;
}
