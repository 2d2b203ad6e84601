/*
 * Builds constraints from two anchors, or from an anchor and a number, once it is clear that the
 * relation makes sense. The public methods only choose the relation and multiplier; make() and
 * makeConstant() do the checking and creating. A mismatch is logged and returns null, so check the
 * result before using it or passing it to LayoutConstraint::activate().
 */
#include "LayoutAnchor.h"

#include <Platform/UI/Logging.h>

namespace platform
{

namespace
{

enum class AnchorKind { X, Y, Dimension, None };

// Left and Leading are both X, so they can be related to each other, while Left and Top cannot.
// NotAnAttribute ends as None, which make() rejects even against another None.
AnchorKind kindOf(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Right:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::CenterX:
        return AnchorKind::X;
    case LayoutAttribute::Top:
    case LayoutAttribute::Bottom:
    case LayoutAttribute::CenterY:
        return AnchorKind::Y;
    case LayoutAttribute::Width:
    case LayoutAttribute::Height:
        return AnchorKind::Dimension;
    case LayoutAttribute::NotAnAttribute:
        break;
    }
    return AnchorKind::None;
}

} // namespace

// Only sizes may be scaled: a width equal to 0.5 × another width + 10 is 110 when the other is
// 200. A position with a multiplier other than 1 is refused although the kinds match.
LayoutConstraintPtr LayoutAnchor::make(LayoutRelation relation, const LayoutAnchor &other, double multiplier, double constant) const
{
    const AnchorKind kind = kindOf(m_attribute);
    if (kind == AnchorKind::None || kind != kindOf(other.m_attribute) || (kind != AnchorKind::Dimension && multiplier != 1.0)) {
        qCCritical(lcPlatformUI) << "Layout anchors of different kinds cannot be related:" << layoutAttributeName(m_attribute)
                                 << layoutAttributeName(other.m_attribute);
        return nullptr;
    }
    return LayoutConstraint::create(m_item, m_attribute, relation, other.m_item, other.m_attribute, multiplier, constant);
}

// A width can equal 20 by itself, but a position needs another anchor to be measured from.
LayoutConstraintPtr LayoutAnchor::makeConstant(LayoutRelation relation, double constant) const
{
    if (kindOf(m_attribute) != AnchorKind::Dimension) {
        qCCritical(lcPlatformUI) << "Only a width or height anchor can be related to a constant:" << layoutAttributeName(m_attribute);
        return nullptr;
    }
    return LayoutConstraint::create(m_item, m_attribute, relation, constant);
}

LayoutConstraintPtr LayoutAnchor::constraintEqualTo(const LayoutAnchor &other, double constant) const
{
    return make(LayoutRelation::Equal, other, 1.0, constant);
}

LayoutConstraintPtr LayoutAnchor::constraintGreaterThanOrEqualTo(const LayoutAnchor &other, double constant) const
{
    return make(LayoutRelation::GreaterThanOrEqual, other, 1.0, constant);
}

// The constant is added to the other anchor, so staying 8 inside a trailing edge takes -8.
LayoutConstraintPtr LayoutAnchor::constraintLessThanOrEqualTo(const LayoutAnchor &other, double constant) const
{
    return make(LayoutRelation::LessThanOrEqual, other, 1.0, constant);
}

// The multiplier counts only when all three arguments are given; constraintEqualTo(other, 2) picks
// the other overload and adds 2.
LayoutConstraintPtr LayoutAnchor::constraintEqualTo(const LayoutAnchor &other, double multiplier, double constant) const
{
    return make(LayoutRelation::Equal, other, multiplier, constant);
}

LayoutConstraintPtr LayoutAnchor::constraintEqualToConstant(double constant) const
{
    return makeConstant(LayoutRelation::Equal, constant);
}

LayoutConstraintPtr LayoutAnchor::constraintGreaterThanOrEqualToConstant(double constant) const
{
    return makeConstant(LayoutRelation::GreaterThanOrEqual, constant);
}

LayoutConstraintPtr LayoutAnchor::constraintLessThanOrEqualToConstant(double constant) const
{
    return makeConstant(LayoutRelation::LessThanOrEqual, constant);
}

} // namespace platform
