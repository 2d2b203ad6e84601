/*
 * Holds one relation, first = multiplier × second + constant (or <=, >=), and manages when it
 * applies. create() leaves it inactive; setActive() picks the view to hold it and calls
 * addConstraint() or removeConstraint(). m_installedView links it to that view, and through it the
 * setters reach the engine. Items can disappear during a constraint's life, so code here checks
 * them before use.
 */
#include "LayoutConstraint.h"

#include "LayoutEngine.h"
#include "LayoutGuide.h"
#include "LayoutState_p.h"
#include "ViewLayout.h"

#include <Platform/UI/Logging.h>

#include <QtWidgets/QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

// A layout guide counts as the view that owns it; an object that is neither widget nor guide has
// no view.
QWidget *viewOfItem(QObject *item)
{
    if (!item)
        return nullptr;
    if (item->isWidgetType())
        return static_cast<QWidget *>(item);
    if (auto *guide = qobject_cast<LayoutGuide *>(item))
        return guide->owningView();
    return nullptr;
}

// Walks up from a, counting a itself, so a widget and its child give the widget, and two siblings
// give their parent. If one view is missing, the other is the answer.
QWidget *nearestCommonAncestor(QWidget *a, QWidget *b)
{
    if (!a || !b)
        return a ? a : b;
    for (QWidget *candidate = a; candidate; candidate = candidate->parentWidget()) {
        if (candidate == b || candidate->isAncestorOf(b))
            return candidate;
        // The window itself has been tested by now. Widgets in different windows have no common
        // ancestor here.
        if (candidate->isWindow())
            break;
    }
    return nullptr;
}

QString itemName(const QObject *item)
{
    if (!item)
        return QStringLiteral("(gone)");
    QString name = QString::fromLatin1(item->metaObject()->className());
    if (!item->objectName().isEmpty())
        name += u'(' + item->objectName() + u')';
    return name;
}

} // namespace

QString layoutAttributeName(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::NotAnAttribute:
        return QStringLiteral("notAnAttribute");
    case LayoutAttribute::Left:
        return QStringLiteral("left");
    case LayoutAttribute::Right:
        return QStringLiteral("right");
    case LayoutAttribute::Top:
        return QStringLiteral("top");
    case LayoutAttribute::Bottom:
        return QStringLiteral("bottom");
    case LayoutAttribute::Leading:
        return QStringLiteral("leading");
    case LayoutAttribute::Trailing:
        return QStringLiteral("trailing");
    case LayoutAttribute::Width:
        return QStringLiteral("width");
    case LayoutAttribute::Height:
        return QStringLiteral("height");
    case LayoutAttribute::CenterX:
        return QStringLiteral("centerX");
    case LayoutAttribute::CenterY:
        return QStringLiteral("centerY");
    }
    // Reached only by a value outside the enumeration; without a default case the compiler can
    // point out a new attribute missing above.
    return QString();
}

LayoutConstraintPtr LayoutConstraint::create(QObject *firstItem, LayoutAttribute firstAttribute, LayoutRelation relation, QObject *secondItem,
    LayoutAttribute secondAttribute, double multiplier, double constant)
{
    // The mistake is only reported: the caller still gets an object, and itemsAlive() is false if
    // the first item is null.
    if (!firstItem || firstAttribute == LayoutAttribute::NotAnAttribute)
        qCCritical(lcPlatformUI) << "A layout constraint needs a first item and attribute";
    // A shared_ptr has to own the object, because setActive() calls shared_from_this().
    auto constraint = std::shared_ptr<LayoutConstraint>(new LayoutConstraint);
    constraint->m_firstItem = firstItem;
    constraint->m_firstIdentity = firstItem;
    constraint->m_firstAttribute = firstAttribute;
    constraint->m_relation = relation;
    // The second side needs both item and attribute; with either missing, the constraint relates
    // the first item to the constant alone.
    if (secondAttribute != LayoutAttribute::NotAnAttribute && secondItem) {
        constraint->m_secondItem = secondItem;
        constraint->m_secondIdentity = secondItem;
        // Remembered separately so that a second item that has gone can be told from one that was
        // never given.
        constraint->m_hasSecondItem = true;
        constraint->m_secondAttribute = secondAttribute;
    }
    constraint->m_multiplier = multiplier;
    constraint->m_constant = constant;
    return constraint;
}

