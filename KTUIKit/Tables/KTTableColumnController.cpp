/*
 * Keeps a map from column identifier to settings and rebuilds a table's columns from it.
 * Construction loads the stored map, fills gaps from the defaults delegate, prunes entries that
 * nothing refers to and then applies the result. The setters for single entries and for the whole
 * map change only the map, so a caller must apply it afterwards to see the effect; setting a new
 * data cell applies it at once. Applying removes the existing columns and adds new ones in
 * position order, working around an outline's own column, which is never removed.
 */
#include "KTTableColumnController.h"

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/UI/Tables/OutlineView.h>
#include <Platform/UI/Tables/TableView.h>

#include <QHeaderView>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::TableColumn;
using platform::TableColumnPtr;

// These strings are the keys inside stored dictionaries; changing one makes configurations saved
// earlier lose that value.
const QString kTableColumnInfoIdentifier = u"identifier"_s;
const QString kTableColumnInfoPosition = u"kTableColumnInfoPosition"_s;
const QString kTableColumnInfoWidth = u"kTableColumnInfoWidth"_s;
const QString kTableColumnInfoIsVisible = u"kTableColumnInfoIsVisible"_s;
const QString kTableColumnInfoLocalizedTitle = u"title"_s;

KTTableColumnControllerDefaultsDelegate::~KTTableColumnControllerDefaultsDelegate() = default;

std::optional<QStringList> KTTableColumnControllerDefaultsDelegate::defaultColumnIdentifiers(KTTableColumnController &)
{
    return std::nullopt;
}

std::optional<QVariantMap> KTTableColumnControllerDefaultsDelegate::wantsDefaultColumnConfiguration(KTTableColumnController &, const QString &)
{
    return std::nullopt;
}

std::optional<QString> KTTableColumnControllerDefaultsDelegate::wantsLocalizedTitle(KTTableColumnController &, const QString &)
{
    return std::nullopt;
}

KTTableColumnController::KTTableColumnController(platform::TableView *tableView, const QString &userPreferenceKey, QObject *defaultsDelegate)
    : m_defaultsDelegate(defaultsDelegate)
{
    KTTableColumnControllerDefaultsDelegate *defaults = delegate();
    const QStringList defaultIdentifiers = defaults ? defaults->defaultColumnIdentifiers(*this).value_or(QStringList()) : QStringList();
    setConfigurationDictionary(platform::UserDefaults::standard().dictionaryForKey(userPreferenceKey).value_or(QVariantMap()));
    if (defaults) {
        for (const QString &identifier : defaultIdentifiers) {
            // A stored entry wins over the delegate, which is asked only about identifiers the
            // stored dictionary lacks.
            if (m_configuration.contains(identifier))
                continue;
            const std::optional<QVariantMap> wanted = defaults->wantsDefaultColumnConfiguration(*this, identifier);
            setConfiguration(wanted.value_or(defaultConfiguration(identifier)), identifier);
        }
    }
    // Set only now, so the delegate calls above see a null tableView(); the pruning below needs it
    // to look up existing columns.
    m_tableView = tableView;
    // Must come before the apply, which removes the table's own columns, the very ones that let an
    // unlisted identifier survive the pruning.
    removeConfigurationsIfNotInTableOrIDArray(defaultIdentifiers);
    applyConfigurationToTableView();
}

KTTableColumnController::~KTTableColumnController() = default;

KTTableColumnControllerDefaultsDelegate *KTTableColumnController::delegate() const
{
    // The weak pointer turns null when the delegate object is destroyed, and the cast then gives
    // null too, so each use has to check.
    return dynamic_cast<KTTableColumnControllerDefaultsDelegate *>(m_defaultsDelegate.data());
}

QVariantMap KTTableColumnController::defaultConfiguration(const QString &identifier)
{
    // Position -1 sorts ahead of columns placed from 0 upwards; several such columns stay in
    // identifier order, as the map is sorted by key and the sort is stable.
    return {{kTableColumnInfoIdentifier, identifier}, {kTableColumnInfoPosition, qint32(-1)}, {kTableColumnInfoWidth, -1.0}, {kTableColumnInfoIsVisible, true}};
}

