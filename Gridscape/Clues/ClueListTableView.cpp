#include "ClueListTableView.h"

#include "ClueListHeaderCell.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>

ClueListTableView::ClueListTableView(QWidget *parent)
    : KTEventDelegatingTableView(parent)
    , m_basePalette(palette())
{
    setFocusPolicy(Qt::NoFocus);
    new ClueListHeaderCell(horizontalHeader());
    applySelectionColors();
}

void ClueListTableView::setHighlightsSelectedClue(bool highlights)
{
    m_highlightsSelectedClue = highlights;
    applySelectionColors();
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

void ClueListTableView::changeEvent(QEvent *event)
{
    KTEventDelegatingTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applyingPalette) {
        m_basePalette = palette();
        applySelectionColors();
    }
}

bool ClueListTableView::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationStateChange || event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        applicationActivityDidChange();
    }
    return KTEventDelegatingTableView::event(event);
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
    applySelectionColors();
    viewport()->update();
}

void ClueListTableView::applySelectionColors()
{
    // The table never has the keyboard focus, so the item view paints it in the inactive colour group even in
    // the active window. Both groups get the highlight this table should show: the active one while it
    // highlights its clue in the active application, else the inactive one.
    const QPalette::ColorGroup source = selectionShouldUsePrimaryColor() ? QPalette::Active : QPalette::Inactive;
    QPalette colors = m_basePalette;
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            colors.setBrush(group, role, m_basePalette.brush(source, role));
    }
    m_applyingPalette = true;
    setPalette(colors);
    m_applyingPalette = false;
}
