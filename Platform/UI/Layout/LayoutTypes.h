#pragma once

#include <QtCore/QFlags>
#include <QtCore/QtGlobal>

#include <limits>

namespace platform
{

/**
 * What a layout constraint relates, in the platform's numbering. Leading and trailing are the left and right
 * edges in a left-to-right layout and the other way round in a right-to-left one.
 */
enum class LayoutAttribute : int {
    NotAnAttribute = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
};

/** How the two sides of a constraint compare, in the platform's numbering. */
enum class LayoutRelation : int {
    LessThanOrEqual = -1,
    Equal = 0,
    GreaterThanOrEqual = 1,
};

/** How strongly a constraint holds: 1 to 1000, where 1000 is required and a higher value always wins. */
using LayoutPriority = float;

namespace LayoutPriorities
{
constexpr LayoutPriority Required = 1000.0f;
constexpr LayoutPriority DefaultHigh = 750.0f;
/** What a person dragging a window's edge pushes with: constraints above it limit the window's size. */
constexpr LayoutPriority DragThatCanResizeWindow = 510.0f;
constexpr LayoutPriority WindowSizeStayPut = 500.0f;
constexpr LayoutPriority DefaultLow = 250.0f;
/** How hard a container is squeezed when its fitting size is measured. */
constexpr LayoutPriority FittingSizeCompression = 50.0f;
} // namespace LayoutPriorities

/** An intrinsic content size component meaning "this axis has no natural extent". */
constexpr double NoIntrinsicMetric = -1.0;

/**
 * Which margins and extents of a view follow its superview's size, in the platform's bit values. Geometry here
 * has its origin at the top left, so the minimum-y margin is the top margin.
 */
enum class AutoresizingOption : quint32 {
    None = 0,
    FlexibleLeftMargin = 1,
    FlexibleWidth = 2,
    FlexibleRightMargin = 4,
    FlexibleTopMargin = 8,
    FlexibleHeight = 16,
    FlexibleBottomMargin = 32,
};
Q_DECLARE_FLAGS(AutoresizingMask, AutoresizingOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(AutoresizingMask)

} // namespace platform
