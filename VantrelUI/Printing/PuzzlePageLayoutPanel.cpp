/*
 * Rearranges the stock page setup dialog so that its settings and the added option pages share one
 * row, and announces its end while those pages can still be taken out.
 */
#include <VantrelUI/Printing/PuzzlePageLayoutPanel.h>

#include <VantrelUI/Printing/PageSetupViewController.h>

#include <QBoxLayout>
#include <QHBoxLayout>

using namespace Qt::StringLiterals;

PuzzlePageLayoutPanel::PuzzlePageLayoutPanel(QPrinter *printer, QWidget *parent)
    : QPageSetupDialog(printer, parent)
{
    setObjectName(u"PuzzlePageLayoutPanel"_s);
    m_columns = new QHBoxLayout;
    m_columns->setSpacing(12);
    // The system's settings come first in the dialog's own column (its buttons below): they move into a row
    // that the options join.
    auto *column = qobject_cast<QBoxLayout *>(layout());
    if (column && column->count() > 0 && column->itemAt(0)->widget()) {
        // takeAt() hands over the layout item, so the item is deleted once its widget has joined
        // the row; the widget itself lives on.
        QLayoutItem *settings = column->takeAt(0);
        m_columns->addWidget(settings->widget(), 1);
        delete settings;
        column->insertLayout(0, m_columns, 1);
    } else if (column) {
        // Goes in before the column's last item: with 3 items the index is 2, and an empty column
        // gives -1, which appends.
        column->insertLayout(column->count() - 1, m_columns);
    }
}

PuzzlePageLayoutPanel::~PuzzlePageLayoutPanel()
{
    // Emitted in the destructor's body because the QWidget base deletes the child widgets only
    // afterwards.
    Q_EMIT releasingAccessoryViews();
}

void PuzzlePageLayoutPanel::addAccessoryController(PageSetupViewController *controller)
{
    if (!controller)
        return;
    m_accessoryControllers.add(controller, this, m_columns);
}

QList<PageSetupViewController *> PuzzlePageLayoutPanel::accessoryControllers() const
{
    return m_accessoryControllers.controllers();
}
