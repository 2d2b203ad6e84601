#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QSize>

#include <memory>
#include <optional>

class QWidget;

namespace platform
{

/**
 * The constraint solver of one top-level window, so constraints can relate any two views of that window.
 * It lives as a child object of the window and is made on first need.
 *
 * Its variables are the alignment rectangles of the layout items in window coordinates. Every widget with a
 * ConstraintLayout whose own frame is not decided by constraints (the window's content, or a container inside
 * a Qt layout) is a root: its position and size are edit variables, suggested from its real geometry at each
 * pass (size at the strength a window drag has, 510), so a resize re-solves incrementally.
 *
 * A layout pass, in order: updateConstraints() of the views that need it (subviews first); re-reading the
 * window's constraints and items when they changed; the roots' geometry; layout() from the window down.
 * A required constraint that contradicts the others is logged once and set aside (broken); it is tried again
 * when another constraint goes away or changes.
 */
class PLATFORMUI_EXPORT LayoutEngine : public QObject
{
    Q_OBJECT
public:
    /** How a root's size is measured. */
    enum class Measure {
        Fitting, ///< the smallest size with the content hugging as it likes (squeezed at priority 50)
        Minimum, ///< the smallest size the constraints above priority 510 allow
        Maximum, ///< the largest size they allow (QWIDGETSIZE_MAX when unbounded)
    };

    /** The engine of `widget`'s window, made when missing. */
    static LayoutEngine *of(QWidget *widget);
    /** The engine of `widget`'s window if it has one. */
    static LayoutEngine *existing(const QWidget *widget);
    /** The engine made for `window` itself, looked up without touching the widget (it may be dying). */
    static LayoutEngine *registered(const QWidget *window);

    ~LayoutEngine() override;

    QWidget *window() const;

    /** Runs a layout pass on the next event-loop turn (once, however often it is asked). */
    void scheduleLayout();
    /** Runs a layout pass now. */
    void layoutNow();
    /** Runs only the constraint-update step now. */
    void updateConstraintsNow();
    bool isInLayoutPass() const;

    /** The size of a root container measured from its constraints, in whole points (rounded up). */
    QSize measure(QWidget *root, Measure measure);
    /** The solved frame of a widget placed by constraints, in its parent's coordinates. */
    std::optional<QRect> solvedFrame(const QWidget *widget);
    /** The solved alignment rectangle of an item (widget or layout guide) in window coordinates. */
    std::optional<QRectF> solvedAlignmentRect(const QObject *item);
    /** Applies the solved frames of `container`'s subviews that constraints place. */
    void applySubviewFrames(QWidget *container);

    /** The installed constraints that are set aside because they contradict the required ones. */
    QList<LayoutConstraintPtr> brokenConstraints();
    /** How many constraints the solver holds (the window's, the intrinsic-size ones and the edits). */
    qsizetype solverConstraintCount() const;

    // Notifications from the constraint model, the layout bridge and the watcher of widget events.
    void constraintUpdateRequested();
    void constraintConstantChanged(LayoutConstraint *constraint);
    void constraintPriorityChanged(LayoutConstraint *constraint);
    /** The widget's intrinsic size, priorities, mask or frame changed (re-read on the next pass). */
    void itemChanged(QWidget *widget);
    void containerInvalidated(QWidget *container);
    /** Hands over to the engine of the window this engine's widget now belongs to, and goes away. */
    void retire();
    /** Forgets everything solved and re-reads the window (after a change of layout direction). */
    void rebuild();
    /** True when the last pass placed `widget` by constraints (cheap; does not re-read the window). */
    bool managesWidget(const QWidget *widget) const;

protected:
    bool event(QEvent *event) override;

private:
    explicit LayoutEngine(QWidget *window);

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
