#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/Dates/TimeZone.h>

#include <QDateTimeEdit>

#include <functional>
#include <optional>

/** The sections of the date picker's text field; combine with |. */
namespace KTDatePickerElements
{
constexpr unsigned hourMinute = 0x000c;
constexpr unsigned hourMinuteSecond = 0x000e;
constexpr unsigned timeZone = 0x0010;
constexpr unsigned yearMonth = 0x00c0;
constexpr unsigned yearMonthDay = 0x00e0;
constexpr unsigned era = 0x0100;
} // namespace KTDatePickerElements

/**
 * The date picker's text field: a frameless date and time field that shows the wall-clock date and time of
 * its time zone (the machine's while none is set) and reads back moments.
 *
 * Its style chooses the controls beside the text (up and down buttons, none, or the calendar pop-up), its
 * elements the sections of the text, built from the locale's short date and time patterns. A change the user
 * makes is reported through the changed callback; dates set by a program are not. Return ends editing and
 * goes on to the parent, so an enclosing dialog's default button acts. Main thread only.
 */
class KTUIKIT_EXPORT KTTextDatePicker : public QDateTimeEdit
{
    Q_OBJECT
public:
    enum class Style { textFieldAndStepper = 0, clockAndCalendar = 1, textField = 2 };
    using Elements = unsigned;

    explicit KTTextDatePicker(QWidget *parent = nullptr);
    ~KTTextDatePicker() override;

    platform::Date dateValue() const;
    void setDateValue(platform::Date date);
    /** The zone set on the field, none while the machine's zone is used. Setting one keeps the moments shown. */
    std::optional<platform::TimeZone> timeZone() const { return m_timeZone; }
    void setTimeZone(const std::optional<platform::TimeZone> &timeZone);
    std::optional<platform::Date> minDate() const { return m_minDate; }
    void setMinDate(const std::optional<platform::Date> &date);
    std::optional<platform::Date> maxDate() const { return m_maxDate; }
    void setMaxDate(const std::optional<platform::Date> &date);
    platform::Calendar pickerCalendar() const { return m_calendar; }
    void setPickerCalendar(const platform::Calendar &calendar);

    Style datePickerStyle() const { return m_style; }
    void setDatePickerStyle(Style style);
    /** yearMonthDay until set; timeZone and era have no section of their own here. */
    Elements datePickerElements() const { return m_elements; }
    void setDatePickerElements(Elements elements);

    /** The Qt display format made for \a elements from the locale's patterns (the user's locale when empty). */
    static QString displayFormatForElements(Elements elements, const QString &localeIdentifier = QString());

    /** Called after each change the user makes (typing, stepping, the pop-up). */
    void setChangedHandler(std::function<void()> handler) { m_changedHandler = std::move(handler); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    platform::TimeZone effectiveZone() const;
    QDateTime wallClock(platform::Date date) const;
    platform::Date moment(const QDateTime &wallClock) const;
    void applyBounds();
    void userChanged();

    /** The moment last set by a program: read back exactly while the field still shows it (an hour repeated when
     * clocks go back shows one wall-clock time for two moments). */
    std::optional<platform::Date> m_lastSetMoment;
    std::optional<platform::TimeZone> m_timeZone;
    std::optional<platform::Date> m_minDate;
    std::optional<platform::Date> m_maxDate;
    platform::Calendar m_calendar;
    Style m_style = Style::textFieldAndStepper;
    Elements m_elements = KTDatePickerElements::yearMonthDay;
    int m_settingFromCode = 0;
    std::function<void()> m_changedHandler;
};
