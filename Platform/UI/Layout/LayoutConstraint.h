#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Layout/LayoutTypes.h>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>

namespace platform
{

namespace detail
{
struct LayoutConstraintAccess;
}

class LayoutConstraint;
using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

/**
 * A linear relation between two layout items:
 * `firstItem.firstAttribute (relation) multiplier × secondItem.secondAttribute + constant`.
 *
 * Items are widgets or layout guides (platform::LayoutGuide) and are referred to weakly. Without a second item
 * (second attribute NotAnAttribute) the first attribute is related to the constant alone. A constraint takes
 * part in layout while it is installed in a view's constraint list (addConstraint(), or setActive(true), which
 * installs it on the nearest common ancestor of its items). Items, attributes, relation and multiplier are
 * fixed at creation; constant, priority, identifier and the archiving flag may change at any time, and a change
 * of an installed constraint re-solves incrementally. Main thread only.
 */
class PLATFORMUI_EXPORT LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint>
{
public:
    /** A new, inactive constraint with priority 1000 (required). */
    static LayoutConstraintPtr create(QObject *firstItem, LayoutAttribute firstAttribute, LayoutRelation relation, QObject *secondItem,
        LayoutAttribute secondAttribute, double multiplier = 1.0, double constant = 0.0);
    /** A constraint relating one attribute of `item` to a constant. */
    static LayoutConstraintPtr create(QObject *item, LayoutAttribute attribute, LayoutRelation relation, double constant);

    ~LayoutConstraint();
    LayoutConstraint(const LayoutConstraint &) = delete;
    LayoutConstraint &operator=(const LayoutConstraint &) = delete;

    QObject *firstItem() const { return m_firstItem.data(); }
    LayoutAttribute firstAttribute() const { return m_firstAttribute; }
    LayoutRelation relation() const { return m_relation; }
    QObject *secondItem() const { return m_secondItem.data(); }
    LayoutAttribute secondAttribute() const { return m_secondAttribute; }
    double multiplier() const { return m_multiplier; }

    double constant() const { return m_constant; }
    void setConstant(double constant);
    LayoutPriority priority() const { return m_priority; }
    /** Sets the priority, clamped to 1 … 1000. */
    void setPriority(LayoutPriority priority);
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    /** Whether the constraint belongs to a stored layout (false for constraints made in code). */
    bool shouldBeArchived() const { return m_shouldBeArchived; }
    void setShouldBeArchived(bool archived) { m_shouldBeArchived = archived; }

    /** True while the constraint is installed on a view. */
    bool isActive() const { return !m_installedView.isNull(); }
    /**
     * Activating installs the constraint on the nearest common ancestor of its items (the item itself when
     * there is one); a constraint whose items share no ancestor is reported and stays inactive. Deactivating
     * removes it from the view it is installed on.
     */
    void setActive(bool active);
    static void activate(const QList<LayoutConstraintPtr> &constraints);
    static void deactivate(const QList<LayoutConstraintPtr> &constraints);
    /** The view whose constraint list holds this constraint, or nullptr. */
    QWidget *installedView() const { return m_installedView.data(); }

    /** True when both items (the one item) still exist. */
    bool itemsAlive() const;
    /** True when `item` is one of the constraint's items (compared by identity, so also for a dying one). */
    bool refersTo(const QObject *item) const { return item && (item == m_firstIdentity || item == m_secondIdentity); }
    /** A readable form for logs: "QLabel(name).left == QWidget.left + 8 @999". */
    QString description() const;

private:
    LayoutConstraint() = default;
    friend struct detail::LayoutConstraintAccess;

    QPointer<QObject> m_firstItem;
    QPointer<QObject> m_secondItem;
    const QObject *m_firstIdentity = nullptr;
    const QObject *m_secondIdentity = nullptr;
    bool m_hasSecondItem = false;
    LayoutAttribute m_firstAttribute = LayoutAttribute::NotAnAttribute;
    LayoutAttribute m_secondAttribute = LayoutAttribute::NotAnAttribute;
    LayoutRelation m_relation = LayoutRelation::Equal;
    double m_multiplier = 1.0;
    double m_constant = 0.0;
    LayoutPriority m_priority = LayoutPriorities::Required;
    QString m_identifier;
    bool m_shouldBeArchived = false;
    QPointer<QWidget> m_installedView;
};

/** The attribute's name as the platform spells it ("left", "leading", "width", …). */
PLATFORMUI_EXPORT QString layoutAttributeName(LayoutAttribute attribute);

} // namespace platform
