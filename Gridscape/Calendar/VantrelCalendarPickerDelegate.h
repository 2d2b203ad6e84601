#pragma once

#include <Gridscape/gridscape_export.h>

#include <KTUIKit/Calendar/KTCalendarPickerDelegate.h>

class VantrelCalendarPicker;

/** The puzzle calendar's delegate: a month calendar delegate that also hears which of a day's puzzles was chosen. */
class GRIDSCAPE_EXPORT VantrelCalendarPickerDelegate : public KTCalendarPickerDelegate
{
public:
    ~VantrelCalendarPickerDelegate() override;

    /** The user chose the puzzle at `index` of the day's "dayPuzzles" from the day menu. */
    virtual void calendarPickerChoseDayPuzzleAt(VantrelCalendarPicker *picker, int index, const KTCalendarDate &day) = 0;
};
