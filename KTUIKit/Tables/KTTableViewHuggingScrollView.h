#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>
#include <Platform/UI/Views/View.h>

#include <QPointer>

/**
 * A scroll view around a table whose height follows the number of rows: tall enough for the rows there are,
 * never fewer than minimumVisibleRows nor more than maximumVisibleRows, and half a row more when rows are cut
 * off, as a hint that the list scrolls. The table (its "document view", which scrolls itself) fills the view;
 * its header (when shown) and frame come on top of the rows' height.
 *
 * The height is worked out when the view's constraints are updated; the view does not watch the table, so
 * its owner calls setNeedsUpdateConstraints() when the rows change. Main thread only.
 */
class KTUIKIT_EXPORT KTTableViewHuggingScrollView : public platform::View
{
    Q_OBJECT
public:
    explicit KTTableViewHuggingScrollView(QWidget *parent = nullptr);

    /** The view shown inside (a table, usually); owned by this view. */
    QWidget *documentView() const { return m_documentView; }
    void setDocumentView(QWidget *view);

    virtual int minimumVisibleRows() const { return m_minimumVisibleRows; }
    virtual void setMinimumVisibleRows(int rows);
    virtual int maximumVisibleRows() const { return m_maximumVisibleRows; }
    virtual void setMaximumVisibleRows(int rows);

    /** The height for the table's current rows; 20 when the document view is not a table. */
    double heightForCurrentRows() const;
    platform::LayoutConstraintPtr heightConstraint() const { return m_heightConstraint; }

    void updateConstraints() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_minimumVisibleRows = 1;
    int m_maximumVisibleRows = 3;
    platform::LayoutConstraintPtr m_heightConstraint;
    QPointer<QWidget> m_documentView;
};
