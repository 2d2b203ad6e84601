#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Calendar/KTCalendarPicker.h>
#include <KTUIKit/Calendar/KTCalendarPickerDelegate.h>
#include <KTUIKit/Calendar/KTTextDatePicker.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dates/TimeZone.h>
#include <Platform/UI/Views/View.h>

#include <QPointer>

#include <functional>
#include <optional>

class KTDatePickerDelegate;

/**
 * The kit's compound date control: a month calendar, a date text field, or the calendar above the field. It
 * keeps the two showing the same date, hands the bounds, calendar and time zone to both, and funnels the
 * user's date changes and the calendar's questions about days to one delegate.
 *
 * A change of style replaces the inner controls as a whole and carries nothing over, so a caller sets the
 * style before the date and bounds. The delegate is held weakly and must also be a QObject. Main thread only.
 */
class KTUIKIT_EXPORT KTDatePicker : public platform::View, public KTCalendarPickerDelegate
{
    Q_OBJECT
public:
    enum class Style { calendarAndText = 0, calendarOnly = 1, textOnly = 2 };

    explicit KTDatePicker(QWidget *parent = nullptr);
    ~KTDatePicker() override;

    Style style() const { return m_style; }
    /** Rebuilds the inner controls when the style differs from the current one; the same style changes nothing. */
    void setStyle(Style style);
    KTDatePickerDelegate *delegate() const;
    void setDelegate(KTDatePickerDelegate *delegate);

    /** The text field's date, else the calendar's, else now. */
    platform::Date dateValue() const;
    void setDateValue(platform::Date date);
    platform::Calendar calendar() const { return m_calendar; }
    void setCalendar(const platform::Calendar &calendar);
    /** The text field's zone when it has one, else the calendar's, else none. */
    std::optional<platform::TimeZone> timeZone() const;
    /** A zone reaches both controls; none clears the field's and leaves the calendar's as it was. */
    void setTimeZone(const std::optional<platform::TimeZone> &timeZone);
    /** The text field's bounds: none without a text field, even after being set (the calendar still gets them). */
    std::optional<platform::Date> minDate() const;
    void setMinDate(const std::optional<platform::Date> &date);
    std::optional<platform::Date> maxDate() const;
    void setMaxDate(const std::optional<platform::Date> &date);
    bool highlightsTodayDate() const { return m_highlightsTodayDate; }
    void setHighlightsTodayDate(bool highlights);
    bool highlightsSelectedDate() const { return m_highlightsSelectedDate; }
    void setHighlightsSelectedDate(bool highlights);
    /** The text field's style and sections; textFieldAndStepper and yearMonthDay without one (setting is then ignored). */
    KTTextDatePicker::Style datePickerStyle() const;
    void setDatePickerStyle(KTTextDatePicker::Style style);
    KTTextDatePicker::Elements datePickerElements() const;
    void setDatePickerElements(KTTextDatePicker::Elements elements);

    /** The inner controls now shown (none where the style has none). */
    KTCalendarPicker *calendarPicker() const { return m_calendarPicker; }
    KTTextDatePicker *textDatePicker() const { return m_textDatePicker; }

    /** The text field's action: the user changed its date. */
    void textDatePickerChanged();

    /**
     * Where pickers read whether the newest window and control design applies (a box around the calendar,
     * clear colours, the mini field); isLiquidGlass() unless replaced. Tests inject the answer.
     */
    static void setLiquidGlassSource(std::function<bool()> source);

    KTCalendarDayProperties calendarPickerPropertiesFor(KTCalendarPicker *picker, const KTCalendarDate &date) override;
    KTCalendarTextAttributes calendarPickerAttributesForProperties(
        KTCalendarPicker *picker, const KTCalendarDayProperties &properties, const KTCalendarTextAttributes &attributes) override;
    void calendarPickerSelectionChangedTo(KTCalendarPicker *picker, const KTCalendarDate &date) override;
    void calendarPickerReceivedDoubleClick(KTCalendarPicker *picker) override;
    bool calendarPickerShouldHandleKey(KTCalendarPicker *picker, char16_t key) override;

private:
    void rebuildSubviews();

    Style m_style = Style::calendarAndText;
    QPointer<QObject> m_delegateObject;
    KTDatePickerDelegate *m_delegate = nullptr;
    platform::Calendar m_calendar;
    bool m_highlightsTodayDate = false;
    bool m_highlightsSelectedDate = true;
    QPointer<KTCalendarPicker> m_calendarPicker;
    QPointer<KTTextDatePicker> m_textDatePicker;
};
