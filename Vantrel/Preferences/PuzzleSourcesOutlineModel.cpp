/*
 * Presents the controller's sources to a tree view as rows two levels deep, with a check box
 * column and a name column. The model stores no rows: an index carries a raw pointer to its
 * source, and rows, parents and check states are worked out from the controller's hierarchy on
 * request. Clicks and drops go back to the controller, so a new hierarchy has to be installed
 * inside reload(), which discards the old indexes. The view takes drags that began in itself, and
 * its delegate outlines check boxes on dark lists.
 */
#include <Vantrel/Preferences/PuzzleSourcesOutlineModel.h>

#include <Vantrel/App/VantrelStrings.h>
#include <Vantrel/Preferences/PreferenceWindowController.h>

#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

// The controller is held through a QPointer, so once it is destroyed the model reports no rows and
// refuses edits and drops instead of following a dead pointer.
PuzzleSourcesOutlineModel::PuzzleSourcesOutlineModel(PreferenceWindowController *controller, QObject *parent)
    : QAbstractItemModel(parent)
    , m_controller(controller)
{
}

PuzzleSourcesOutlineModel::~PuzzleSourcesOutlineModel() = default;

// The change must run between the two reset calls: views drop their indexes at the first and query
// the new hierarchy after the second. Without a change this is a plain reset.
void PuzzleSourcesOutlineModel::reload(const std::function<void()> &change)
{
    beginResetModel();
    if (change)
        change();
    endResetModel();
}

void PuzzleSourcesOutlineModel::noteActiveStatesChanged()
{
    // An empty outline has no last row; index(count - 1) would be invalid and the signal's range
    // meaningless.
    const int count = rowCount();
    if (count == 0)
        return;
    Q_EMIT dataChanged(index(0, ActiveColumn), index(count - 1, ActiveColumn), {Qt::CheckStateRole});
    // A dataChanged range must lie under a single parent, so the members of each group need a
    // signal of their own besides the one for the top level.
    for (int row = 0; row < count; ++row) {
        const QModelIndex group = index(row, ActiveColumn);
        if (const int members = rowCount(group); members > 0)
            Q_EMIT dataChanged(index(0, ActiveColumn, group), index(members - 1, ActiveColumn, group), {Qt::CheckStateRole});
    }
}

PuzzleSourceUI *PuzzleSourcesOutlineModel::source(const QModelIndex &index) const
{
    // The cast relies on this model's createIndex() calls storing a PuzzleSourceUI pointer; an
    // index of another model, such as a proxy, must be mapped before it gets here. The index does
    // not keep the source alive.
    return index.isValid() ? static_cast<PuzzleSourceUI *>(index.internalPointer()) : nullptr;
}

QModelIndex PuzzleSourcesOutlineModel::indexOfSource(const PuzzleSourceUI *source, int column) const
{
    if (!m_controller || !source)
        return {};
    const auto &hierarchy = m_controller->sourceHierarchy();
    const auto &topLevel = m_controller->outlineTopLevelSources();
    // The top level is searched first, then the members of each top-level source. A source found
    // in neither place gives an invalid index.
    if (const qsizetype row = indexOfPointer(topLevel, source); row >= 0)
        return createIndex(int(row), column, const_cast<PuzzleSourceUI *>(source));
    for (const auto &group : topLevel)
        if (const qsizetype row = indexOfPointer(hierarchy.children(*group), source); row >= 0)
            return createIndex(int(row), column, const_cast<PuzzleSourceUI *>(source));
    return {};
}

QModelIndex PuzzleSourcesOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    // Children hang from column 0 alone, the usual Qt convention, so a parent index in the name
    // column has none. rowCount() and hasChildren() apply the same rule and must stay in step with
    // it.
    if (!m_controller || row < 0 || column < 0 || column >= ColumnCount || (parent.isValid() && parent.column() != 0))
        return {};
    const auto &hierarchy = m_controller->sourceHierarchy();
    const auto items = parent.isValid() ? hierarchy.children(*source(parent)) : m_controller->outlineTopLevelSources();
    if (row >= items.size())
        return {};
    return createIndex(row, column, items.at(row).get());
}

QModelIndex PuzzleSourcesOutlineModel::parent(const QModelIndex &child) const
{
    const PuzzleSourceUI *member = source(child);
    if (!m_controller || !member)
        return {};
    const auto &hierarchy = m_controller->sourceHierarchy();
    const auto &topLevel = m_controller->outlineTopLevelSources();
    // An index holds no link to its group, so the group is found by searching the members of each
    // top-level source for the same address. A top-level source is in no such list and falls
    // through to the invalid root. The result is in column 0, where index() expects parents.
    for (qsizetype row = 0; row < topLevel.size(); ++row)
        if (indexOfPointer(hierarchy.children(*topLevel.at(row)), member) >= 0)
            return createIndex(int(row), 0, topLevel.at(row).get());
    return {};
}

int PuzzleSourcesOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (!m_controller || (parent.isValid() && parent.column() != 0))
        return 0;
    const auto &hierarchy = m_controller->sourceHierarchy();
    return int(parent.isValid() ? hierarchy.children(*source(parent)).size() : m_controller->outlineTopLevelSources().size());
}

int PuzzleSourcesOutlineModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool PuzzleSourcesOutlineModel::hasChildren(const QModelIndex &parent) const
{
    // The root goes by its row count, but a source goes by whether it is a group, so a group that
    // has no members still counts as expandable.
    if (!parent.isValid())
        return rowCount(parent) > 0;
    return m_controller && parent.column() == 0 && m_controller->sourceHierarchy().isGroup(*source(parent));
}

