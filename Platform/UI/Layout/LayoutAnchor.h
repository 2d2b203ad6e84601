#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Layout/LayoutConstraint.h>

namespace platform
{

/**
 * One attribute of a layout item, for building constraints in one call:
 * `LayoutAnchor(label, LayoutAttribute::Leading).constraintEqualTo({box, LayoutAttribute::Leading}, 8)`.
 * The constraints come back inactive. Relating a horizontal anchor to a vertical one, or a position to a size,
 * is reported as a programmer error and gives no constraint.
 */
class PLATFORMUI_EXPORT LayoutAnchor
{
public:
    LayoutAnchor(QObject *item, LayoutAttribute attribute)
        : m_item(item)
        , m_attribute(attribute)
    {
    }

    QObject *item() const { return m_item; }
    LayoutAttribute attribute() const { return m_attribute; }

    LayoutConstraintPtr constraintEqualTo(const LayoutAnchor &other, double constant = 0.0) const;
    LayoutConstraintPtr constraintGreaterThanOrEqualTo(const LayoutAnchor &other, double constant = 0.0) const;
    LayoutConstraintPtr constraintLessThanOrEqualTo(const LayoutAnchor &other, double constant = 0.0) const;
    /** For width and height anchors: this = multiplier × other + constant. */
    LayoutConstraintPtr constraintEqualTo(const LayoutAnchor &other, double multiplier, double constant) const;
    /** For width and height anchors: this (relation) constant. */
    LayoutConstraintPtr constraintEqualToConstant(double constant) const;
    LayoutConstraintPtr constraintGreaterThanOrEqualToConstant(double constant) const;
    LayoutConstraintPtr constraintLessThanOrEqualToConstant(double constant) const;

private:
    LayoutConstraintPtr make(LayoutRelation relation, const LayoutAnchor &other, double multiplier, double constant) const;
    LayoutConstraintPtr makeConstant(LayoutRelation relation, double constant) const;

    QObject *m_item;
    LayoutAttribute m_attribute;
};

} // namespace platform