LayoutConstraintPtr LayoutConstraint::create(QObject *item, LayoutAttribute attribute, LayoutRelation relation, double constant)
{
    return create(item, attribute, relation, nullptr, LayoutAttribute::NotAnAttribute, 1.0, constant);
}

LayoutConstraint::~LayoutConstraint() = default;

void LayoutConstraint::setConstant(double constant)
{
    if (constant == m_constant)
        return;
    // Stored before the engine is told, so it can read the new value from the constraint.
    m_constant = constant;
    if (LayoutEngine *engine = LayoutEngine::existing(m_installedView))
        engine->constraintConstantChanged(this);
}

void LayoutConstraint::setPriority(LayoutPriority priority)
{
    // Clamped before the comparison, so asking for 0 when the priority is already 1 changes
    // nothing.
    priority = std::clamp(priority, 1.0f, LayoutPriorities::Required);
    if (priority == m_priority)
        return;
    m_priority = priority;
    if (LayoutEngine *engine = LayoutEngine::existing(m_installedView))
        engine->constraintPriorityChanged(this);
}

bool LayoutConstraint::itemsAlive() const
{
    return m_firstItem && (!m_hasSecondItem || m_secondItem);
}

void LayoutConstraint::setActive(bool active)
{
    if (active == isActive())
        return;
    if (!active) {
        // Uses the recorded view instead of searching again, as the widgets may have been
        // reparented since. The temporary shared pointer keeps this object alive through the call
        // even if the view held the last reference.
        removeConstraint(m_installedView, shared_from_this());
        return;
    }
    QWidget *first = viewOfItem(m_firstItem);
    QWidget *second = m_hasSecondItem ? viewOfItem(m_secondItem) : nullptr;
    // With no second item, the constraint goes to the first item's own view.
    QWidget *ancestor = m_hasSecondItem ? nearestCommonAncestor(first, second) : first;
    // Views in different windows, or items without a view, end here and the constraint stays
    // inactive.
    if (!ancestor) {
        qCCritical(lcPlatformUI).noquote() << "Unable to activate a constraint whose items have no common ancestor:" << description();
        return;
    }
    addConstraint(ancestor, shared_from_this());
}

// Each constraint is activated on its own, so one that fails does not stop the rest. The list must
// hold no null pointers.
void LayoutConstraint::activate(const QList<LayoutConstraintPtr> &constraints)
{
    for (const LayoutConstraintPtr &constraint : constraints)
        constraint->setActive(true);
}

void LayoutConstraint::deactivate(const QList<LayoutConstraintPtr> &constraints)
{
    for (const LayoutConstraintPtr &constraint : constraints)
        constraint->setActive(false);
}

// Gives text such as "QLabel(title).leading == QWidget.leading + 8 @750". A multiplier of 1, a
// constant of 0 beside a second item, and the required priority are left out.
QString LayoutConstraint::description() const
{
    QString text = itemName(m_firstItem) + u'.' + layoutAttributeName(m_firstAttribute);
    switch (m_relation) {
    case LayoutRelation::LessThanOrEqual:
        text += u" <= "_s;
        break;
    case LayoutRelation::Equal:
        text += u" == "_s;
        break;
    case LayoutRelation::GreaterThanOrEqual:
        text += u" >= "_s;
        break;
    }
    if (m_hasSecondItem) {
        if (m_multiplier != 1.0)
            text += QString::number(m_multiplier) + u" * "_s;
        text += itemName(m_secondItem) + u'.' + layoutAttributeName(m_secondAttribute);
        // The sign is written as the operator, so -8 reads " - 8" rather than " + -8".
        if (m_constant != 0.0)
            text += (m_constant < 0 ? u" - "_s : u" + "_s) + QString::number(std::abs(m_constant));
    } else {
        text += QString::number(m_constant);
    }
    if (m_priority != LayoutPriorities::Required)
        text += u" @"_s + QString::number(double(m_priority));
    if (!m_identifier.isEmpty())
        text += u" ("_s + m_identifier + u')';
    return text;
}

// Only records the view and installs nothing. The setters and deactivation rely on it, so it must
// match the view that really holds the constraint.
void detail::LayoutConstraintAccess::setInstalledView(LayoutConstraint &constraint, QWidget *view)
{
    constraint.m_installedView = view;
}

} // namespace platform