QVariant PuzzleSourcesOutlineModel::data(const QModelIndex &index, int role) const
{
    const PuzzleSourceUI *item = source(index);
    if (!m_controller || !item)
        return {};
    if (index.column() == ActiveColumn && role == Qt::CheckStateRole) {
        const auto &hierarchy = m_controller->sourceHierarchy();
        if (!hierarchy.isGroup(*item))
            return item->isActive() ? Qt::Checked : Qt::Unchecked;
        qsizetype active = 0;
        const auto members = hierarchy.children(*item);
        for (const auto &member : members)
            active += member->isActive() ? 1 : 0;
        // With three members, three active give Checked, two give PartiallyChecked and none gives
        // Unchecked. The equality is tested first, so a group with no members compares 0 with 0
        // and reads Checked.
        return active == members.size() ? Qt::Checked : active > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
    }
    if (index.column() == SourceColumn) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return item->displayName();
        if (role == Qt::DecorationRole)
            return item->image();
    }
    // The check box column shows no text, so the name is offered here to tell assistive technology
    // which source the box belongs to.
    if (index.column() == ActiveColumn && role == Qt::AccessibleTextRole)
        return item->displayName();
    return {};
}

QVariant PuzzleSourcesOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == ActiveColumn)
        return VantrelLocalizedString(u"On"_s);
    if (section == SourceColumn)
        return VantrelLocalizedString(u"Source"_s);
    return {};
}

Qt::ItemFlags PuzzleSourcesOutlineModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the root; letting it take drops is what allows a drag to land
    // between top-level rows or on the empty area below them.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (index.column() == ActiveColumn)
        flags |= Qt::ItemIsUserCheckable;
    if (!index.parent().isValid())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

bool PuzzleSourcesOutlineModel::setData(const QModelIndex &index, const QVariant &, int role)
{
    PuzzleSourceUI *item = source(index);
    if (!m_controller || !item || index.column() != ActiveColumn || role != Qt::CheckStateRole)
        return false;
    // The controller rebuilds the hierarchy, which resets this model: the source is looked up by identity first.
    for (const auto &source : m_controller->puzzleSources())
        if (source.get() == item) {
            // The search is left as soon as the controller has been told, so neither the loop nor
            // the item pointer is used after the rebuild.
            m_controller->toggleActive(source);
            return true;
        }
    return false;
}

QStringList PuzzleSourcesOutlineModel::mimeTypes() const
{
    // The same type as mimeData() writes; the view compares a drag's formats with this list before
    // it considers a drop.
    return {LegacyPreferenceWindowController::SourceIdentifierDragType};
}

QMimeData *PuzzleSourcesOutlineModel::mimeData(const QModelIndexList &indexes) const
{
    const PuzzleSourceUI *dragged = nullptr;
    for (const QModelIndex &index : indexes) {
        const PuzzleSourceUI *item = source(index);
        // A selected row arrives as one index per column, so the same source may occur twice. A
        // second source, or a member of a group, cancels the whole drag.
        if (!item || index.parent().isValid() || (dragged && dragged != item))
            return nullptr;
        dragged = item;
    }
    if (!dragged)
        return nullptr;
    auto *data = new QMimeData;
    data->setData(LegacyPreferenceWindowController::SourceIdentifierDragType, dragged->uniqueIdentifier().toUtf8());
    return data;
}

Qt::DropActions PuzzleSourcesOutlineModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions PuzzleSourcesOutlineModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

bool PuzzleSourcesOutlineModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent) const
{
    // Over the root the target source is null. Qt passes row -1 when the pointer is on an item
    // rather than between rows, and the controller gets that value unchanged.
    return m_controller && action == Qt::MoveAction && m_controller->validateDrop(data, source(parent), row);
}

bool PuzzleSourcesOutlineModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent)
{
    return m_controller && action == Qt::MoveAction && m_controller->acceptDrop(data, source(parent), row);
}

namespace
{
/**
 * Draws the rows as usual, then, on a dark background, an edge around each check box: the style outlines an
 * unchecked box in a shade of the window colour, which all but vanishes on a dark list.
 */
class CheckBoxEdgeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem item(option);
        // The option passed in does not yet describe this index; initStyleOption() fills in the
        // check indicator feature tested next and the data the style needs to place the box.
        initStyleOption(&item, index);
        if (!(item.features & QStyleOptionViewItem::HasCheckIndicator) || item.palette.color(QPalette::Base).lightness() >= 128)
            return;
        const QWidget *widget = item.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        // The inset draws the line inside the indicator: a 16 by 16 box becomes 13 by 13, and the
        // one-pixel pen centred on its border covers the band from 1 to 2 pixels in.
        const QRectF box = QRectF(style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, widget)).adjusted(1.5, 1.5, -1.5, -1.5);
        QColor edge = item.palette.color(QPalette::Text);
        edge.setAlphaF(0.55);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(edge, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, 2, 2);
        painter->restore();
    }
};
} // namespace

PuzzleSourcesOutlineView::PuzzleSourcesOutlineView(QWidget *parent)
    : QTreeView(parent)
{
    setItemDelegate(new CheckBoxEdgeDelegate(this));
}

void PuzzleSourcesOutlineView::dragEnterEvent(QDragEnterEvent *event)
{
    // The source is the widget that began the drag, and null for a drag from another application,
    // so both foreign kinds are turned away. The move and drop handlers repeat the test because
    // each event is accepted separately.
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeView::dragEnterEvent(event);
}

void PuzzleSourcesOutlineView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeView::dragMoveEvent(event);
}

void PuzzleSourcesOutlineView::dropEvent(QDropEvent *event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeView::dropEvent(event);
    // The move is done by the drop itself: the drag must not go on to remove the dragged row.
    if (event->isAccepted())
        event->setDropAction(Qt::CopyAction);
}
