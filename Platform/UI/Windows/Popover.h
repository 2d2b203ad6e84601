#pragma once

#include <PlatformUI/platformui_export.h>

#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace platform
{

class Popover;

/** The side of the positioning rectangle the popover appears on; its arrow points back at the rectangle. */
enum class PopoverEdge { Above, Below, Left, Right };

/**
 * Whether a shown popover takes the keyboard. One that takes no focus only shows something (a feedback beside a
 * button): the window it points into keeps the keyboard, and the popover closes when a click lands outside it
 * or that window hides.
 */
enum class PopoverFocus { TakesFocus, TakesNoFocus };

/** What a popover's owner is told and asked. Every call is on the main thread. */
class PLATFORMUI_EXPORT PopoverDelegate
{
public:
    virtual ~PopoverDelegate();
    virtual void popoverWillShow(Popover &popover);
    virtual void popoverWillClose(Popover &popover);
    /** The user drags the popover away: answer whether it becomes a free-standing panel. */
    virtual bool popoverShouldDetach(Popover &popover);
    virtual void popoverDidClose(Popover &popover);
};

/**
 * A small panel of content attached by an arrow to a rectangle of a view: while attached it takes the
 * keyboard, and a click outside it or Escape closes it. Dragging it by its frame (when the delegate agrees)
 * turns it into a free-standing tool window that stays until its own close button closes it; the next time
 * it is shown it is attached again. The content widget is laid out to fill the panel inside the arrow and
 * border. Main thread only.
 */
class PLATFORMUI_EXPORT Popover : public QWidget
{
public:
    /** Arrow height and width, and the rounded frame's radius, in points. */
    static constexpr int ArrowHeight = 10;
    static constexpr int ArrowWidth = 20;
    static constexpr int CornerRadius = 8;
    /** How far the frame must be dragged before the popover is asked to detach. */
    static constexpr int DetachDragDistance = 12;

    explicit Popover(QWidget *parent = nullptr);
    ~Popover() override;

    /** The content (the popover takes ownership; the previous one is deleted). */
    void setContentWidget(QWidget *content);
    QWidget *contentWidget() const { return m_content; }
    /** The content's size; the popover is that plus its frame and arrow. */
    QSize contentSize() const { return m_contentSize; }
    void setContentSize(const QSize &size);

    PopoverFocus focusBehavior() const { return m_focus; }
    /** Takes effect the next time the popover is shown (a shown one keeps its kind). */
    void setFocusBehavior(PopoverFocus focus);

    PopoverDelegate *delegate() const { return m_delegate; }
    void setDelegate(PopoverDelegate *delegate) { m_delegate = delegate; }

    /**
     * Shows the popover attached to \a rect of \a view (view coordinates) on \a edge, moved inside the
     * screen when it would leave it (the arrow still points at the rectangle). A shown popover moves. While
     * attached it follows the view when the view or its window moves or changes size (a window manager places
     * a new window after it is shown; a menu bar added to a shown window moves its content down).
     */
    void showRelativeTo(const QRect &rect, QWidget *view, PopoverEdge edge);
    bool isShown() const { return m_shown; }
    bool isDetached() const { return m_detached; }
    PopoverEdge edge() const { return m_edge; }
    /** The view the popover was last shown from. */
    QWidget *positioningView() const { return m_positioningView; }
    /** Where the arrow's tip is, in the popover's coordinates (a detached popover has none). */
    QPoint arrowTip() const { return m_arrowTip; }
    /** Closes it as the user would (the delegate is told). */
    void performClose();
    /** Detaches a shown, attached popover as a drag of its frame would, when the delegate agrees. */
    bool detach();

    /**
     * The X window that keys reported for \a window belong to when \a window is a closed popover's: the window
     * it was shown from (0 for any other window). Keys typed while the popover still held the keyboard reach the
     * program after it closed.
     */
    static quint32 windowForKeysOfClosedPopover(quint32 window);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Qt::WindowFlags attachedFlags() const;
    void watchClicksOutside(bool watch);
    QMargins frameMargins() const;
    QPainterPath outline() const;
    void updateMask();
    void placeContent();
    void reposition();
    void finishClosing();

    QPointer<QWidget> m_content;
    QSize m_contentSize {200, 100};
    PopoverDelegate *m_delegate = nullptr;
    PopoverFocus m_focus = PopoverFocus::TakesFocus;
    bool m_watchingClicks = false;
    QPointer<QWidget> m_positioningView;
    quint32 m_keyboardWindow = 0; // the X window of the last showing, whose keys may still arrive after it closed
    QPointer<QWidget> m_watchedWindow; // the positioning view's window, whose moves an attached popover follows
    QPointer<QWidget> m_watchedView; // the positioning view, which moves inside its window as the layout changes
    QRect m_positioningRect;
    PopoverEdge m_edge = PopoverEdge::Below;
    QPoint m_arrowTip;
    bool m_shown = false;
    bool m_detached = false;
    bool m_closing = false;
    bool m_changingWindowKind = false;
    std::optional<QPoint> m_dragStart;
};

} // namespace platform
