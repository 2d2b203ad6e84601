#pragma once

#include <Gridscape/gridscape_export.h>

#include <QObject>
#include <QPointer>
#include <QWidget>

class QHeaderView;

/**
 * The heading of a clue table: after the header paints its title, a line one device pixel high is drawn
 * along its bottom edge in the border colour of lists (the palette's mid colour), so the heading stays apart
 * from the first clue whatever the style draws. Installed on the header by the table. Main thread only.
 */
class GRIDSCAPE_EXPORT ClueListHeaderCell : public QObject
{
    Q_OBJECT
public:
    /** Draws on \a header from now on; owned by the header. */
    explicit ClueListHeaderCell(QHeaderView *header);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_surface;
};
