#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Calendar/KTCalendarDayProperties.h>

class KTCalendarPicker;

/**
 * The month calendar's only outlet: it decides which days may be chosen and hears of choices. The calendar
 * holds its delegate weakly: the implementing object must also be a QObject, and once it is destroyed the
 * calendar has none (every day is then unselectable).
 */
class KTUIKIT_EXPORT KTCalendarPickerDelegate
{
public:
    virtual ~KTCalendarPickerDelegate();

    /** Asked for each day of the grid within the calendar's bounds at every rebuild, and by the searches for a selectable day. */
    virtual KTCalendarDayProperties calendarPickerPropertiesFor(KTCalendarPicker *picker, const KTCalendarDate &date) = 0;
    /** The attributes to draw a day's number with; `attributes` are what the calendar would use. */
    virtual KTCalendarTextAttributes calendarPickerAttributesForProperties(
        KTCalendarPicker *picker, const KTCalendarDayProperties &properties, const KTCalendarTextAttributes &attributes)
        = 0;
    /** After every selection by mouse, keyboard, the return control or accessibility; not when a program sets the date. */
    virtual void calendarPickerSelectionChangedTo(KTCalendarPicker *picker, const KTCalendarDate &date) = 0;
    /** A double click on a selectable day of the displayed month that the calendar's subclass did not handle. */
    virtual void calendarPickerReceivedDoubleClick(KTCalendarPicker *picker) = 0;
    /** Whether the calendar may handle a key (its first UTF-16 unit; arrows are 0xF700–0xF703); false drops it. */
    virtual bool calendarPickerShouldHandleKey(KTCalendarPicker *picker, char16_t key) = 0;
};
