/*
 * Lays out the widgets of one window by turning their constraints, content sizes and autoresizing
 * masks into a linear program and writing the solved frames back. A pass runs from a posted event
 * or on demand: it lets views update their constraints, syncs solver variables and constraints
 * with the widget tree, feeds in the sizes of the roots, then walks the tree from parent to child
 * setting frames. The sync is a full comparison only when the global layout generation has moved;
 * otherwise just dirty items are refreshed. A change counter ties things together: cached
 * measurements hold while it stands still, and Qt is told to ask for sizes again when it has
 * moved. The order matters, since items must exist before constraints on them are added and must
 * outlive those constraints in the solver.
 */
#include "LayoutEngine.h"

#include "ConstraintLayout.h"
#include "LayoutGuide.h"
#include "LayoutState_p.h"
#include "SimplexSolver.h"
#include "ViewLayout.h"

#include <Platform/UI/Animation/AnimationContext.h>
#include <Platform/UI/Logging.h>
#include <Platform/UI/Views/LayoutHooks.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace platform
{

namespace
{

using Var = SimplexSolver::VariableId;
using ConstraintId = SimplexSolver::ConstraintId;
using Expression = SimplexSolver::Expression;

// Registered at run time, so the number cannot collide with another event type registered through
// Qt in the same process.
const QEvent::Type LayoutPassEvent = QEvent::Type(QEvent::registerEventType());

/** Root positions are imposed from outside and beat every optional constraint; sizes push like a window drag. */
constexpr float RootPositionStrength = 1000.0f;
constexpr float RootSizeStrength = LayoutPriorities::DragThatCanResizeWindow;
constexpr double UnboundedProbe = 1.0e7;
constexpr double UnboundedThreshold = 1.0e6;

// Maps a window to its engine. of() and retire() rely on there being at most one entry per window,
// and the engine removes itself on destruction, so the table holds plain pointers.
QHash<const QWidget *, LayoutEngine *> &engines()
{
    static QHash<const QWidget *, LayoutEngine *> table;
    return table;
}

// The widget an item belongs to: the widget itself, or the owning view of a guide. Null for a null
// item and for an object that is neither.
QWidget *viewOf(const QObject *item)
{
    if (!item)
        return nullptr;
    if (item->isWidgetType())
        return static_cast<QWidget *>(const_cast<QObject *>(item));
    if (auto *guide = qobject_cast<const LayoutGuide *>(item))
        return guide->owningView();
    return nullptr;
}

// A guide takes the direction of its owning view. An item without a view counts as left-to-right.
bool isRightToLeft(const QObject *item)
{
    const QWidget *view = viewOf(item);
    return view && view->layoutDirection() == Qt::RightToLeft;
}

SimplexSolver::Relation solverRelation(LayoutRelation relation)
{
    switch (relation) {
    case LayoutRelation::LessThanOrEqual:
        return SimplexSolver::Relation::LessThanOrEqual;
    case LayoutRelation::GreaterThanOrEqual:
        return SimplexSolver::Relation::GreaterThanOrEqual;
    case LayoutRelation::Equal:
        break;
    }
    return SimplexSolver::Relation::Equal;
}

/** Children of `widget` that are widgets of the same window, as guarded pointers (callbacks may delete some). */
QList<QPointer<QWidget>> childWidgets(const QWidget *widget)
{
    QList<QPointer<QWidget>> result;
    for (QObject *child : widget->children()) {
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            result.append(static_cast<QWidget *>(child));
    }
    return result;
}

// Lists a parent before its children as plain pointers, so the list is valid only while no widget
// is deleted. Child windows are left out together with everything below them.
void collectPreOrder(QWidget *widget, std::vector<QWidget *> &out)
{
    out.push_back(widget);
    for (QObject *child : widget->children()) {
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            collectPreOrder(static_cast<QWidget *>(child), out);
    }
}

// Lists children before their parent, which lets a superview update its constraints after its
// subviews have. The pointers are guarded because the caller runs view callbacks while going
// through the list.
void collectPostOrder(QWidget *widget, QList<QPointer<QWidget>> &out)
{
    for (QObject *child : widget->children()) {
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            collectPostOrder(static_cast<QWidget *>(child), out);
    }
    out.append(widget);
}

// Halves go outwards on both sides of zero: 2.5 becomes 3 and -2.5 becomes -3.
double roundHalfAwayFromZero(double value)
{
    return std::round(value);
}

// Rounds up so content is not cut off, but forgives solver noise: 100.0000001 gives 100, while
// 100.2 gives 101.
int ceilToPoints(double value)
{
    return int(std::ceil(value - 1e-6));
}

} // namespace

// The engine's working state: the solver, the items and constraints mirrored into it, and the
// counters that tell when the mirror or a cached measurement is stale.
class LayoutEngine::Private
{
public:
    // Managed widgets get their frame from the solver. Roots are placed from outside and their
    // actual frame is fed in as edit variables. Guides have variables but no widget to place.
    enum class Role { Managed, Root, Guide };

    struct Item
    {
        QPointer<QObject> object;
        QWidget *widget = nullptr;
        Role role = Role::Managed;
        // The alignment rectangle in window coordinates, not the frame: alignmentRectInsets() lie
        // between the two. Constraints between items at different depths need no conversion this
        // way.
        Var x = 0, y = 0, w = 0, h = 0;

        std::vector<ConstraintId> sizeConstraints;
        bool sizeDirty = true;
        // A negative starting value that stands for "not read yet", so the first refreshSize()
        // finds a difference and creates the constraints.
        QSizeF intrinsic {-2, -2};
        // In the order horizontal hugging, horizontal compression resistance, vertical hugging,
        // vertical compression resistance; refreshSize() relies on these positions.
        std::array<float, 4> priorities {};
        QSize minimum, maximum;

        std::vector<ConstraintId> autoresizing;
        bool autoresizingDirty = true;
        /** The frame layout last gave the widget; another one means someone placed it by hand. */
        std::optional<QRect> applied;

        // Whether the four variables are registered as edit variables. They must be registered
        // before a value is suggested, and unregistered before the item changes role or goes away.
        bool edits = false;
        bool suggestedValid = false;
        // The rectangle last suggested to the solver, meaningful only while suggestedValid is set.
        // measure() also uses it to put the real size back after probing.
        QRectF suggested;
    };

    struct Entry
    {
        // A strong reference, so a constraint stays alive as long as the solver holds its
        // counterpart, and the raw pointer used as the map key stays valid.
        LayoutConstraintPtr constraint;
        ConstraintId id = 0;
        bool reported = false;
    };

    struct Measurement
    {
        // A change count that is not reached in practice, so a fresh slot does not pass for a
        // cached answer.
        quint64 change = ~quint64(0);
        QSize size;
    };

    explicit Private(LayoutEngine *engine, QWidget *window)
        : q(engine)
        , window(window)
    {
    }

    LayoutEngine *q;
    QPointer<QWidget> window;
    SimplexSolver solver;
    // Keyed by address, with the guarded pointer in Item telling whether the object still lives.
    // The map is node-based, so pointers from itemOf() survive the insertion of other items.
    std::unordered_map<const QObject *, Item> items;
    std::unordered_map<const LayoutConstraint *, Entry> entries;
    // One slot per kind of measurement, indexed by the value of Measure.
    std::unordered_map<const QWidget *, std::array<Measurement, 3>> measurements;
    QSet<const LayoutConstraint *> warned;
    // The layout generation the mirror was built from. The starting value forces a full sync, and
    // rebuild() sets it again for the same purpose.
    quint64 syncedGeneration = ~quint64(0);
    // Must be raised by whatever can alter a measured size. A missed increment leaves measure()
    // answering from its cache and Qt working with old size limits.
    quint64 changeCount = 1;
    // Starts one behind changeCount, so the first pass notifies Qt even if nothing else happens.
    quint64 notifiedChangeCount = 0;
    bool passScheduled = false;
    bool inPass = false;
    // Set while items and entries are being altered. It turns away nested calls, which would
    // otherwise walk half-updated maps.
    bool inSync = false;
    bool updateRequested = true;

    // Null for objects that take no part in layout, including a null object.
    Item *itemOf(const QObject *object)
    {
        const auto it = items.find(object);
        return it == items.end() ? nullptr : &it->second;
    }

    // Adds factor times the attribute, written in x, y, w and h, to the expression. Right is x + w
    // and CenterX is x + 0.5·w, so a factor of -2 on CenterX adds -2·x and -1·w. Leading and
    // trailing are first turned into left or right by the item's own direction, so the two sides
    // of one constraint may resolve differently.
    void addTerms(Expression &expression, const Item &item, LayoutAttribute attribute, double factor) const
    {
        // In a right-to-left layout leading and trailing are measured along the reversed x axis, so
        // "leading = superview's leading + 10" keeps the view 10 points in from the right edge.
        if (attribute == LayoutAttribute::Leading || attribute == LayoutAttribute::Trailing) {
            const bool leading = attribute == LayoutAttribute::Leading;
            if (isRightToLeft(item.object.data())) {
                attribute = leading ? LayoutAttribute::Right : LayoutAttribute::Left;
                // Negating the term turns the axis round. With two right-to-left items, leading =
                // leading + 10 becomes -(right1) + right2 - 10 = 0, so right1 lies 10 points left
                // of right2.
                factor = -factor;
            } else {
                attribute = leading ? LayoutAttribute::Left : LayoutAttribute::Right;
            }
        }
        auto push = [&](Var variable, double coefficient) { expression.terms.push_back({variable, coefficient * factor}); };
        switch (attribute) {
        case LayoutAttribute::Left:
            push(item.x, 1);
            break;
        case LayoutAttribute::Right:
            push(item.x, 1);
            push(item.w, 1);
            break;
        case LayoutAttribute::Top:
            push(item.y, 1);
            break;
        case LayoutAttribute::Bottom:
            push(item.y, 1);
            push(item.h, 1);
            break;
        case LayoutAttribute::Width:
            push(item.w, 1);
            break;
        case LayoutAttribute::Height:
            push(item.h, 1);
            break;
        case LayoutAttribute::CenterX:
            push(item.x, 1);
            push(item.w, 0.5);
            break;
        case LayoutAttribute::CenterY:
            push(item.y, 1);
            push(item.h, 0.5);
            break;
        case LayoutAttribute::Leading:
        case LayoutAttribute::Trailing:
        case LayoutAttribute::NotAnAttribute:
            break;
        }
    }

    // Moves everything to one side, so the solver compares the sum with zero: a.left = b.right + 8
    // becomes a.x - b.x - b.w - 8 = 0. Both items must already be in the map, because the lookups
    // are not checked; fullSync() creates them before it adds entries.
    Expression expressionFor(const LayoutConstraint &constraint)
    {
        Expression expression;
        addTerms(expression, *itemOf(constraint.firstItem()), constraint.firstAttribute(), 1.0);
        if (constraint.secondItem() && constraint.secondAttribute() != LayoutAttribute::NotAnAttribute)
            addTerms(expression, *itemOf(constraint.secondItem()), constraint.secondAttribute(), -constraint.multiplier());
        // The negated sign has to match constraintConstantChanged(), which replaces just this
        // number in the solver.
        expression.constant = -constraint.constant();
        return expression;
    }

    // For constraints the engine derives itself. An unsatisfied one is logged but its id is still
    // returned, so the owning item can remove it later like the others.
    ConstraintId addSolverConstraint(Expression expression, SimplexSolver::Relation relation, float strength)
    {
        bool satisfied = true;
        const ConstraintId id = solver.addConstraint(expression, relation, strength, &satisfied);
        if (!satisfied)
            qCWarning(lcPlatformUI) << "Unable to satisfy a required size or autoresizing constraint of a view; it is set aside";
        return id;
    }

    void removeAll(std::vector<ConstraintId> &ids)
    {
        for (ConstraintId id : ids)
            solver.removeConstraint(id);
        ids.clear();
    }

    // Returns the item for an object, creating its variables on first sight. When the role
    // differs, what the old role put into the solver is withdrawn and the item marked dirty, while
    // the variables stay, so constraints already using them remain valid.
    Item &ensureItem(QObject *object, Role role)
    {
        auto [it, inserted] = items.try_emplace(object);
        Item &item = it->second;
        if (inserted) {
            item.object = object;
            item.widget = object->isWidgetType() ? static_cast<QWidget *>(object) : nullptr;
            item.x = solver.addVariable();
            item.y = solver.addVariable();
            item.w = solver.addVariable();
            item.h = solver.addVariable();
            item.role = role;
            ++changeCount;
        } else if (item.role != role) {
            dropItemConstraints(item);
            item.role = role;
            item.sizeDirty = item.autoresizingDirty = true;
            ++changeCount;
        }
        return item;
    }

    void dropItemConstraints(Item &item)
    {
        removeAll(item.sizeConstraints);
        removeAll(item.autoresizing);
        // Without this reset refreshSize() would find unchanged values, return early and leave the
        // item without the size constraints just removed.
        item.intrinsic = QSizeF(-2, -2);
        if (item.edits) {
            for (Var variable : {item.x, item.y, item.w, item.h})
                solver.removeEditVariable(variable);
            item.edits = false;
            item.suggestedValid = false;
        }
    }

    // Constraints between items that use these variables must have left the solver already;
    // fullSync() and rebuild() both see to that first. For a guide the widget is null and the
    // measurement lookup finds nothing.
    void removeItem(std::unordered_map<const QObject *, Item>::iterator it)
    {
        Item &item = it->second;
        dropItemConstraints(item);
        for (Var variable : {item.x, item.y, item.w, item.h})
            solver.removeVariable(variable);
        measurements.erase(item.widget);
        items.erase(it);
        ++changeCount;
    }

    // A constraint that cannot be satisfied is kept as an entry too, so brokenConstraints() can
    // list it and a later change of constant or priority can reach it.
    void addEntry(const LayoutConstraintPtr &constraint)
    {
        bool satisfied = true;
        Entry entry {constraint, 0, false};
        entry.id = solver.addConstraint(expressionFor(*constraint), solverRelation(constraint->relation()), constraint->priority(), &satisfied);
        if (!satisfied)
            reportBroken(entry);
        entries.emplace(constraint.get(), std::move(entry));
        ++changeCount;
    }

    // Warns once for each entry, however often it fails. Removing and reinstalling a constraint
    // makes a new entry, which may warn again.
    void reportBroken(Entry &entry)
    {
        if (entry.reported)
            return;
        entry.reported = true;
        qCWarning(lcPlatformUI).noquote() << "Unable to simultaneously satisfy constraints. Will attempt to recover by breaking constraint"
                                          << entry.constraint->description();
    }

    /**
     * The role a widget gets when a constraint refers to it. Its frame comes from constraints when its
     * superview is (or can become) constraint-based; a widget that already has a ConstraintLayout and sits
     * in a Qt layout (or is the window) is a root whose constraints give Qt its size limits. Nothing else
     * takes part: a widget is never given a QLayout of its own here, since it may be a control with its own
     * insides. Answers nothing for such a widget; `placedByQtLayout` says whether a Qt layout holds it.
     */
    std::optional<Role> placeWidget(QWidget *widget, std::unordered_map<const QObject *, Role> &roles, bool *placedByQtLayout = nullptr)
    {
        // The first decision holds for the whole sync, so constraints that share a widget agree on
        // its role.
        if (const auto it = roles.find(widget); it != roles.end())
            return it->second;
        std::optional<Role> role;
        // The window counts as having no parent even if Qt reports one, so it can become a root
        // but not a managed widget.
        QWidget *parent = widget == window ? nullptr : widget->parentWidget();
        if (widget->window() != window) {
            role = std::nullopt;
        } else if (parent && (detail::constraintLayoutOf(parent) || !parent->QWidget::layout())) {
            // A QLayout constructed with a widget installs itself there and is owned by it. This
            // happens only for a parent without any layout, since Qt allows a widget just one.
            if (!parent->QWidget::layout())
                new ConstraintLayout(parent);
            role = Role::Managed;
        } else if (detail::constraintLayoutOf(widget)) {
            role = Role::Root;
        } else if (placedByQtLayout && parent) {
            *placedByQtLayout = true;
        }
        if (role)
            roles.emplace(widget, *role);
        return role;
    }

    // True when the item got a role. A guide is accepted only together with its owning view, which
    // is placed first and thereby gets an item of its own.
    bool placeItem(QObject *item, std::unordered_map<const QObject *, Role> &roles, bool *placedByQtLayout)
    {
        if (!item)
            return false;
        if (item->isWidgetType())
            return placeWidget(static_cast<QWidget *>(item), roles, placedByQtLayout).has_value();
        auto *guide = qobject_cast<LayoutGuide *>(item);
        QWidget *owner = guide ? guide->owningView() : nullptr;
        if (!owner || !placeWidget(owner, roles, placedByQtLayout))
            return false;
        roles.emplace(item, Role::Guide);
        return true;
    }

    // Brings items and entries in line with the constraint lists in the widget tree. It first
    // decides which constraints count and what role each object plays, then applies only the
    // differences, so surviving constraints keep their place in the solver. Removal runs
    // constraints first and items second; adding runs the other way round.
    void fullSync()
    {
        std::vector<QWidget *> widgets;
        collectPreOrder(window, widgets);
        std::vector<LayoutConstraintPtr> accepted;
        std::unordered_map<const QObject *, Role> roles;
        for (QWidget *widget : widgets) {
            const detail::ViewLayoutState *state = detail::layoutState(widget);
            if (!state)
                continue;
            for (const LayoutConstraintPtr &constraint : state->constraints) {
                // A constraint with a vanished item is passed over here and therefore leaves the
                // solver below, though it stays in the view's list.
                if (!constraint->itemsAlive())
                    continue;
                bool placedByQtLayout = false;
                // Both items must find a place. If the second fails, the first may already have
                // been given a role, and it then gets an item without this constraint.
                if (!placeItem(constraint->firstItem(), roles, &placedByQtLayout)
                    || (constraint->secondItem() && !placeItem(constraint->secondItem(), roles, &placedByQtLayout))) {
                    // Items in another window are usually views still being put together; a Qt layout is a mistake.
                    if (placedByQtLayout && !warned.contains(constraint.get())) {
                        warned.insert(constraint.get());
                        qCWarning(lcPlatformUI).noquote()
                            << "A constraint refers to a widget that a Qt layout places; it is ignored:" << constraint->description();
                    }
                    continue;
                }
                accepted.push_back(constraint);
            }
        }
        // Containers laid out by constraints whose own frame nothing here decides are roots. Collected after
        // placing the items, since placing installs ConstraintLayouts.
        widgets.clear();
        collectPreOrder(window, widgets);
        for (QWidget *widget : widgets) {
            if (ConstraintLayout *layout = detail::constraintLayoutOf(widget)) {
                const auto it = roles.find(widget);
                // No constraint mentions this container, so its frame is an input to the solver:
                // its subviews are laid out within the size it has.
                if (it == roles.end())
                    roles.emplace(widget, Role::Root);
                layout->setManagedByConstraints(it != roles.end() && it->second == Role::Managed);
            }
        }

        std::unordered_set<const LayoutConstraint *> wanted;
        for (const LayoutConstraintPtr &constraint : accepted)
            wanted.insert(constraint.get());
        // Entries go before items, because removing an item also removes the variables these
        // constraints use.
        for (auto it = entries.begin(); it != entries.end();) {
            if (!wanted.count(it->first)) {
                solver.removeConstraint(it->second.id);
                it = entries.erase(it);
                ++changeCount;
            } else {
                ++it;
            }
        }
        for (auto it = items.begin(); it != items.end();) {
            // The test of the guarded pointer also catches a new object at the address of a
            // deleted one: the old item is dropped here and ensureItem() starts afresh. Advancing
            // the iterator before the call keeps it valid through the erase.
            if (!it->second.object || !roles.count(it->first))
                removeItem(it++);
            else
                ++it;
        }
        // Each role needs its variables before the loop below builds expressions from them.
        for (const auto &[object, role] : roles)
            ensureItem(const_cast<QObject *>(object), role);
        for (const LayoutConstraintPtr &constraint : accepted) {
            if (!entries.count(constraint.get()))
                addEntry(constraint);
        }
        // Warnings are kept only for constraints that still exist in this window.
        for (auto it = warned.begin(); it != warned.end();) {
            bool present = false;
            for (QWidget *widget : widgets) {
                if (const detail::ViewLayoutState *state = detail::layoutState(widget)) {
                    for (const LayoutConstraintPtr &constraint : state->constraints)
                        present = present || constraint.get() == *it;
                }
            }
            it = present ? std::next(it) : warned.erase(it);
        }
        // Recorded at the end, so generation changes caused by the sync itself do not trigger
        // another full one.
        syncedGeneration = detail::layoutGeneration();
    }

    // A container without layout hooks reports no size of its own, because the constraints inside
    // it already determine how large it must be.
    QSizeF intrinsicSizeOf(QWidget *widget) const
    {
        if (detail::constraintLayoutOf(widget) && !layoutHooks(widget))
            return {NoIntrinsicMetric, NoIntrinsicMetric};
        return intrinsicContentSize(widget);
    }

    // Turns content size and explicit limits into constraints on w and h. When nothing differs
    // from the last reading it leaves the solver and the change count alone, so a mere
    // invalidation does not cost the cached measurements.
    void refreshSize(Item &item)
    {
        item.sizeDirty = false;
        QWidget *widget = item.widget;
        const QSizeF intrinsic = intrinsicSizeOf(widget);
        const std::array<float, 4> priorities {contentHuggingPriority(widget, Qt::Horizontal), contentCompressionResistancePriority(widget, Qt::Horizontal),
            contentHuggingPriority(widget, Qt::Vertical), contentCompressionResistancePriority(widget, Qt::Vertical)};
        // The Qt minimum and maximum are read only from widgets without a ConstraintLayout. For
        // the others neutral limits are used, which produce no constraints below.
        const bool explicitLimits = !detail::constraintLayoutOf(widget);
        const QSize minimum = explicitLimits ? widget->minimumSize() : QSize(0, 0);
        const QSize maximum = explicitLimits ? widget->maximumSize() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (intrinsic == item.intrinsic && priorities == item.priorities && minimum == item.minimum && maximum == item.maximum)
            return;
        removeAll(item.sizeConstraints);
        item.intrinsic = intrinsic;
        item.priorities = priorities;
        item.minimum = minimum;
        item.maximum = maximum;
        const QMarginsF insets = alignmentRectInsets(widget);
        // Expresses "variable (relation) value" in the solver's form by subtracting the value, and
        // records the id so the next refresh can remove it.
        auto bound = [&](Var variable, SimplexSolver::Relation relation, double value, float strength) {
            Expression expression;
            expression.terms.push_back({variable, 1.0});
            expression.constant = -value;
            item.sizeConstraints.push_back(addSolverConstraint(expression, relation, strength));
        };
        // A negative metric means there is no content size on that axis. Otherwise the size is
        // held from both sides: for a width of 80, w ≤ 80 at the hugging priority resists growing,
        // and w ≥ 80 at the compression resistance priority resists shrinking.
        if (intrinsic.width() >= 0) {
            bound(item.w, SimplexSolver::Relation::LessThanOrEqual, intrinsic.width(), priorities[0]);
            bound(item.w, SimplexSolver::Relation::GreaterThanOrEqual, intrinsic.width(), priorities[1]);
        }
        if (intrinsic.height() >= 0) {
            bound(item.h, SimplexSolver::Relation::LessThanOrEqual, intrinsic.height(), priorities[2]);
            bound(item.h, SimplexSolver::Relation::GreaterThanOrEqual, intrinsic.height(), priorities[3]);
        }
        // Qt limits apply to the frame while w is the alignment width, so the insets come off: a
        // minimum of 100 with insets of 3 on each side gives w ≥ 94.
        if (minimum.width() > 0)
            bound(item.w, SimplexSolver::Relation::GreaterThanOrEqual, minimum.width() - insets.left() - insets.right(), LayoutPriorities::Required);
        if (minimum.height() > 0)
            bound(item.h, SimplexSolver::Relation::GreaterThanOrEqual, minimum.height() - insets.top() - insets.bottom(), LayoutPriorities::Required);
        // QWIDGETSIZE_MAX is Qt's value for "no maximum", so it yields no constraint.
        if (maximum.width() < QWIDGETSIZE_MAX)
            bound(item.w, SimplexSolver::Relation::LessThanOrEqual, maximum.width() - insets.left() - insets.right(), LayoutPriorities::Required);
        if (maximum.height() < QWIDGETSIZE_MAX)
            bound(item.h, SimplexSolver::Relation::LessThanOrEqual, maximum.height() - insets.top() - insets.bottom(), LayoutPriorities::Required);
        ++changeCount;
    }

    /** The autoresizing mask as required constraints relative to the superview, from the baseline frame. */
    void refreshAutoresizing(Item &item)
    {
        item.autoresizingDirty = false;
        QWidget *widget = item.widget;
        detail::ViewLayoutState *state = detail::layoutState(widget);
        // A view without layout state counts as using its autoresizing mask; only a stored setting
        // turns that off.
        const bool translates = !state || state->translatesAutoresizingMask;
        removeAll(item.autoresizing);
        ++changeCount;
        if (!translates)
            return;
        QWidget *parent = widget->parentWidget();
        Item *parentItem = itemOf(parent);
        if (!parentItem)
            return;
        detail::ViewLayoutState &own = detail::ensureLayoutState(widget);
        // The baseline is the frame and superview size from which the mask measures growth. It is
        // taken once and kept across refreshes, as reading it anew after each resize would let
        // rounding errors add up. refreshItems() discards it when the widget was moved by hand.
        if (!own.hasBaseline) {
            own.hasBaseline = true;
            own.baselineFrame = QRectF(widget->geometry());
            own.baselineSuperviewSize = QSizeF(parent->size());
        }
        const QMarginsF insets = alignmentRectInsets(widget);
        const QMarginsF parentInsets = alignmentRectInsets(parent);
        const AutoresizingMask mask = own.autoresizingMask;
        // Builds one position and one size equation for an axis, both linear in the superview's
        // size, so a resize of the superview needs no new constraints.
        auto axis = [&](bool horizontal) {
            const double origin = horizontal ? own.baselineFrame.x() : own.baselineFrame.y();
            const double extent = horizontal ? own.baselineFrame.width() : own.baselineFrame.height();
            const double superExtent = horizontal ? own.baselineSuperviewSize.width() : own.baselineSuperviewSize.height();
            const bool flexibleLead = mask.testFlag(horizontal ? AutoresizingOption::FlexibleLeftMargin : AutoresizingOption::FlexibleTopMargin);
            const bool flexibleSize = mask.testFlag(horizontal ? AutoresizingOption::FlexibleWidth : AutoresizingOption::FlexibleHeight);
            const bool flexibleTrail = mask.testFlag(horizontal ? AutoresizingOption::FlexibleRightMargin : AutoresizingOption::FlexibleBottomMargin);
            const int flexible = int(flexibleLead) + int(flexibleSize) + int(flexibleTrail);
            // The flexible parts share the superview's growth equally. With no flexible part both
            // factors are zero, and the view keeps its offset from the leading edge and its size.
            const double share = flexible ? 1.0 / flexible : 0.0;
            const double insetLead = horizontal ? insets.left() : insets.top();
            const double insetTrail = horizontal ? insets.right() : insets.bottom();
            const double parentLead = horizontal ? parentInsets.left() : parentInsets.top();
            const double parentTrail = horizontal ? parentInsets.right() : parentInsets.bottom();
            const Var position = horizontal ? item.x : item.y;
            const Var size = horizontal ? item.w : item.h;
            const Var parentPosition = horizontal ? parentItem->x : parentItem->y;
            const Var parentSize = horizontal ? parentItem->w : parentItem->h;
            // frame position relative to the superview = origin + k·(superview frame extent − baseline extent)
            const double kPosition = flexibleLead ? share : 0.0;
            Expression positionExpression;
            positionExpression.terms = {{position, 1.0}, {parentPosition, -1.0}, {parentSize, -kPosition}};
            // The inset terms convert between frames and alignment rectangles on both sides;
            // without them a view with insets would sit off its baseline position.
            positionExpression.constant = -(origin + insetLead - parentLead + kPosition * (parentLead + parentTrail - superExtent));
            item.autoresizing.push_back(addSolverConstraint(positionExpression, SimplexSolver::Relation::Equal, LayoutPriorities::Required));
            // For example, without insets: a view 100 wide in a superview of 200 with flexible
            // width and right margin has a share of 0.5. At a superview width of 300 the size is
            // 0.5·300 + 100 - 0.5·200 = 150, and the other 50 go to the margin.
            const double kSize = flexibleSize ? share : 0.0;
            Expression sizeExpression;
            sizeExpression.terms = {{size, 1.0}, {parentSize, -kSize}};
            sizeExpression.constant = -(extent - insetLead - insetTrail + kSize * (parentLead + parentTrail - superExtent));
            item.autoresizing.push_back(addSolverConstraint(sizeExpression, SimplexSolver::Relation::Equal, LayoutPriorities::Required));
        };
        axis(true);
        axis(false);
    }

    // Registers a root's variables for suggestions. Position outweighs size, so a root too small
    // for its content is enlarged by the solver rather than shifted.
    void ensureEdits(Item &item)
    {
        if (item.edits)
            return;
        solver.addEditVariable(item.x, RootPositionStrength);
        solver.addEditVariable(item.y, RootPositionStrength);
        solver.addEditVariable(item.w, RootSizeStrength);
        solver.addEditVariable(item.h, RootSizeStrength);
        item.edits = true;
        item.suggestedValid = false;
        ++changeCount;
    }

    // Updates what each role needs before solving: managed widgets their size and mask
    // constraints, roots their edit variables. Guides need nothing, being defined by entries
    // alone.
    void refreshItems()
    {
        for (auto &[object, item] : items) {
            if (!item.object)
                continue;
            if (item.role == Role::Managed && item.widget) {
                // A frame other than the one last applied counts as a new placement by hand. For a
                // view driven by its mask that frame becomes the next baseline; for other views
                // the constraints simply win again.
                if (item.applied && item.widget->geometry() != *item.applied) {
                    item.applied.reset();
                    if (detail::ViewLayoutState *state = detail::layoutState(item.widget); state && state->translatesAutoresizingMask) {
                        state->hasBaseline = false;
                        item.autoresizingDirty = true;
                    }
                }
                if (item.sizeDirty)
                    refreshSize(item);
                if (item.autoresizingDirty)
                    refreshAutoresizing(item);
            } else if (item.role == Role::Root) {
                ensureEdits(item);
            }
        }
    }

    // To be called before solved values are read. It is cheap when nothing has changed, and a
    // nested call returns at once without having synced.
    void sync()
    {
        if (!window || inSync)
            return;
        inSync = true;
        if (syncedGeneration != detail::layoutGeneration())
            fullSync();
        refreshItems();
        inSync = false;
    }

    QRectF alignmentRectOf(const Item &item) const { return QRectF(solver.value(item.x), solver.value(item.y), solver.value(item.w), solver.value(item.h)); }

    // Feeds a root's real geometry to the solver as an alignment rectangle in window coordinates.
    // The window itself sits at 0, 0 whatever its place on the screen.
    void suggestRoot(Item &item)
    {
        QWidget *widget = item.widget;
        if (!widget || !item.edits)
            return;
        const QPoint origin = widget == window ? QPoint(0, 0) : widget->mapTo(window, QPoint(0, 0));
        const QRectF rect = QRectF(QPointF(origin), QSizeF(widget->size())) - alignmentRectInsets(widget);
        // Skipping an unchanged rectangle avoids needless solving. It relies on the solver still
        // holding these values, which is why measure() restores them.
        if (item.suggestedValid && rect == item.suggested)
            return;
        item.suggested = rect;
        item.suggestedValid = true;
        solver.suggestValue(item.x, rect.x());
        solver.suggestValue(item.y, rect.y());
        solver.suggestValue(item.w, rect.width());
        solver.suggestValue(item.h, rect.height());
    }

    /** The frame's edges in window coordinates, each rounded to whole points. */
    QRect roundedFrameInWindow(const Item &item) const
    {
        const QRectF frame = alignmentRectOf(item) + alignmentRectInsets(item.widget);
        const int left = int(roundHalfAwayFromZero(frame.left()));
        const int top = int(roundHalfAwayFromZero(frame.top()));
        const int right = int(roundHalfAwayFromZero(frame.left() + frame.width()));
        const int bottom = int(roundHalfAwayFromZero(frame.top() + frame.height()));
        return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
    }

    // The frame relative to the superview, as setGeometry() takes it, or nothing for a widget that
    // is not managed or whose parent has no item. Both frames are rounded in the window before
    // subtracting: a parent at 10.4 and a child at 20.8 give 21 - 10 = 11, so the child's edge
    // lands on its rounded window position.
    std::optional<QRect> frameOf(const QWidget *widget)
    {
        const Item *item = itemOf(widget);
        if (!item || item->role != Role::Managed)
            return std::nullopt;
        const Item *parent = itemOf(widget->parentWidget());
        if (!parent)
            return std::nullopt;
        const QRect frame = roundedFrameInWindow(*item);
        const QRect parentFrame = roundedFrameInWindow(*parent);
        return frame.translated(-parentFrame.topLeft());
    }

    void applyFrames(QWidget *container)
    {
        const detail::PlacingWidgets placing;
        AnimationContext *animation = AnimationContext::current();
        // Setting a frame sends move and resize events at once, and their handlers may delete
        // siblings; hence the guarded list and the check for each child.
        for (const QPointer<QWidget> &child : childWidgets(container)) {
            if (!child)
                continue;
            const std::optional<QRect> frame = frameOf(child);
            if (!frame)
                continue;
            if (*frame == child->geometry()) {
                // A child already in place is noted as well, so a later move by hand can be
                // recognised.
                if (Item *item = itemOf(child))
                    item->applied = *frame;
                continue;
            }
            if (animation && animation->allowsImplicitAnimation()) {
                animation->setFrame(child, *frame);
            } else {
                child->setGeometry(*frame);
                // Reads the geometry back instead of storing the request, because Qt clamps it to
                // the widget's minimum and maximum. Storing the request would make refreshItems()
                // mistake the clamped frame for a placement by hand.
                if (Item *item = itemOf(child))
                    item->applied = child->geometry();
            }
        }
    }

    // Lets visit() find containers whose solution moved although nobody marked them, for instance
    // after a change to a constant.
    bool subviewFramesDiffer(QWidget *container)
    {
        for (const QPointer<QWidget> &child : childWidgets(container)) {
            const std::optional<QRect> frame = frameOf(child);
            if (frame && *frame != child->geometry())
                return true;
        }
        return false;
    }

    // Lays out one view and then its subviews. Going from the top down means a superview has its
    // new frame before the views inside it are handled.
    void visit(QWidget *widget)
    {
        detail::ViewLayoutState *state = detail::layoutState(widget);
        LayoutHooks *hooks = layoutHooks(widget);
        const bool container = detail::constraintLayoutOf(widget) && itemOf(widget);
        bool run = state && state->needsLayout;
        if (!run && container)
            run = subviewFramesDiffer(widget);
        if (run) {
            // Cleared before the callback, so a view that asks for layout again from within it
            // keeps its request for the next pass.
            if (state)
                state->needsLayout = false;
            try {
                // A view with hooks decides for itself when its subviews get their frames; the
                // others have them applied directly.
                if (hooks)
                    hooks->layout();
                else
                    applyFrames(widget);
            } catch (const std::exception &error) {
                // An exception is contained to the view that threw it, and the walk continues with
                // its subviews.
                qCCritical(lcPlatformUI) << "layout() of" << widget << "threw:" << error.what();
            }
        }
        // The list is made after the layout call, so subviews added there are visited in the same
        // pass.
        for (const QPointer<QWidget> &child : childWidgets(widget)) {
            if (child)
                visit(child);
        }
    }

    // Calls updateConstraints() on the views that asked for it, repeating until a round finds
    // none. It does nothing when neither a request nor a new generation has come up since the last
    // sync.
    void updateConstraintsIfNeeded()
    {
        if (!window || (!updateRequested && syncedGeneration == detail::layoutGeneration()))
            return;
        updateRequested = false;
        // Views may ask again while updating (a superview reacting to a subview); a few rounds settle it.
        for (int round = 0; round < 8; ++round) {
            QList<QPointer<QWidget>> order;
            // Gathered anew each round, since the callbacks may add or remove views.
            collectPostOrder(window, order);
            bool any = false;
            for (const QPointer<QWidget> &widget : order) {
                if (!widget)
                    continue;
                LayoutHooks *hooks = layoutHooks(widget);
                if (!hooks)
                    continue;
                detail::ViewLayoutState &state = detail::ensureLayoutState(widget);
                if (!state.needsUpdateConstraints)
                    continue;
                // Reset before the call, so a request made during the update survives into the
                // next round.
                state.needsUpdateConstraints = false;
                any = true;
                try {
                    hooks->updateConstraints();
                } catch (const std::exception &error) {
                    qCCritical(lcPlatformUI) << "updateConstraints() of" << widget.data() << "threw:" << error.what();
                }
            }
            if (!any)
                return;
        }
        qCWarning(lcPlatformUI) << "Views kept asking for constraint updates; layout goes on with what they have";
    }

    // Tells Qt that the size limits of the roots may have changed. Only roots matter, because
    // managed widgets take their size from the solver rather than from a Qt layout.
    void notifyQtIfSizesChanged()
    {
        if (notifiedChangeCount == changeCount)
            return;
        notifiedChangeCount = changeCount;
        const ConstraintLayout::SelfInvalidation guard;
        for (auto &[object, item] : items) {
            if (item.role != Role::Root || !item.object)
                continue;
            // The layout drops its cached sizes first; updateGeometry() then makes the surrounding
            // Qt layout ask for them again.
            if (ConstraintLayout *layout = detail::constraintLayoutOf(item.widget))
                layout->invalidate();
            item.widget->updateGeometry();
        }
    }

    // One complete pass: constraint updates, sync, root sizes, frames, and the notice to Qt. A
    // call made during a pass returns without effect.
    void runPass()
    {
        if (!window || inPass)
            return;
        if (!window->isWindow()) {
            // The views were put together on their own and have since joined a window with its own engine.
            q->retire();
            return;
        }
        inPass = true;
        updateConstraintsIfNeeded();
        sync();
        // The suggestions come before the walk, as the frames read there have to reflect the
        // current root sizes.
        for (auto &[object, item] : items) {
            if (item.role == Role::Root && item.object)
                suggestRoot(item);
        }
        visit(window);
        // Cleared before Qt is notified, so a measurement asked for in response is treated as
        // coming from outside a pass.
        inPass = false;
        notifyQtIfSizesChanged();
    }
};

// The window is the QObject parent and therefore deletes the engine. Registering happens here, so
// of() finds the engine as soon as it exists.
LayoutEngine::LayoutEngine(QWidget *window)
    : QObject(window)
    , d(std::make_unique<Private>(this, window))
{
    engines().insert(window, this);
    detail::ensureLayoutMonitor();
}

LayoutEngine::~LayoutEngine()
{
    // Searches by engine rather than by window, because the guarded pointer may already be null
    // when the window destroys its children.
    for (auto it = engines().begin(); it != engines().end();) {
        if (it.value() == this)
            it = engines().erase(it);
        else
            ++it;
    }
}

// Finds the engine of the widget's current window or creates one. existing() makes the same lookup
// without creating anything.
LayoutEngine *LayoutEngine::of(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *window = widget->window();
    if (LayoutEngine *engine = engines().value(window))
        return engine;
    return new LayoutEngine(window);
}

LayoutEngine *LayoutEngine::existing(const QWidget *widget)
{
    return widget ? engines().value(widget->window()) : nullptr;
}

// Looks up exactly the widget given, without going to its top-level window, so it also finds an
// engine whose widget has since been put inside another window.
LayoutEngine *LayoutEngine::registered(const QWidget *window)
{
    return engines().value(window);
}

// Hands over to the engine of the window the views now belong to, creating it if needed.
void LayoutEngine::retire()
{
    engines().remove(d->window);
    if (QWidget *window = d->window)
        LayoutEngine::of(window)->scheduleLayout();
    // Deferred because runPass() calls this from within the engine, whose members are still in use
    // on the stack.
    deleteLater();
}

QWidget *LayoutEngine::window() const
{
    return d->window;
}

// Any number of requests before the event arrives lead to a single pass. The flag is cleared just
// before that pass starts, so requests made during it post a new event.
void LayoutEngine::scheduleLayout()
{
    // Asked during a pass (a view's layout() marking another view), it runs once more afterwards; the
    // resizes a pass makes itself do not ask.
    if (d->passScheduled)
        return;
    d->passScheduled = true;
    QCoreApplication::postEvent(this, new QEvent(LayoutPassEvent));
}

void LayoutEngine::layoutNow()
{
    d->runPass();
}

// Sets the request flag first, since the update would otherwise return early when nothing is known
// to have changed.
void LayoutEngine::updateConstraintsNow()
{
    d->updateRequested = true;
    d->updateConstraintsIfNeeded();
}

bool LayoutEngine::isInLayoutPass() const
{
    return d->inPass;
}

// Finds a root's size by suggesting an extreme one, reading what the constraints allow, and
// putting the real size back. The answer is an invalid size during a sync or when the widget is
// not a root, and it is cached until the change count moves.
QSize LayoutEngine::measure(QWidget *root, Measure measure)
{
    if (d->inSync)
        return {};
    if (!d->inPass)
        d->updateConstraintsIfNeeded();
    d->sync();
    Private::Item *item = d->itemOf(root);
    if (!item || item->role != Private::Role::Root || !item->edits)
        return {};
    Private::Measurement &cached = d->measurements[root][std::size_t(measure)];
    if (cached.change == d->changeCount)
        return cached.size;

    // Makes sure the solver and the remembered rectangle agree with the real widget, so there is a
    // correct size to return to.
    d->suggestRoot(*item);
    const QRectF actual = item->suggested;
    SimplexSolver &solver = d->solver;
    double width = 0.0;
    double height = 0.0;
    switch (measure) {
    case Measure::Fitting:
        // Weakening the pull towards zero lets content priorities above the fitting strength hold
        // their size. The minimum measurement below keeps the normal root strength instead, so
        // weaker priorities give way and the result may be smaller.
        solver.setEditStrength(item->w, LayoutPriorities::FittingSizeCompression);
        solver.setEditStrength(item->h, LayoutPriorities::FittingSizeCompression);
        solver.suggestValue(item->w, 0.0);
        solver.suggestValue(item->h, 0.0);
        width = solver.value(item->w);
        height = solver.value(item->h);
        solver.setEditStrength(item->w, RootSizeStrength);
        solver.setEditStrength(item->h, RootSizeStrength);
        break;
    case Measure::Minimum:
        solver.suggestValue(item->w, 0.0);
        solver.suggestValue(item->h, 0.0);
        width = solver.value(item->w);
        height = solver.value(item->h);
        break;
    case Measure::Maximum:
        // Suggests a size far beyond any real one. If the constraints do not stop it, the solved
        // value stays near the probe and is read as unlimited further down.
        solver.suggestValue(item->w, UnboundedProbe);
        solver.suggestValue(item->h, UnboundedProbe);
        width = solver.value(item->w);
        height = solver.value(item->h);
        break;
    }
    // Without this the solver would keep the probe, while suggestRoot() would see an unchanged
    // rectangle and not correct it.
    solver.suggestValue(item->w, actual.width());
    solver.suggestValue(item->h, actual.height());

    const QMarginsF insets = alignmentRectInsets(root);
    // Converts a solved extent to whole points: 120.3 gives 121, a negative value gives 0, and a
    // value at or above the threshold becomes Qt's "no maximum".
    auto points = [](double value) { return value >= UnboundedThreshold ? QWIDGETSIZE_MAX : std::clamp(ceilToPoints(value), 0, QWIDGETSIZE_MAX); };
    // The solver works on the alignment rectangle, so the insets are added to get the frame size
    // Qt expects.
    const QSize size(points(width + insets.left() + insets.right()), points(height + insets.top() + insets.bottom()));
    cached = {d->changeCount, size};
    return size;
}

// Gives the frame a managed widget would receive, relative to its superview, without moving it.
std::optional<QRect> LayoutEngine::solvedFrame(const QWidget *widget)
{
    d->sync();
    return d->frameOf(widget);
}

// Works for guides as well as widgets. The result is in window coordinates and unrounded, unlike
// solvedFrame().
std::optional<QRectF> LayoutEngine::solvedAlignmentRect(const QObject *item)
{
    d->sync();
    const Private::Item *entry = d->itemOf(item);
    if (!entry)
        return std::nullopt;
    return d->alignmentRectOf(*entry);
}

// Applies frames to the direct subviews of one container only; deeper levels are reached by the
// pass as it visits them.
void LayoutEngine::applySubviewFrames(QWidget *container)
{
    d->sync();
    d->applyFrames(container);
}

QList<LayoutConstraintPtr> LayoutEngine::brokenConstraints()
{
    d->sync();
    QList<LayoutConstraintPtr> broken;
    for (const auto &[key, entry] : d->entries) {
        if (d->solver.isBroken(entry.id))
            broken.append(entry.constraint);
    }
    return broken;
}

qsizetype LayoutEngine::solverConstraintCount() const
{
    return d->solver.constraintCount();
}

void LayoutEngine::constraintUpdateRequested()
{
    d->updateRequested = true;
    scheduleLayout();
}

// Passes a new constant to the solver without rebuilding the constraint. One that has no entry
// needs nothing here, since addEntry() reads the current constant when it is taken in.
void LayoutEngine::constraintConstantChanged(LayoutConstraint *constraint)
{
    const auto it = d->entries.find(constraint);
    if (it == d->entries.end())
        return;
    // Same sign as in expressionFor(), where the constant sits on the left-hand side: a gap of 8
    // is stored as -8.
    if (!d->solver.setConstant(it->second.id, -constraint->constant()))
        d->reportBroken(it->second);
    ++d->changeCount;
    scheduleLayout();
}

// Changes the strength in place. Raising it, say to required, may make the constraint
// unsatisfiable, which is then reported like a conflict on adding.
void LayoutEngine::constraintPriorityChanged(LayoutConstraint *constraint)
{
    const auto it = d->entries.find(constraint);
    if (it == d->entries.end())
        return;
    if (!d->solver.setStrength(it->second.id, constraint->priority()))
        d->reportBroken(it->second);
    ++d->changeCount;
    scheduleLayout();
}

void LayoutEngine::itemChanged(QWidget *widget)
{
    if (Private::Item *item = d->itemOf(widget))
        item->sizeDirty = item->autoresizingDirty = true;
    // Raised even when the widget has no item or is a root, which refreshSize() does not handle,
    // so cached measurements are dropped in those cases too.
    ++d->changeCount;
    scheduleLayout();
}

// Empties the mirror so the next sync builds it from nothing. Constraints leave the solver before
// the variables they use.
void LayoutEngine::rebuild()
{
    for (auto &[key, entry] : d->entries)
        d->solver.removeConstraint(entry.id);
    d->entries.clear();
    while (!d->items.empty())
        d->removeItem(d->items.begin());
    // Needed because the global generation has not changed, and sync() would otherwise take the
    // emptied maps for up to date.
    d->syncedGeneration = ~quint64(0);
    scheduleLayout();
}

// Answers from the last sync without starting one, so a constraint added since then is not yet
// reflected.
bool LayoutEngine::managesWidget(const QWidget *widget) const
{
    const auto it = d->items.find(widget);
    return it != d->items.end() && it->second.role == Private::Role::Managed;
}

// Marks the direct subviews for a new size reading. The change count stays as it is; refreshSize()
// raises it only if a size, limit or priority really differs, which keeps repeated invalidations
// from setting off further notices to Qt.
void LayoutEngine::containerInvalidated(QWidget *container)
{
    for (const QPointer<QWidget> &child : childWidgets(container)) {
        if (Private::Item *item = d->itemOf(child))
            item->sizeDirty = true;
    }
    scheduleLayout();
}

bool LayoutEngine::event(QEvent *event)
{
    if (event->type() == LayoutPassEvent) {
        // Cleared before the pass, so a view that requests layout during it gets another pass.
        d->passScheduled = false;
        try {
            d->runPass();
        } catch (const std::exception &error) {
            // The exception skipped the reset at the end of runPass(); with the flag still set,
            // each later pass would return at once. Exceptions are caught here because Qt does not
            // support them leaving an event handler.
            d->inPass = false;
            qCCritical(lcPlatformUI) << "Layout pass failed:" << error.what();
        }
        return true;
    }
    return QObject::event(event);
}

} // namespace platform
