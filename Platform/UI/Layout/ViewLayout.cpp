/*
 * Keeps layout data for ordinary QWidgets in a side table and connects it to the LayoutEngine that
 * solves it. Setters create a widget's entry on demand, change it and then tell the engine;
 * getters answer with a default when there is no entry. An application-wide event filter,
 * installed along with the first entry, feeds reparenting, resizing and moving into the same
 * state. Frames set by layout itself are wrapped in PlacingWidgets, so the filter can tell them
 * from frames set by other code. An entry lives until its widget is destroyed, when the
 * constraints that refer to the widget are dropped too.
 */
#include "ViewLayout.h"

#include "ConstraintLayout.h"
#include "LayoutEngine.h"
#include "LayoutGuide.h"
#include "LayoutState_p.h"

#include <Platform/UI/Views/LayoutHooks.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QWidget>

#include <cmath>
#include <memory>

namespace platform
{

namespace detail
{

namespace
{

// Grows whenever constraints or the widget tree change, so a remembered value that differs from
// this one is out of date.
quint64 s_generation = 1;
// A depth rather than a flag, because PlacingWidgets scopes can nest.
int s_placing = 0;

// Owns the states through raw pointers; the destroyed() handler in ensureLayoutState() takes them
// out and deletes them. There is no lock, so use it from the main thread only.
QHash<const QObject *, ViewLayoutState *> &states()
{
    static QHash<const QObject *, ViewLayoutState *> table;
    return table;
}

// Gives the view a constraint item stands for: a widget is its own view, a guide counts as its
// owning view, and anything else, null included, gives nullptr.
QWidget *viewOfItem(const QObject *item)
{
    if (!item)
        return nullptr;
    if (item->isWidgetType())
        return static_cast<QWidget *>(const_cast<QObject *>(item));
    if (auto *guide = qobject_cast<const LayoutGuide *>(item))
        return guide->owningView();
    return nullptr;
}

/** Schedules a pass on the engine of the window that `object` belongs to, without touching a dying widget. */
void scheduleEngineAbove(const QObject *object)
{
    for (const QObject *ancestor = object; ancestor; ancestor = ancestor->parent()) {
        if (ancestor->isWidgetType()) {
            if (LayoutEngine *engine = LayoutEngine::registered(static_cast<const QWidget *>(ancestor))) {
                engine->scheduleLayout();
                return;
            }
        }
    }
}

/** Uninstalls, from `first` and its ancestors, the constraints that refer to a destroyed item or match `refersTo`. */
template<typename Predicate>
void purgeConstraintsFrom(const QObject *first, Predicate refersTo)
{
    // A constraint can be held by any ancestor of its items, so the walk goes up to the root
    // instead of stopping at the first state.
    for (const QObject *ancestor = first; ancestor; ancestor = ancestor->parent()) {
        ViewLayoutState *state = states().value(ancestor);
        if (!state)
            continue;
        // Going backwards keeps the indexes still to be visited valid after a removal.
        for (qsizetype i = state->constraints.size() - 1; i >= 0; --i) {
            // This copy keeps the constraint alive once removeAt() drops the list's reference,
            // since it is still used below.
            const LayoutConstraintPtr constraint = state->constraints.at(i);
            if (!constraint->itemsAlive() || refersTo(*constraint)) {
                state->constraints.removeAt(i);
                LayoutConstraintAccess::setInstalledView(*constraint, nullptr);
            }
        }
    }
}

// Watches the events of all the application's objects. It returns false in every case, so the
// widgets still receive their events.
class LayoutMonitor : public QObject
{
public:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Unrelated events leave here first, because the filter runs for everything the
        // application delivers.
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Polish:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::LayoutDirectionChange:
            break;
        default:
            return false;
        }
        if (!object->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(object);
        switch (event->type()) {
        case QEvent::ParentChange:
            reparented(widget);
            break;
        case QEvent::Polish:
            // Only views with hooks have a constraint update to run, so plain widgets do not
            // request one when they are polished.
            if (layoutHooks(widget))
                LayoutEngine::of(widget)->constraintUpdateRequested();
            break;
        case QEvent::Resize:
            resized(widget);
            break;
        case QEvent::Move:
            placedByHand(widget);
            break;
        case QEvent::LayoutDirectionChange:
            // Leading and trailing swap sides: every constraint using them is rebuilt.
            if (LayoutEngine *engine = LayoutEngine::existing(widget))
                engine->rebuild();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Brings state and engines up to date after a move in the widget tree. Qt sends ParentChange
    // once the new parent is set, so the old superview is known only from knownSuperview.
    static void reparented(QWidget *widget)
    {
        bumpLayoutGeneration();
        // A widget with an engine of its own that has become a child gives that engine up.
        if (LayoutEngine *stale = LayoutEngine::registered(widget); stale && !widget->isWindow())
            stale->retire();
        if (ViewLayoutState *state = layoutState(widget)) {
            // A view leaving its superview takes the constraints that tie it (or its subviews) to the views
            // it leaves behind with it: they are removed from its old superview and that one's ancestors.
            QWidget *old = state->knownSuperview;
            state->knownSuperview = widget->parentWidget();
            if (old && old != widget->parentWidget()) {
                if (LayoutEngine *engine = LayoutEngine::existing(old))
                    engine->scheduleLayout();
                // For example, if a panel leaves a window, a constraint held by the window between
                // a label inside the panel and a button outside it is dropped. Constraints held by
                // the panel itself stay, because the walk starts at the old superview.
                purgeConstraintsFrom(old, [widget](const LayoutConstraint &constraint) {
                    for (QObject *item : {constraint.firstItem(), constraint.secondItem()}) {
                        QWidget *view = viewOfItem(item);
                        if (view && (view == widget || widget->isAncestorOf(view)))
                            return true;
                    }
                    return false;
                });
            }
            // The baseline was measured against the old superview's size and means nothing under
            // the new one.
            state->hasBaseline = false;
            if (state->autoresizingMask)
                noteAutoresizingSubview(widget->parentWidget());
        }
        if (LayoutEngine *engine = LayoutEngine::existing(widget))
            engine->scheduleLayout();
    }

    // Passes a size change down to autoresizing subviews, then treats it as a possible placement
    // by hand, and finally marks a view with hooks for layout.
    static void resized(QWidget *widget)
    {
        ViewLayoutState *state = layoutState(widget);
        // The comparison is with the size the subviews were last adjusted for, so a repeated event
        // for the same size does nothing.
        if (state && state->hasAutoresizingSubviews && state->autoresizedForSize != widget->size()) {
            const QSize oldSize = state->autoresizedForSize;
            state->autoresizedForSize = widget->size();
            // Without a ConstraintLayout on this widget the engine stays null, and no child is
            // skipped as managed.
            LayoutEngine *engine = constraintLayoutOf(widget) ? LayoutEngine::existing(widget) : nullptr;
            for (QObject *child : widget->children()) {
                // Child windows are listed among the children too, but their position is not
                // relative to this widget.
                if (!child->isWidgetType() || static_cast<QWidget *>(child)->isWindow())
                    continue;
                auto *subview = static_cast<QWidget *>(child);
                if (engine && engine->managesWidget(subview))
                    continue; // its mask is part of the constraints
                applyAutoresizing(subview, oldSize, widget->size());
            }
        }
        placedByHand(widget);
        if (layoutHooks(widget)) {
            ensureLayoutState(widget).needsLayout = true;
            // Inside a pass the walk reaches the view after its superview placed it.
            if (!isPlacingWidgets())
                scheduleLayout(widget);
        }
    }

    // Lets a view whose frame is translated into constraints keep a frame set by other code, by
    // telling the engine that the view changed.
    static void placedByHand(QWidget *widget)
    {
        // Without this check, frames the layout sets itself would come back as new input to the
        // engine.
        if (isPlacingWidgets())
            return;
        ViewLayoutState *state = layoutState(widget);
        if (!state || !state->translatesAutoresizingMask)
            return;
        if (LayoutEngine *engine = LayoutEngine::existing(widget); engine && engine->managesWidget(widget)) {
            state->hasBaseline = false;
            engine->itemChanged(widget);
        }
    }
};

// Becomes null when the application object deletes the monitor, so ensureLayoutMonitor() can
// install another for a later application.
QPointer<LayoutMonitor> s_monitor;

} // namespace

ViewLayoutState *layoutState(const QObject *widget)
{
    return states().value(widget);
}

// Returns the widget's state, creating it and hooking up its cleanup on first use. The state is a
// separate heap object, so the returned reference survives growth of the table and ends with the
// widget.
ViewLayoutState &ensureLayoutState(QWidget *widget)
{
    // This refers to a slot inside the hash, so nothing called while it is in use may insert
    // another entry.
    ViewLayoutState *&state = states()[widget];
    if (!state) {
        // The monitor is the context object of the connection below and has to exist first.
        ensureLayoutMonitor();
        state = new ViewLayoutState;
        state->knownSuperview = widget->parentWidget();
        // When destroyed() is emitted the widget's derived class is already gone, so the handler
        // uses the object only as a key and to reach its parent.
        QObject::connect(widget, &QObject::destroyed, s_monitor, [](QObject *object) {
            // Taking the entry out first means later lookups no longer find it. Constraints still
            // held elsewhere are then detached, so they do not point at a dead view.
            std::unique_ptr<ViewLayoutState> gone(states().take(object));
            if (gone) {
                for (const LayoutConstraintPtr &constraint : std::as_const(gone->constraints))
                    LayoutConstraintAccess::setInstalledView(*constraint, nullptr);
            }
            // The widget's own list is gone by now, so the search starts at its parent.
            purgeConstraintsFrom(object->parent(), [object](const LayoutConstraint &constraint) { return constraint.refersTo(object); });
            bumpLayoutGeneration();
            scheduleEngineAbove(object->parent());
        });
    }
    return *state;
}

quint64 layoutGeneration()
{
    return s_generation;
}

void bumpLayoutGeneration()
{
    ++s_generation;
}

ConstraintLayout *constraintLayoutOf(const QWidget *widget)
{
    // The qualified call reaches QWidget's layout() even if a subclass hides it with a member of
    // the same name.
    return widget ? qobject_cast<ConstraintLayout *>(widget->QWidget::layout()) : nullptr;
}

void scheduleLayout(QWidget *widget)
{
    if (widget)
        LayoutEngine::of(widget)->scheduleLayout();
}

bool isPlacingWidgets()
{
    return s_placing > 0;
}

PlacingWidgets::PlacingWidgets()
{
    ++s_placing;
}

PlacingWidgets::~PlacingWidgets()
{
    --s_placing;
}

// Computes the frame from the baseline rather than from the previous result, so rounding errors do
// not add up over many resizes. With x 10, width 100 and a flexible left margin and width, a
// superview going from 200 to 205 gives edges 12.5 and 115, rounded to x 13 and width 102; back at
// 200 the view is at 10 and 100 again.
void applyAutoresizing(QWidget *widget, const QSize &oldSuperviewSize, const QSize &newSuperviewSize)
{
    ViewLayoutState *state = layoutState(widget);
    if (!state || !state->autoresizingMask)
        return;
    // A frame other than the one autoresizing gave last means someone placed the view: start from there.
    if (!state->hasBaseline || widget->geometry() != state->lastAutoresizedFrame) {
        state->hasBaseline = true;
        state->baselineFrame = QRectF(widget->geometry());
        state->baselineSuperviewSize = QSizeF(oldSuperviewSize);
    }
    const QRectF frame = autoresizedFrame(state->baselineFrame, state->baselineSuperviewSize, QSizeF(newSuperviewSize), state->autoresizingMask);
    // Edges are rounded rather than sizes, so views that share an edge still meet after rounding.
    const int left = int(std::round(frame.left()));
    const int top = int(std::round(frame.top()));
    // A superview that shrinks a lot can push the right edge past the left one; the size then
    // stops at zero.
    const QRect rect(left, top, std::max(0, int(std::round(frame.right())) - left), std::max(0, int(std::round(frame.bottom())) - top));
    // Keeps the events caused by setGeometry() from being taken for a placement by hand.
    const PlacingWidgets placing;
    widget->setGeometry(rect);
    // Read back because size limits may alter the requested rectangle. Storing the request instead
    // would make the next call see a foreign frame and start a new baseline.
    state->lastAutoresizedFrame = widget->geometry();
}

// Records the superview's current size as the starting point for its next resize. Later calls
// leave that size alone, since resized() keeps it up to date.
void noteAutoresizingSubview(QWidget *superview)
{
    if (!superview)
        return;
    ViewLayoutState &state = ensureLayoutState(superview);
    if (!state.hasAutoresizingSubviews) {
        state.hasAutoresizingSubviews = true;
        state.autoresizedForSize = superview->size();
    }
}

void ensureLayoutMonitor()
{
    if (s_monitor || !QCoreApplication::instance())
        return;
    s_monitor = new LayoutMonitor;
    // Has to come before setParent(): Qt does not allow a parent in another thread, nor moving an
    // object that already has one.
    s_monitor->moveToThread(QCoreApplication::instance()->thread());
    s_monitor->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(s_monitor);
}

} // namespace detail

using detail::ensureLayoutState;
using detail::layoutState;

// A constraint sits in one view's list at a time. Adding it again to the same view does nothing,
// and adding it to another view moves it.
void addConstraint(QWidget *view, const LayoutConstraintPtr &constraint)
{
    if (!view || !constraint)
        return;
    if (constraint->installedView() == view)
        return;
    // Must run before the new view is recorded, because removal resets the installed view to null.
    if (QWidget *previous = constraint->installedView())
        removeConstraint(previous, constraint);
    ensureLayoutState(view).constraints.append(constraint);
    detail::LayoutConstraintAccess::setInstalledView(*constraint, view);
    // The items' destruction must be noticed to drop the constraint.
    for (QObject *item : {constraint->firstItem(), constraint->secondItem()}) {
        // Creating the state is what connects the item's destroyed() signal to the cleanup.
        if (item && item->isWidgetType())
            ensureLayoutState(static_cast<QWidget *>(item));
    }
    detail::bumpLayoutGeneration();
    detail::scheduleLayout(view);
}

void addConstraints(QWidget *view, const QList<LayoutConstraintPtr> &constraints)
{
    for (const LayoutConstraintPtr &constraint : constraints)
        addConstraint(view, constraint);
}

void removeConstraint(QWidget *view, const LayoutConstraintPtr &constraint)
{
    detail::ViewLayoutState *state = layoutState(view);
    // If this view does not hold the constraint, the generation stays as it is and no layout is
    // scheduled.
    if (!state || !constraint || !state->constraints.removeOne(constraint))
        return;
    detail::LayoutConstraintAccess::setInstalledView(*constraint, nullptr);
    detail::bumpLayoutGeneration();
    detail::scheduleLayout(view);
}

void removeConstraints(QWidget *view, const QList<LayoutConstraintPtr> &constraints)
{
    for (const LayoutConstraintPtr &constraint : constraints)
        removeConstraint(view, constraint);
}

// Returns a copy of the list, so callers can remove constraints while iterating over it.
QList<LayoutConstraintPtr> constraints(const QWidget *view)
{
    const detail::ViewLayoutState *state = layoutState(view);
    return state ? state->constraints : QList<LayoutConstraintPtr>();
}

namespace
{

// Tells an engine that already exists; if there is none, the change just stays in the state.
void itemChanged(QWidget *view)
{
    if (LayoutEngine *engine = LayoutEngine::existing(view))
        engine->itemChanged(view);
}

} // namespace

bool translatesAutoresizingMaskIntoConstraints(const QWidget *view)
{
    const detail::ViewLayoutState *state = layoutState(view);
    return !state || state->translatesAutoresizingMask;
}

void setTranslatesAutoresizingMaskIntoConstraints(QWidget *view, bool translates)
{
    if (!view)
        return;
    detail::ViewLayoutState &state = ensureLayoutState(view);
    if (state.translatesAutoresizingMask == translates)
        return;
    state.translatesAutoresizingMask = translates;
    state.hasBaseline = false;
    itemChanged(view);
}

AutoresizingMask autoresizingMask(const QWidget *view)
{
    const detail::ViewLayoutState *state = layoutState(view);
    return state ? state->autoresizingMask : AutoresizingMask();
}

void setAutoresizingMask(QWidget *view, AutoresizingMask mask)
{
    if (!view)
        return;
    detail::ViewLayoutState &state = ensureLayoutState(view);
    if (state.autoresizingMask == mask)
        return;
    state.autoresizingMask = mask;
    // Clearing a mask does not unmark the superview; applyAutoresizing() skips views without a
    // mask.
    if (mask)
        detail::noteAutoresizingSubview(view->parentWidget());
    itemChanged(view);
}

// With a flexible left margin and width, a superview growing from 200 to 260 adds 30 to each: x 10
// becomes 40, width 100 becomes 130, and the right margin stays 90. A large shrink can make the
// extent negative, which applyAutoresizing() clamps.
QRectF autoresizedFrame(const QRectF &baselineFrame, const QSizeF &baselineSuperviewSize, const QSizeF &superviewSize, AutoresizingMask mask)
{
    QRectF frame = baselineFrame;
    auto axis = [&](double delta, AutoresizingOption lead, AutoresizingOption size, AutoresizingOption trail, double &origin, double &extent) {
        const int flexible = int(mask.testFlag(lead)) + int(mask.testFlag(size)) + int(mask.testFlag(trail));
        // With nothing flexible the origin and extent stay as they are, and the division below
        // never sees zero.
        if (flexible == 0)
            return;
        // The change is shared evenly by the flexible parts; a flexible trailing margin just takes its share.
        const double share = delta / flexible;
        if (mask.testFlag(lead))
            origin += share;
        if (mask.testFlag(size))
            extent += share;
    };
    double x = frame.x(), y = frame.y(), width = frame.width(), height = frame.height();
    axis(superviewSize.width() - baselineSuperviewSize.width(), AutoresizingOption::FlexibleLeftMargin, AutoresizingOption::FlexibleWidth,
        AutoresizingOption::FlexibleRightMargin, x, width);
    axis(superviewSize.height() - baselineSuperviewSize.height(), AutoresizingOption::FlexibleTopMargin, AutoresizingOption::FlexibleHeight,
        AutoresizingOption::FlexibleBottomMargin, y, height);
    return QRectF(x, y, width, height);
}

LayoutPriority contentHuggingPriority(const QWidget *view, Qt::Orientation orientation)
{
    const detail::ViewLayoutState *state = layoutState(view);
    return state ? state->hugging[detail::axisIndex(orientation)] : LayoutPriorities::DefaultLow;
}

void setContentHuggingPriority(QWidget *view, LayoutPriority priority, Qt::Orientation orientation)
{
    if (!view)
        return;
    ensureLayoutState(view).hugging[detail::axisIndex(orientation)] = priority;
    itemChanged(view);
}

LayoutPriority contentCompressionResistancePriority(const QWidget *view, Qt::Orientation orientation)
{
    const detail::ViewLayoutState *state = layoutState(view);
    return state ? state->resistance[detail::axisIndex(orientation)] : LayoutPriorities::DefaultHigh;
}

void setContentCompressionResistancePriority(QWidget *view, LayoutPriority priority, Qt::Orientation orientation)
{
    if (!view)
        return;
    ensureLayoutState(view).resistance[detail::axisIndex(orientation)] = priority;
    itemChanged(view);
}

// Works at run time across unrelated bases, so a view class only has to inherit LayoutHooks beside
// its widget base. A null view gives nullptr.
LayoutHooks *layoutHooks(const QWidget *view)
{
    return dynamic_cast<LayoutHooks *>(const_cast<QWidget *>(view));
}

QSizeF intrinsicContentSize(const QWidget *view)
{
    if (!view)
        return {NoIntrinsicMetric, NoIntrinsicMetric};
    if (const LayoutHooks *hooks = layoutHooks(view))
        return hooks->intrinsicContentSize();
    const QSize hint = view->sizeHint();
    // Each axis is converted separately: a hint of 80 by -1 gives width 80 and no intrinsic
    // height.
    return {hint.width() < 0 ? NoIntrinsicMetric : double(hint.width()), hint.height() < 0 ? NoIntrinsicMetric : double(hint.height())};
}

void invalidateIntrinsicContentSize(QWidget *view)
{
    if (!view)
        return;
    itemChanged(view);
    // Qt layouts around the view (and a constraint-based superview) re-read its size hint.
    view->updateGeometry();
}

QMarginsF alignmentRectInsets(const QWidget *view)
{
    const LayoutHooks *hooks = layoutHooks(view);
    return hooks ? hooks->alignmentRectInsets() : QMarginsF();
}

bool isFlipped(const QWidget *view)
{
    const LayoutHooks *hooks = layoutHooks(view);
    return hooks ? hooks->isFlipped() : true;
}

// Passing false clears the mark but does not cancel a pass that is already scheduled.
void setNeedsLayout(QWidget *view, bool needs)
{
    if (!view)
        return;
    ensureLayoutState(view).needsLayout = needs;
    if (needs)
        detail::scheduleLayout(view);
}

bool needsLayout(const QWidget *view)
{
    const detail::ViewLayoutState *state = layoutState(view);
    return state && state->needsLayout;
}

void layoutSubtreeIfNeeded(QWidget *view)
{
    if (view)
        LayoutEngine::of(view)->layoutNow();
}

void setNeedsUpdateConstraints(QWidget *view, bool needs)
{
    if (!view)
        return;
    ensureLayoutState(view).needsUpdateConstraints = needs;
    if (needs)
        LayoutEngine::of(view)->constraintUpdateRequested();
}

// Views without hooks have no update step, so the answer is false. A view with hooks but no state
// yet counts as needing its first update.
bool needsUpdateConstraints(const QWidget *view)
{
    if (!layoutHooks(view))
        return false;
    const detail::ViewLayoutState *state = layoutState(view);
    return !state || state->needsUpdateConstraints;
}

void updateConstraintsForSubtreeIfNeeded(QWidget *view)
{
    if (view)
        LayoutEngine::of(view)->updateConstraintsNow();
}

// Measures through the engine only when constraints lay out the view's children. Otherwise, or if
// the measurement is invalid, it uses the size hint with negative components raised to 0.
QSize fittingSize(QWidget *view)
{
    if (!view)
        return {};
    if (detail::constraintLayoutOf(view)) {
        const QSize measured = LayoutEngine::of(view)->measure(view, LayoutEngine::Measure::Fitting);
        if (measured.isValid())
            return measured;
    }
    return view->sizeHint().expandedTo(QSize(0, 0));
}

// Does nothing without an existing engine, since there are then no solved frames to apply.
void layoutSubviews(QWidget *view)
{
    if (LayoutEngine *engine = LayoutEngine::existing(view))
        engine->applySubviewFrames(view);
}

} // namespace platform
