#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Calendar/KTCalendarDayProperties.h>

#include <Platform/Core/Dates/Date.h>

class KTDatePicker;

/**
 * What the compound date picker tells its owner and asks it about the calendar's days. Every member has a
 * default, so an owner overrides only what it needs. The picker holds its delegate weakly: the implementing
 * object must also be a QObject.
 */
class KTUIKIT_EXPORT KTDatePickerDelegate
{
public:
    virtual ~KTDatePickerDelegate();

    /** The user chose a date in the calendar or edited the text field. Not sent when a program sets the date. */
    virtual void datePickerDateChangedTo(KTDatePicker *picker, platform::Date date);
    /** Whether a day of the calendar may be chosen: every day by default, with an empty user info. */
    virtual KTCalendarDayProperties datePickerPropertiesFor(KTDatePicker *picker, const KTCalendarDate &date);
    /** The look of a day's number: the proposed attributes unchanged by default. */
    virtual KTCalendarTextAttributes datePickerAttributesForProperties(
        KTDatePicker *picker, const KTCalendarDayProperties &properties, const KTCalendarTextAttributes &attributes);
    /** A selectable day of the calendar was double-clicked. */
    virtual void datePickerReceivedDoubleClick(KTDatePicker *picker);
    /** Whether the calendar may handle a key (as the calendar passes it); true by default. */
    virtual bool datePickerShouldHandleKey(KTDatePicker *picker, char16_t key);
};
