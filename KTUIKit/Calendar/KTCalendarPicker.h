#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Calendar/KTCalendarDayProperties.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/TimeZone.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class KTCalendarPickerDelegate;

/**
 * The kit's month calendar: one month as six weeks of seven days (42 cells, always starting on the calendar's
 * first weekday), with a month heading, previous-month, next-month and return controls, and weekday labels.
 *
 * Which days may be chosen, and what a day carries, is decided by the delegate; the calendar sends no action
 * and emits no signal: its delegate is its only outlet. Sizes scale with the width through the design unit
 * u = width ÷ 139. A program may set any date; the date is not clamped to the bounds and need not be
 * selectable. Main thread only.
 */
class KTUIKIT_EXPORT KTCalendarPicker : public QWidget
{
    Q_OBJECT
public:
    /** Weekdays with their display values; a calendar weekday n (1 = Sunday … 7) is n − 1, anything else Sunday. */
    enum class Day { sunday = 0, monday, tuesday, wednesday, thursday, friday, saturday };
    static Day dayFromWeekday(int weekday);

    explicit KTCalendarPicker(QWidget *parent = nullptr);
    ~KTCalendarPicker() override;

    /** Used the next time a date is set and when a month is shown; setting it changes nothing else. */
    platform::TimeZone timeZone() const { return m_timeZone; }
    virtual void setTimeZone(const platform::TimeZone &timeZone);
    /** The selected date. Setting it gives its calendar the calendar's time zone and shows its month; the delegate is not told. */
    const KTCalendarDate &date() const { return m_date; }
    virtual void setDate(const KTCalendarDate &date);
    /** The earliest and latest days that may be selected (inclusive, whatever their times of day). */
    const std::optional<KTCalendarDate> &minDate() const { return m_minDate; }
    virtual void setMinDate(const std::optional<KTCalendarDate> &date);
    const std::optional<KTCalendarDate> &maxDate() const { return m_maxDate; }
    virtual void setMaxDate(const std::optional<KTCalendarDate> &date);
    /** Stored only: they show at the next redisplay. */
    bool highlightsTodayDate() const { return m_highlightsTodayDate; }
    virtual void setHighlightsTodayDate(bool highlights);
    bool highlightsSelectedDate() const { return m_highlightsSelectedDate; }
    virtual void setHighlightsSelectedDate(bool highlights);
    bool isBordered() const { return m_bordered; }
    virtual void setBordered(bool bordered);
    /** Held weakly; the object must also be a QObject. */
    KTCalendarPickerDelegate *delegate() const;
    virtual void setDelegate(KTCalendarPickerDelegate *delegate);
    const KTCalendarDate &firstDayOfDisplayedMonth() const { return m_firstDayOfDisplayedMonth; }
    virtual void setFirstDayOfDisplayedMonth(const KTCalendarDate &date);
    /** The selected date's calendar; setting it replaces that calendar and rebuilds nothing. */
    platform::Calendar calendar() const { return m_date.calendar(); }
    virtual void setCalendar(const platform::Calendar &calendar);

    /** Whether the date lies between the bounds, judged by calendar day. */
    virtual bool dateIsInAllowedBounds(const KTCalendarDate &date) const;
    /** Asks the delegate again for every day and redisplays: owners call it when the answers change. */
    virtual void revalidate();

    /** The rectangle of the six weeks. */
    virtual QRectF rectForDaysOfMonth() const;
    /** One week row (0–5). */
    virtual QRectF rectForWeek(int week) const;
    /** One day of a week row; its column counts from the calendar's first weekday. */
    virtual QRectF rectForDay(Day day, int week) const;

protected:
    /** One cell of the grid. */
    struct CalendarDay
    {
        KTCalendarDate date;
        QRectF rect;
        KTCalendarDayProperties properties;
        bool inCurrentMonth = false;
    };

    /** The 42 cells of the displayed month, in grid order. */
    const QList<CalendarDay> &displayDates() const { return m_displayDates; }

    /** The design unit: width ÷ 139. */
    qreal unit() const { return width() / 139.0; }
    qreal topSectionHeight() const;
    /** The height of the weekday-label row and of each week row. */
    qreal rowHeight() const;
    /** The display column (0–6) of a weekday. */
    int displayColumn(Day day) const;

    /** Selects a date as the user does: shows its month, sets it and tells the delegate. Bounds are not checked. */
    void selectDate(const KTCalendarDate &date);
    /** Shows the month holding the date in the selected date's calendar and the calendar's time zone. */
    void displayMonth(const KTCalendarDate &date);
    /** Year × 12 + month of the date in the selected date's calendar. */
    qint64 monthIndex(const KTCalendarDate &date) const;
    /**
     * Moves the displayed month, but not before the month of the minimum date or after that of the maximum
     * date: at a limit the limit's month is shown and the answer is false.
     */
    bool advanceDisplayedMonth(int years, int months);
    /** The latest selectable day on or before the date (and on or before the maximum date), within 366 tries. */
    std::optional<KTCalendarDate> latestSelectableDate(const KTCalendarDate &date);
    /** The first selectable day at `step` days, 2 × `step` … from the date, within 366 ÷ |step| + 1 tries. */
    std::optional<KTCalendarDate> nextSelectableDate(const KTCalendarDate &date, int step);

    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateDisplayDates();
    /** The date with its calendar given the control's time zone. */
    KTCalendarDate dateInTimeZone(const KTCalendarDate &date) const;
    std::optional<KTCalendarDate> searchSelectableDate(const KTCalendarDate &from, int step, int tries);

    platform::TimeZone m_timeZone;
    KTCalendarDate m_date;
    std::optional<KTCalendarDate> m_minDate;
    std::optional<KTCalendarDate> m_maxDate;
    bool m_highlightsTodayDate = false;
    bool m_highlightsSelectedDate = true;
    bool m_bordered = true;
    QPointer<QObject> m_delegateObject;
    KTCalendarPickerDelegate *m_delegate = nullptr;
    KTCalendarDate m_firstDayOfDisplayedMonth;
    QList<CalendarDay> m_displayDates;
};
