#pragma once

#include <Gridscape/InlineClues/InlineClueTypes.h>
#include <Gridscape/gridscape_export.h>

#include <Platform/UI/Colors/Color.h>

#include <QFont>
#include <QRectF>

class QPainter;

/**
 * How the inline clue list measures and draws its items. Measuring and drawing share these numbers, so an
 * item is drawn exactly as tall as it was measured.
 *
 * A row is 8 points in from each side of its column; inside that its rounded background holds, 4 points in,
 * the number right-aligned in the number column, a 4-point gap and the clue text, with 1.5 points above and
 * below. A heading is the section title in bold, 12 points in from each side, with its top padding above and 4
 * points below.
 */
namespace inlineclues::items
{

/** The horizontal room a row takes besides its number column and text: 8 + 4 on each side, plus the gap. */
constexpr double RowHorizontalInset = 28;
constexpr double RowOuterPadding = 8;
constexpr double RowInnerPadding = 4;
constexpr double NumberTextGap = 4;
constexpr double RowVerticalPadding = 1.5;
constexpr double HeadingSidePadding = 12;
constexpr double HeadingBottomPadding = 4;
/** Top padding of a heading that does not open its list or column. */
constexpr double HeadingSpacing = 12;
constexpr double RowCornerRadius = 4;

/** The font's line height, leading included, rounded up to a whole point. */
GRIDSCAPE_EXPORT double lineHeight(const QFont &font);
/** The text with every run's font (and the text's default font) scaled by \a factor; 1 returns it as it is. */
GRIDSCAPE_EXPORT PuzzleClue::DisplayText scaledClueText(const PuzzleClue::DisplayText &text, double factor);
/** \a font at \a factor times its size. */
GRIDSCAPE_EXPORT QFont scaledFont(const QFont &font, double factor);
/** The width of the widest number text of \a sections in \a font, rounded up; 0 without rows. */
GRIDSCAPE_EXPORT double numberColumnWidth(const QList<Section> &sections, const QFont &font);
/** The height of \a text laid out in \a font at \a width, leading included (not rounded). */
GRIDSCAPE_EXPORT double textHeight(const PuzzleClue::DisplayText &text, const QFont &font, double width);
/** A row's height in a column \a columnWidth wide: at least one line, plus its padding. */
GRIDSCAPE_EXPORT double rowHeight(const PuzzleClue::DisplayText &text, const QFont &font, double numberColumnWidth, double columnWidth);
/** A heading's height: its top padding, one line and the bottom padding. */
GRIDSCAPE_EXPORT double headingHeight(const QFont &font, double topPadding);

/** The rectangle of a row item that draws its background and takes clicks. */
GRIDSCAPE_EXPORT QRectF rowHitRect(const QRectF &itemRect);

/** The look of a row: its background by state, resolved in the appearance it is drawn in. */
struct RowStyle
{
    platform::Color highlightColor;
    bool darkAppearance = false;
};

/**
 * The background of a row: the highlight colour (at half opacity in the dark appearance) when it is the
 * active clue, else the unemphasized selection colour when it is the crossing clue, else none. Resolved in
 * the current drawing appearance.
 */
GRIDSCAPE_EXPORT QColor rowBackgroundColor(bool isActive, bool isCrossing, const RowStyle &style);

/** Draws a row item into \a itemRect (its whole padded rectangle) in the current drawing appearance. */
GRIDSCAPE_EXPORT void drawRow(QPainter &painter, const QRectF &itemRect, const Row &row, const PuzzleClue::DisplayText &text, const QFont &font,
    double numberColumnWidth, bool isActive, bool isCrossing, const RowStyle &style);
/** Draws a heading item into \a itemRect (top padding included). */
GRIDSCAPE_EXPORT void drawHeading(QPainter &painter, const QRectF &itemRect, const QString &title, const QFont &font, double topPadding);

} // namespace inlineclues::items
