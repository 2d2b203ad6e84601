/*
 * Routes key presses, double clicks and context-menu requests from a table and an outline to a
 * delegate interface that is looked up anew for every event. For a key, both views ask the
 * delegate first and stop if it consumes the key; the table then turns a few characters into open
 * or delete requests, while the outline passes the rest to its base class. Mouse presses run
 * through the base class before the click count is read, and both views get their menu from one
 * shared helper.
 */
#include "KTEventDelegatingTableView.h"

#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QMenu>
#include <QMouseEvent>

using platform::KeyEvent;
using platform::TableView;

KTEventDelegatingTableViewDelegate::~KTEventDelegatingTableViewDelegate() = default;

namespace
{

constexpr char16_t EnterCharacter = 3;
constexpr char16_t LineFeedCharacter = 10;
constexpr char16_t ReturnCharacter = 13;
constexpr char16_t DeleteCharacter = 127;
constexpr char16_t ForwardDeleteCharacter = 0xF728;

// The context menu of both views: the delegate may select the row and chooses the menu.
QMenu *delegatedMenu(TableView &view, KTEventDelegatingTableViewDelegate *delegate, QMenu *proposed, const QPoint &viewportPoint)
{
    if (!delegate)
        return proposed;
    const QPointF point = view.tablePointFromViewport(viewportPoint);
    const int column = view.columnAtPoint(point);
    const int row = view.rowAtPoint(point);
    // A request outside the rows or columns keeps the proposed menu, so the delegate never
    // receives a negative index.
    if (column < 0 || row < 0)
        return proposed;
    // Selection happens before the menu is requested, so a delegate that builds its menu from the
    // selection sees the clicked row. A refusal leaves the selection alone, but the delegate still
    // chooses the menu.
    if (delegate->canSelectItemAtRow(view, row)) {
        if (view.window())
            view.setFocus(Qt::PopupFocusReason);
        view.selectRowIndexes({row}, false);
    }
    return delegate->willReturnMenu(view, proposed, view.tableColumns().value(column).get(), row);
}

} // namespace

KTEventDelegatingTableView::KTEventDelegatingTableView(QWidget *parent)
    : TableView(parent)
{
    commonSetup();
}

void KTEventDelegatingTableView::commonSetup()
{
    setTableMenu(new QMenu(this));
}

KTEventDelegatingTableViewDelegate *KTEventDelegatingTableView::eventDelegate() const
{
    // Null both when there is no delegate and when it does not implement the interface, so callers
    // must test the result.
    return dynamic_cast<KTEventDelegatingTableViewDelegate *>(tableDelegate());
}

void KTEventDelegatingTableView::keyDown(const KeyEvent &key, QKeyEvent *event)
{
    platform::checkMainThread("KTEventDelegatingTableView::keyDown");
    KTEventDelegatingTableViewDelegate *delegate = eventDelegate();
    if (delegate && delegate->receivedKeyDownEvent(*this, key))
        return;
    // Has to precede the switch, because at(0) is not valid on an empty string.
    if (key.characters.isEmpty())
        return;
    switch (key.characters.at(0).unicode()) {
    case EnterCharacter:
    case LineFeedCharacter:
    case ReturnCharacter:
        // The key is used up even without a delegate; it does not fall through to the base class.
        if (delegate)
            delegate->receivedOpenSelectedItemsRequest(*this);
        return;
    case DeleteCharacter:
    case ForwardDeleteCharacter:
        if (delegate)
            delegate->receivedDeleteSelectedItemsRequest(*this);
        return;
    default:
        TableView::keyDown(key, event);
    }
}

void KTEventDelegatingTableView::mouseDown(QMouseEvent *event)
{
    TableView::mouseDown(event);
    // Exactly two: a third quick click, with count 3, does not send a second open request.
    if (platform::currentEvent().clickCount != 2)
        return;
    if (KTEventDelegatingTableViewDelegate *delegate = eventDelegate())
        delegate->receivedOpenSelectedItemsRequest(*this);
}

QMenu *KTEventDelegatingTableView::menuForEvent(const QPoint &viewportPoint)
{
    return delegatedMenu(*this, eventDelegate(), TableView::menuForEvent(viewportPoint), viewportPoint);
}

KTEventDelegatingOutlineView::KTEventDelegatingOutlineView(QWidget *parent)
    : OutlineView(parent)
{
    commonSetup();
}

void KTEventDelegatingOutlineView::commonSetup()
{
    setTableMenu(new QMenu(this));
}

KTEventDelegatingTableViewDelegate *KTEventDelegatingOutlineView::eventDelegate() const
{
    return dynamic_cast<KTEventDelegatingTableViewDelegate *>(outlineDelegate());
}

void KTEventDelegatingOutlineView::keyDown(const KeyEvent &key, QKeyEvent *event)
{
    platform::checkMainThread("KTEventDelegatingOutlineView::keyDown");
    KTEventDelegatingTableViewDelegate *delegate = eventDelegate();
    if (delegate && delegate->receivedKeyDownEvent(*this, key))
        return;
    // Return and Delete get no translation here; unless the delegate consumes them they reach the
    // outline like other keys.
    OutlineView::keyDown(key, event);
}

void KTEventDelegatingOutlineView::mouseDown(QMouseEvent *event)
{
    OutlineView::mouseDown(event);
    if (platform::currentEvent().clickCount != 2)
        return;
    if (KTEventDelegatingTableViewDelegate *delegate = eventDelegate())
        delegate->receivedOpenSelectedItemsRequest(*this);
}

QMenu *KTEventDelegatingOutlineView::menuForEvent(const QPoint &viewportPoint)
{
    return delegatedMenu(*this, eventDelegate(), OutlineView::menuForEvent(viewportPoint), viewportPoint);
}
