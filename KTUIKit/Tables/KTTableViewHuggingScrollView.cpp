/*
 * Sizes a view to the rows of the table inside it by keeping one height constraint up to date.
 * Changing the document view or the row limits invalidates the intrinsic size; the height itself
 * is computed in updateConstraints(), from the table's row count, row height, spacing, header and
 * frame. On each resize the document view is stretched over the whole view again.
 */
#include "KTTableViewHuggingScrollView.h"

#include <KTUIKit/Layout/KTConstraints.h>
#include <Platform/UI/Tables/TableView.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QHeaderView>

#include <algorithm>

KTTableViewHuggingScrollView::KTTableViewHuggingScrollView(QWidget *parent)
    : View(parent)
{
}

void KTTableViewHuggingScrollView::setDocumentView(QWidget *view)
{
    // Without this check, setting the current view again would delete it and then keep using it.
    if (m_documentView == view)
        return;
    delete m_documentView.data();
    m_documentView = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
    invalidateIntrinsicContentSize();
}

void KTTableViewHuggingScrollView::setMinimumVisibleRows(int rows)
{
    m_minimumVisibleRows = rows;
    invalidateIntrinsicContentSize();
}

void KTTableViewHuggingScrollView::setMaximumVisibleRows(int rows)
{
    m_maximumVisibleRows = rows;
    invalidateIntrinsicContentSize();
}

double KTTableViewHuggingScrollView::heightForCurrentRows() const
{
    const auto *table = qobject_cast<const platform::TableView *>(m_documentView.data());
    if (!table)
        return 20.0;
    const int rows = table->numberOfRows();
    const double pitch = table->rowHeight() + table->intercellSpacing().height();
    // The maximum is applied last and wins if the two limits conflict. With limits 1 and 3, no
    // rows count as 1 and five rows as 3.
    const int shown = std::min(std::max(rows, minimumVisibleRows()), maximumVisibleRows());
    double height = shown * pitch;
    // With a pitch of 20, five rows and a maximum of 3 give 60 + 10 = 70; exactly three rows give
    // 60.
    if (maximumVisibleRows() < rows)
        height += 0.5 * pitch;
    // The table draws its header and frame inside its own widget: they come on top of the rows' height.
    if (!table->horizontalHeader()->isHidden())
        height += table->horizontalHeader()->sizeHint().height();
    return height + 2 * table->frameWidth();
}

void KTTableViewHuggingScrollView::updateConstraints()
{
    platform::checkMainThread("KTTableViewHuggingScrollView::updateConstraints");
    View::updateConstraints();
    const double height = heightForCurrentRows();
    // Created once and then only adjusted, so repeated updates do not pile up height constraints.
    if (!m_heightConstraint)
        m_heightConstraint = ktConstrainHeightTo(this, height);
    else
        m_heightConstraint->setConstant(height);
}

void KTTableViewHuggingScrollView::resizeEvent(QResizeEvent *event)
{
    View::resizeEvent(event);
    if (m_documentView)
        m_documentView->setGeometry(rect());
}