void KTTableColumnController::applyConfigurationToTableView()
{
    platform::TableView *table = m_tableView;
    if (!table)
        return;
    auto *outline = qobject_cast<platform::OutlineView *>(table);
    const TableColumnPtr outlineColumn = outline ? outline->outlineTableColumn() : nullptr;
    std::optional<QString> outlineIdentifier;
    // Iterates over its own list, so removing columns from the table does not disturb the loop.
    const QList<TableColumnPtr> columns = table->tableColumns();
    for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
        // The outline column stays in place and only receives the shared cell; its identifier is
        // remembered so that its entry is not built a second time below.
        if (outlineColumn && *it == outlineColumn) {
            outlineIdentifier = outlineColumn->identifier();
            if (m_columnDataCell)
                outlineColumn->setDataCell(m_columnDataCell);
            continue;
        }
        table->removeTableColumn(*it);
    }

    // Used for the outline column when the configuration has no usable entry for it.
    double outlineWidth = 250.0;
    int nextIndex = 1;
    bool outlineSeen = false;
    KTTableColumnControllerDefaultsDelegate *defaults = delegate();
    const QList<QVariantMap> ordered = visibleColumnConfigsOrderedByPosition();
    for (const QVariantMap &entry : ordered) {
        const QString identifier = entry.value(kTableColumnInfoIdentifier).toString();
        // Tested before visibility, so an outline column marked hidden still stays and still
        // supplies its width and its place in the order.
        if (outlineIdentifier && identifier == *outlineIdentifier) {
            outlineSeen = true;
            outlineWidth = entry.value(kTableColumnInfoWidth).toDouble();
            continue;
        }
        if (!entry.value(kTableColumnInfoIsVisible).toBool())
            continue;
        std::optional<QString> title = defaults ? defaults->wantsLocalizedTitle(*this, identifier) : std::nullopt;
        if (!title)
            title = platform::Bundle::mainBundle().localizedString(identifier);
        // An empty title leaves the column out of the table, and nextIndex does not advance for
        // it.
        if (title->isEmpty())
            continue;
        auto column = std::make_shared<TableColumn>(identifier);
        if (m_columnDataCell)
            column->setDataCell(m_columnDataCell);
        table->addTableColumn(column);
        column->headerCell().stringValue = *title;
        column->headerCell().bordered = true;
        column->headerCell().font = table->horizontalHeader()->font();
        column->headerCellChanged();
        column->setWidth(entry.value(kTableColumnInfoWidth).toDouble());
        // Taken from the header cell, so it follows the title, border and font set above.
        column->setMinWidth(column->headerCell().cellSize().width());
        // New columns are appended, behind the kept outline column; those ordered before it are
        // moved one step left. For the order A, B, outline: A is added at 1 and moved to 0, B is
        // added at 2 and moved to 1, which leaves the outline column last. Without an entry for
        // the outline column it ends up last as well.
        if (outlineIdentifier && !outlineSeen)
            table->moveColumn(nextIndex, nextIndex - 1);
        ++nextIndex;
    }
    if (outlineIdentifier) {
        if (const TableColumnPtr column = table->tableColumnWithIdentifier(*outlineIdentifier))
            column->setWidth(outlineWidth);
    }
}

void KTTableColumnController::setTableColumnInfo(const QString &identifier, int position, double width, bool visible)
{
    // Starts from the existing entry, so other keys in it, such as a title, survive the update.
    QVariantMap configuration = m_configuration.value(identifier).toMap();
    configuration.insert(kTableColumnInfoIdentifier, identifier);
    configuration.insert(kTableColumnInfoPosition, qint32(position));
    configuration.insert(kTableColumnInfoWidth, width);
    configuration.insert(kTableColumnInfoIsVisible, visible);
    m_configuration.insert(identifier, configuration);
}

void KTTableColumnController::setConfigurationDictionary(const QVariantMap &dictionary)
{
    QVariantMap previous;
    // Replaces rather than merges: an identifier missing from the new dictionary is gone
    // afterwards.
    std::swap(previous, m_configuration);
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        setConfiguration(it.value().toMap(), it.key());
}

QList<QVariantMap> KTTableColumnController::columnConfigs() const
{
    QList<QVariantMap> configs;
    for (const QVariant &value : m_configuration)
        configs << value.toMap();
    return configs;
}

QList<QVariantMap> KTTableColumnController::visibleColumnConfigs() const
{
    QList<QVariantMap> configs;
    for (const QVariant &value : m_configuration) {
        const QVariantMap config = value.toMap();
        // Entries whose value is false must pass as well, because the apply step reads a hidden
        // outline column's width and place from them and skips other hidden columns itself.
        if (config.contains(kTableColumnInfoIsVisible))
            configs << config;
    }
    return configs;
}

QList<QVariantMap> KTTableColumnController::visibleColumnConfigsOrderedByPosition() const
{
    QList<QVariantMap> configs = visibleColumnConfigs();
    // A missing position reads as 0 and sorts among the columns at 0.
    std::stable_sort(configs.begin(), configs.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(kTableColumnInfoPosition).toLongLong() < b.value(kTableColumnInfoPosition).toLongLong();
    });
    return configs;
}

void KTTableColumnController::setConfiguration(const QVariantMap &configuration, const QString &identifier)
{
    m_configuration.insert(identifier, configuration);
}

std::optional<QVariantMap> KTTableColumnController::configurationForColumnID(const QString &identifier) const
{
    if (!m_configuration.contains(identifier))
        return std::nullopt;
    return m_configuration.value(identifier).toMap();
}

void KTTableColumnController::removeConfigurationsIfNotInTableOrIDArray(const QStringList &identifiers)
{
    // A separate list of keys, so entries can be removed from the map during the loop.
    const QStringList keys = m_configuration.keys();
    for (const QString &identifier : keys) {
        if (identifiers.contains(identifier))
            continue;
        // Once the table is gone this protects nothing, and only the identifiers passed in
        // survive.
        if (m_tableView && m_tableView->columnWithIdentifier(identifier) != -1)
            continue;
        m_configuration.remove(identifier);
    }
}

void KTTableColumnController::setColumnDataCell(std::shared_ptr<platform::CellRenderer> cell)
{
    // Setting the same cell again avoids a full rebuild of the columns.
    if (cell == m_columnDataCell)
        return;
    m_columnDataCell = std::move(cell);
    applyConfigurationToTableView();
}
