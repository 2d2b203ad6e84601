#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTFoundation/Dates/KTCalendarDate.h>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QVariantMap>

/**
 * Whether the user may choose a day of the month calendar, and what the calendar's owner keeps about it. The
 * user info is opaque to the calendar: it hands it back to its delegate and subclasses when the day is drawn
 * or clicked.
 */
struct KTUIKIT_EXPORT KTCalendarDayProperties
{
    bool selectable = false;
    QVariantMap userInfo;
};

/** The look of a day's number: what the calendar asks its delegate to confirm or change before drawing it. */
struct KTUIKIT_EXPORT KTCalendarTextAttributes
{
    QFont font;
    QColor foregroundColor;
    Qt::Alignment alignment = Qt::AlignLeft;

    bool operator==(const KTCalendarTextAttributes &) const = default;
};

/** What the calendar knows about one day cell when it draws it. */
struct KTUIKIT_EXPORT KTCalendarDayDrawingContext
{
    KTCalendarDate date;
    QRectF rect;
    KTCalendarDayProperties properties;
    bool isSelected = false;
    bool isHighlighted = false;
    bool isEnabled = false;
    bool isClickable = false;
    bool isInCurrentMonth = false;
    bool isFirstResponder = false;
};
