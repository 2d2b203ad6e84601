#include "ClueListTableView.h"

#include "ClueListHeaderCell.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>

ClueListTableView::ClueListTableView(QWidget *parent)
    : KTEventDelegatingTableView(parent)
{
    setFocusPolicy(Qt::NoFocus);
    new ClueListHeaderCell(horizontalHeader());
}

void ClueListTableView::setHighlightsSelectedClue(bool highlights)
{
    m_highlightsSelectedClue = highlights;
    viewport()->update();
    if (!hasEnclosingScrollView())
        return;
    const QPointF origin = scrollOrigin();
    const int selected = selectedRow();
    reloadData();
    selectRowIndexes(selected >= 0 ? platform::IndexSet {selected} : platform::IndexSet {}, false);
    setScrollOrigin(origin);
    if (selected >= 0)
        scrollRowToVisible(selected, 1);
}

bool ClueListTableView::selectionShouldUsePrimaryColor() const
{
    return m_highlightsSelectedClue && isApplicationActive();
}

void ClueListTableView::scrollRowToVisible(int row, int padding)
{
    if (row < 0 || row >= numberOfRows())
        return;
    const int first = qMax(0, row - padding);
    const int last = qMin(numberOfRows() - 1, row + padding);
    // The far end first, then the row's own side, so the row itself wins when the room is short.
    platform::TableView::scrollRowToVisible(last);
    platform::TableView::scrollRowToVisible(first);
    platform::TableView::scrollRowToVisible(row);
}

bool ClueListTableView::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationStateChange || event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        applicationActivityDidChange();
    }
    return KTEventDelegatingTableView::event(event);
}

void ClueListTableView::resizeEvent(QResizeEvent *event)
{
    KTEventDelegatingTableView::resizeEvent(event);
    const QList<platform::TableColumnPtr> columns = tableColumns();
    if (columns.size() != 1 || viewport()->width() <= 0 || columns.first()->width() == double(viewport()->width()))
        return;
    columns.first()->setWidth(viewport()->width());
    // Row heights depend on the width the clues wrap to.
    if (numberOfRows() > 0)
        noteHeightOfRowsWithIndexesChanged(platform::IndexSet::range(0, numberOfRows()));
}

void ClueListTableView::mouseDown(QMouseEvent *event)
{
    // A click that only activates the application is not taken as a click in the list.
    if (!isApplicationActive()) {
        event->accept();
        return;
    }
    KTEventDelegatingTableView::mouseDown(event);
}

bool ClueListTableView::isApplicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void ClueListTableView::applicationActivityDidChange()
{
    viewport()->update();
}

namespace
{
// Many palettes (the desktop's, and ours for the light and dark appearance) give the inactive group the same
// strong highlight as the active one, so a clue table that does not highlight its clue would look exactly like
// the one that does. Such a palette gets the quiet grey of an unemphasised selection instead, with plain text.
void useUnemphasisedSelection(QPalette &colors, const QPalette &base)
{
    if (base.color(QPalette::Inactive, QPalette::Highlight) != base.color(QPalette::Active, QPalette::Highlight))
        return;
    const QColor background = base.color(QPalette::Active, QPalette::Base);
    const QColor text = base.color(QPalette::Active, QPalette::Text);
    const float share = background.lightnessF() < 0.5F ? 0.22F : 0.14F;
    const QColor grey = QColor::fromRgbF(background.redF() + (text.redF() - background.redF()) * share,
        background.greenF() + (text.greenF() - background.greenF()) * share, background.blueF() + (text.blueF() - background.blueF()) * share);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colors.setColor(group, QPalette::Highlight, grey);
        colors.setColor(group, QPalette::HighlightedText, text);
    }
}
} // namespace

void ClueListTableView::initViewItemOption(QStyleOptionViewItem *option) const
{
    KTEventDelegatingTableView::initViewItemOption(option);
    // The table never has the keyboard focus, so the item view paints it in the inactive colour group even in
    // the active window. Both groups get the highlight this table should show: the active one while it
    // highlights its clue in the active application, else the inactive one. Worked out on every paint from the
    // current palette, so a change of appearance shows at once.
    const QPalette &base = palette();
    const bool primary = selectionShouldUsePrimaryColor();
    const QPalette::ColorGroup source = primary ? QPalette::Active : QPalette::Inactive;
    QPalette &colors = option->palette;
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            colors.setBrush(group, role, base.brush(source, role));
    }
    if (!primary)
        useUnemphasisedSelection(colors, base);
}

QColor ClueListTableView::selectionColor() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return option.palette.color(QPalette::Inactive, QPalette::Highlight);
}
