#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Tables/OutlineView.h>
#include <Platform/UI/Tables/TableView.h>

#include <QVariantMap>

#include <limits>

/**
 * Conveniences the kit's table users share: selecting a row and scrolling it into view with neighbours
 * visible, row heights that follow a font, the first or last row the delegate allows, and a saved form of
 * the column layout. Main thread only.
 */

/** "No row" for ktFirstSelectedRow(). */
inline constexpr int KTNotFound = std::numeric_limits<int>::max();

/** @name Selecting and scrolling
 * @{ */
/** Selects exactly \a row; a row that does not exist (such as -1) leaves nothing selected. */
KTUIKIT_EXPORT void ktSelectRow(platform::TableView &table, int row);
/**
 * The row's rectangle widened by up to \a padding rows above and below, as far as the visible row area can
 * show: the widest of padding, padding − 1, … 1 that fits, else the row alone. Around the first row the
 * rectangle reaches the top of the table, around the last one its bottom.
 */
KTUIKIT_EXPORT QRectF ktPaddedRectOfRow(const platform::TableView &table, int row, int padding);
/** The part of the scroll view that shows rows, in table coordinates (the header never covers it here). */
KTUIKIT_EXPORT QRectF ktVisibleRowArea(const platform::TableView &table);
/** Scrolls, animated, so that the row and its padding rows are visible; does nothing without a scroll view. */
KTUIKIT_EXPORT void scrollRowToVisible(platform::TableView &table, int row, int padding);
KTUIKIT_EXPORT void selectRowAndScrollToVisible(platform::TableView &table, int row, int padding);
/** selectRowAndScrollToVisible() with a padding of 1. */
KTUIKIT_EXPORT void ktSelectAndScrollRowToVisible(platform::TableView &table, int row);
/** @} */

/** @name Fonts, headers and indicators
 * @{ */
/** Whether the current event happened over the table's header. */
KTUIKIT_EXPORT bool ktCurrentEventIsInHeaderView(const platform::TableView &table);
/** Gives \a column the image and every other column none. */
KTUIKIT_EXPORT void ktSetExclusiveIndicatorImage(platform::TableView &table, const QImage &image, const platform::TableColumnPtr &column);
/** floor(line height × 1.05 + 3) with table padding, floor(line height × 1.3 + 6) without. */
KTUIKIT_EXPORT double ktTableRowHeightForLineHeight(double lineHeight, bool usingTableViewStylePadding);
/** The row height for the font's line spacing. */
KTUIKIT_EXPORT double ktTableRowHeightForFont(const QFont &font, bool usingTableViewStylePadding);
KTUIKIT_EXPORT double ktTableRowHeightForFont(const platform::TableView &table, const QFont &font);
/** True except for outlines. */
KTUIKIT_EXPORT bool ktUsesTableViewStylePaddingByDefault(const platform::TableView &table);
/** Sets the row height and the font of the table and its columns' cells; an outline recomputes its rows. */
KTUIKIT_EXPORT void ktAdjustTableViewForFont(platform::TableView &table, const QFont &font, bool usingTableViewStylePadding);
KTUIKIT_EXPORT void ktAdjustTableViewForFont(platform::TableView &table, const QFont &font);
/** @} */

/** @name Selectable rows
 * @{ */
KTUIKIT_EXPORT bool ktTableViewDelegateAllowsSelectionOfItemAtRow(platform::TableView &table, int row);
KTUIKIT_EXPORT bool ktOutlineViewDelegateAllowsSelectionOfItemAtRow(platform::OutlineView &outline, int row);
/** Selects the first row the delegate allows and scrolls row 0 into view; nothing when none is allowed. */
KTUIKIT_EXPORT void ktSelectAndScrollToFirstSelectableRow(platform::TableView &table);
/** Selects the last row the delegate allows and scrolls the last row into view; nothing when none is allowed. */
KTUIKIT_EXPORT void ktSelectAndScrollToLastSelectableRow(platform::TableView &table);
/** The smallest selected row (never past the last row); KTNotFound when none is selected. */
KTUIKIT_EXPORT int ktFirstSelectedRow(const platform::TableView &table);
KTUIKIT_EXPORT void ktSelectAndScrollItemRowToVisible(platform::OutlineView &outline, const platform::OutlineItem &item);
KTUIKIT_EXPORT void ktReloadDataForItem(platform::OutlineView &outline, const platform::OutlineItem &item);
/** The item of the selected row; invalid when none. */
KTUIKIT_EXPORT platform::OutlineItem selectedItem(const platform::OutlineView &outline);
/** @} */

/** @name Saved column layout
 * @{ */
KTUIKIT_EXPORT extern const QString kAutosavedColumnWidthKey; ///< "AutosavedColumnWidth"
KTUIKIT_EXPORT extern const QString kAutosavedColumnIndexKey; ///< "AutosavedColumnIndex"
/** Column identifier → {width, index} of the table's columns. */
KTUIKIT_EXPORT QVariantMap ktDictionaryForAutosavingLayout(const platform::TableView &table);
/** Moves and resizes the columns the dictionary names, in the order of their saved indexes. */
KTUIKIT_EXPORT void ktAdjustLayoutForAutosavedDictionary(platform::TableView &table, const QVariantMap &layout);
/** The order of two column entries by their saved indexes: -1, 0 or 1. */
KTUIKIT_EXPORT int ktCompareByAutosavedIndex(const QVariantMap &entry, const QVariantMap &other);
/** @} */
