#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Tables/OutlineView.h>
#include <Platform/UI/Tables/TableView.h>

class QMenu;

/**
 * What a list's controller decides for its table: opening and deleting the selected items, per-row context
 * menus and keys it wants first. The table finds it by testing its delegate (an outline: its outline
 * delegate) for this interface at every event; a delegate without it receives none of these messages. The
 * outline view passes itself as the table.
 */
class KTUIKIT_EXPORT KTEventDelegatingTableViewDelegate
{
public:
    virtual ~KTEventDelegatingTableViewDelegate();
    /** Every key press, before the table looks at it; true consumes it. */
    virtual bool receivedKeyDownEvent(platform::TableView &table, const platform::KeyEvent &event) = 0;
    /** The menu to show for a context-menu request over a cell (null for none); \a proposed is the table's own. */
    virtual QMenu *willReturnMenu(platform::TableView &table, QMenu *proposed, platform::TableColumn *column, int row) = 0;
    /** Return, Enter or line feed in the table; a double click in the table or outline. */
    virtual void receivedOpenSelectedItemsRequest(platform::TableView &table) = 0;
    /** Delete or forward delete in the table. */
    virtual void receivedDeleteSelectedItemsRequest(platform::TableView &table) = 0;
    /** Whether the row may be selected before its menu is shown. */
    virtual bool canSelectItemAtRow(platform::TableView &table, int row) = 0;
};

/**
 * A table that hands Return, Enter, Delete, double clicks and context menus to its delegate. Keys are offered
 * to the delegate first; Return, Enter and line feed then become an open request, Delete and forward delete a
 * delete request, and a key with no characters is dropped; other keys (the arrows among them) reach the
 * table. The table starts with an empty menu of its own.
 */
class KTUIKIT_EXPORT KTEventDelegatingTableView : public platform::TableView
{
    Q_OBJECT
public:
    explicit KTEventDelegatingTableView(QWidget *parent = nullptr);
    /** Gives the table a new, empty menu. */
    void commonSetup();
    QMenu *menuForEvent(const QPoint &viewportPoint) override;

protected:
    void keyDown(const platform::KeyEvent &key, QKeyEvent *event) override;
    void mouseDown(QMouseEvent *event) override;
    KTEventDelegatingTableViewDelegate *eventDelegate() const;
};

/** The outline form: keys go to the delegate first and then always to the outline; clicks and menus as in the table. */
class KTUIKIT_EXPORT KTEventDelegatingOutlineView : public platform::OutlineView
{
    Q_OBJECT
public:
    explicit KTEventDelegatingOutlineView(QWidget *parent = nullptr);
    void commonSetup();
    QMenu *menuForEvent(const QPoint &viewportPoint) override;

protected:
    void keyDown(const platform::KeyEvent &key, QKeyEvent *event) override;
    void mouseDown(QMouseEvent *event) override;
    KTEventDelegatingTableViewDelegate *eventDelegate() const;
};
