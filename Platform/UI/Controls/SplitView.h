#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>
#include <Platform/UI/Views/View.h>

#include <QtCore/QList>
#include <QtCore/QPointer>

namespace platform
{

/**
 * A split view: panes side by side (vertical, the default) or stacked, with dividers between them that the
 * user drags. The panes are placed by the constraint engine: they fill the split view across, follow one
 * another along it with dividerThickness() between, and each pane but the last keeps its extent at a holding
 * priority (250), so constraints the panes carry (minimum, maximum, a fixed extent during an animation) win
 * over the divider positions. A hidden pane is collapsed: it keeps no extent. A drag that ends tells the split
 * view through viewDidEndLiveResize(). Main thread only.
 */
class PLATFORMUI_EXPORT SplitView : public View
{
    Q_OBJECT
public:
    static constexpr LayoutPriority DividerHoldingPriority = 250;

    explicit SplitView(QWidget *parent = nullptr);
    ~SplitView() override;

    /** Whether the panes are side by side (dividers upright). */
    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical);
    virtual double dividerThickness() const { return 1.0; }

    /** Appends \a view as a pane; the split view takes ownership and places it by constraints. */
    virtual void addSubview(QWidget *view);
    /** The panes in order. */
    QList<QWidget *> panes() const;
    /** Whether \a pane is collapsed (hidden). */
    bool isSubviewCollapsed(const QWidget *pane) const;

    /** The position of divider \a index: the far edge of pane \a index. */
    double positionOfDividerAtIndex(int index) const;
    /** Where divider \a index may go: from the near edge of pane \a index … */
    double minPossiblePositionOfDividerAtIndex(int index) const;
    /** … to the far edge of the next pane, less the divider. */
    double maxPossiblePositionOfDividerAtIndex(int index) const;
    /** Moves divider \a index to \a position (kept between the possible positions) and lays out. */
    void setPosition(double position, int index);
    /** Brings the panes' constraints in line with the divider thickness and the collapsed panes, and lays out. */
    void adjustSubviews();

    /** The rectangle of divider \a index, in the split view's coordinates. */
    QRectF dividerRect(int index) const;

protected:
    /** Runs when a divider drag ends. The default emits liveResizeEnded(). */
    virtual void viewDidEndLiveResize();
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void liveResizeEnded();

private:
    double extentOf(const QWidget *pane) const;
    double nearEdgeOf(const QWidget *pane) const;
    int dividerAt(const QPointF &point) const;
    void rebuildConstraints();

    bool m_vertical = true;
    QList<QPointer<QWidget>> m_panes;
    QList<LayoutConstraintPtr> m_chain;
    QList<LayoutConstraintPtr> m_holding;
    QList<LayoutConstraintPtr> m_collapsed;
    bool m_rebuilding = false;
    int m_draggedDivider = -1;
    double m_dragOffset = 0;
};

} // namespace platform
