#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform
{
class CellRenderer;
class TableView;
} // namespace platform

class KTTableColumnController;

/** @name Column configuration keys
 * @{ */
KTUIKIT_EXPORT extern const QString kTableColumnInfoIdentifier; ///< "identifier"
KTUIKIT_EXPORT extern const QString kTableColumnInfoPosition; ///< "kTableColumnInfoPosition", 32-bit integer
KTUIKIT_EXPORT extern const QString kTableColumnInfoWidth; ///< "kTableColumnInfoWidth", double
KTUIKIT_EXPORT extern const QString kTableColumnInfoIsVisible; ///< "kTableColumnInfoIsVisible", Boolean
KTUIKIT_EXPORT extern const QString kTableColumnInfoLocalizedTitle; ///< "title" (neither read nor written here)
/** @} */

/**
 * What a column controller asks its owner. Each message is optional: one that answers none counts as not
 * implemented. Implemented beside QObject; the controller holds it weakly.
 */
class KTUIKIT_EXPORT KTTableColumnControllerDefaultsDelegate
{
public:
    virtual ~KTTableColumnControllerDefaultsDelegate();
    /** The identifiers of the columns that exist by default. */
    virtual std::optional<QStringList> defaultColumnIdentifiers(KTTableColumnController &controller);
    /** The first configuration of a column. */
    virtual std::optional<QVariantMap> wantsDefaultColumnConfiguration(KTTableColumnController &controller, const QString &identifier);
    /** A column's header title. */
    virtual std::optional<QString> wantsLocalizedTitle(KTTableColumnController &controller, const QString &identifier);
};

/**
 * Builds a table's columns from a configuration: which columns are shown, in which order and how wide. The
 * configuration starts from the dictionary stored in the user defaults under the owner's key, is completed
 * by the defaults delegate, and is handed back through configurationDictionary() for the owner to store (the
 * controller never writes the defaults). An outline keeps its outline column throughout. Main thread only.
 */
class KTUIKIT_EXPORT KTTableColumnController
{
public:
    /** \a defaultsDelegate is a QObject implementing KTTableColumnControllerDefaultsDelegate, or null. */
    KTTableColumnController(platform::TableView *tableView, const QString &userPreferenceKey, QObject *defaultsDelegate);
    ~KTTableColumnController();
    KTTableColumnController(const KTTableColumnController &) = delete;
    KTTableColumnController &operator=(const KTTableColumnController &) = delete;

    platform::TableView *tableView() const { return m_tableView; }

    /** Rebuilds the table's columns from the configuration. */
    void applyConfigurationToTableView();
    /** Creates or updates a column's configuration; the table changes at the next apply. */
    void setTableColumnInfo(const QString &identifier, int position, double width, bool visible);

    QVariantMap configurationDictionary() const { return m_configuration; }
    void setConfigurationDictionary(const QVariantMap &dictionary);
    /** Every configuration, in the dictionary's order. */
    QList<QVariantMap> columnConfigs() const;
    /** Every configuration that has a visibility entry, whatever its value. */
    QList<QVariantMap> visibleColumnConfigs() const;
    /** The above ordered by position, ascending; ties keep their order. */
    QList<QVariantMap> visibleColumnConfigsOrderedByPosition() const;
    void setConfiguration(const QVariantMap &configuration, const QString &identifier);
    std::optional<QVariantMap> configurationForColumnID(const QString &identifier) const;
    /** Drops each configuration neither named in \a identifiers nor the identifier of a column of the table. */
    void removeConfigurationsIfNotInTableOrIDArray(const QStringList &identifiers);

    std::shared_ptr<platform::CellRenderer> columnDataCell() const { return m_columnDataCell; }
    /** A different cell is kept and the configuration applied again. */
    void setColumnDataCell(std::shared_ptr<platform::CellRenderer> cell);

    /** The configuration of a column nobody described: position -1, width -1, visible. */
    static QVariantMap defaultConfiguration(const QString &identifier);

private:
    KTTableColumnControllerDefaultsDelegate *delegate() const;

    QPointer<platform::TableView> m_tableView;
    QVariantMap m_configuration;
    QPointer<QObject> m_defaultsDelegate;
    std::shared_ptr<platform::CellRenderer> m_columnDataCell;
};
