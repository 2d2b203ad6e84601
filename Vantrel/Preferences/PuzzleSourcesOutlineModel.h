#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QAbstractItemModel>
#include <QPointer>
#include <QTreeView>

#include <functional>

class PreferenceWindowController;
class PuzzleSourceUI;

/** The row of \a source in a list of shared source pointers, compared by address; -1 when absent. */
template<typename List>
qsizetype indexOfPointer(const List &list, const PuzzleSourceUI *source)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).get() == source)
            return i;
    return -1;
}

/**
 * The settings window's source outline as an item model over the controller's source hierarchy: the top-level
 * sources, and under each group its members. Column 0 ("Active") is a checkbox (a group's is mixed when only some
 * members are on), column 1 ("Source") the display name with the source's icon. Only top-level rows can be dragged;
 * a drag carries the source's identifier. Every answer and edit goes to the controller, which owns the hierarchy.
 *
 * Items point at the hierarchy's sources; the controller resets the model (reload()) whenever it rebuilds the
 * hierarchy. Main thread only.
 */
class VANTRELAPP_EXPORT PuzzleSourcesOutlineModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column { ActiveColumn = 0, SourceColumn = 1, ColumnCount = 2 };

    explicit PuzzleSourcesOutlineModel(PreferenceWindowController *controller, QObject *parent = nullptr);
    ~PuzzleSourcesOutlineModel() override;

    /** Forgets every index while \a change gives the controller a new hierarchy. */
    void reload(const std::function<void()> &change);
    /** Every checkbox may show another state (the hierarchy is the same). */
    void noteActiveStatesChanged();

    /** The source of \a index; null for the root. */
    PuzzleSourceUI *source(const QModelIndex &index) const;
    /** The index of \a source in \a column; invalid when the hierarchy does not show it. */
    QModelIndex indexOfSource(const PuzzleSourceUI *source, int column = ActiveColumn) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /** A checkbox click: the controller switches the source (the proposed state is not used). */
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    QStringList mimeTypes() const override;
    /** The identifier of one top-level source; null (no drag) for anything else. */
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override;

private:
    QPointer<PreferenceWindowController> m_controller;
};

/** The outline of the sources tab: drops are taken only from itself. */
class VANTRELAPP_EXPORT PuzzleSourcesOutlineView : public QTreeView
{
    Q_OBJECT
public:
    /** Its rows' check boxes keep a visible edge on a dark background. */
    explicit PuzzleSourcesOutlineView(QWidget *parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
