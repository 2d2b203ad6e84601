/*
 * Keeps the selected date, the displayed month and the bounds, and turns them into 42 day cells
 * with rectangles and the delegate's answers. Setters such as setDate, setMinDate and setDelegate
 * store their value and run updateDisplayDates, which rebuilds the whole list and schedules a
 * repaint; others, such as setBordered, only store. A user's choice goes through selectDate, which
 * sets the date and then tells the delegate, while setDate alone stays silent. Month stepping
 * compares month numbers with the bounds, and the day searches test each candidate against the
 * bounds and the delegate.
 */
#include "KTCalendarPicker.h"

#include "KTCalendarPickerDelegate.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/Core/Dispatch/Timer.h>

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>

#include <cmath>
#include <cstdlib>

using platform::CalendarUnit;
using namespace Qt::StringLiterals;

void installCalendarPickerAccessibility(); // KTCalendarPicker_Events.cpp

KTCalendarPickerDelegate::~KTCalendarPickerDelegate() = default;

KTCalendarPicker::Day KTCalendarPicker::dayFromWeekday(int weekday)
{
    return weekday >= 1 && weekday <= 7 ? Day(weekday - 1) : Day::sunday;
}

KTCalendarPicker::KTCalendarPicker(QWidget *parent)
    : QWidget(parent)
    , m_timeZone(platform::TimeZone::systemDefault())
    , m_date(KTCalendarDate())
    , m_firstDayOfDisplayedMonth(m_date.firstDayOfMonth())
    , m_calendarColor(platform::Color::system(platform::Color::SystemColor::TextBackground))
    , m_gridColor(platform::Color::clear())
    , m_borderColor(platform::Color::system(platform::Color::SystemColor::TertiaryLabel))
    , m_previousMonthToolTip(KTUIKitLocalizedString(u"Go to previous month. Option-click to go 1 year. Command-click to go 10 years."_s))
    , m_nextMonthToolTip(KTUIKitLocalizedString(u"Go to following month. Option click to go 1 year. Command-click to go 10 years."_s))
    , m_returnToolTip(KTUIKitLocalizedString(u"Go to today. Option click to go to selected day."_s))
    , m_modifierSource([] { return QGuiApplication::queryKeyboardModifiers(); })
{
    installCalendarPickerAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setEnabled(true);
    // No delegate is set yet, so these first cells are all unselectable. Virtual calls made from a
    // constructor reach this class's own versions, so a subclass's rectangles or bounds rule count
    // only from the next rebuild.
    updateDisplayDates();
}

KTCalendarPicker::~KTCalendarPicker()
{
    stopMonthScan();
}

void KTCalendarPicker::setModifierSource(ModifierSource source)
{
    // An empty function restores the default, so m_modifierSource can be called without a test.
    m_modifierSource = source ? std::move(source) : ModifierSource([] { return QGuiApplication::queryKeyboardModifiers(); });
}

void KTCalendarPicker::setTimeZone(const platform::TimeZone &timeZone)
{
    m_timeZone = timeZone;
}

KTCalendarDate KTCalendarPicker::dateInTimeZone(const KTCalendarDate &date) const
{
    KTCalendarDate result = date;
    platform::Calendar calendar = date.calendar();
    calendar.setTimeZone(m_timeZone);
    result.setCalendar(calendar);
    return result;
}

void KTCalendarPicker::setDate(const KTCalendarDate &date)
{
    m_date = dateInTimeZone(date);
    // Derived from the converted date, not the argument, so the month shares its calendar and time
    // zone.
    m_firstDayOfDisplayedMonth = m_date.firstDayOfMonth();
    updateDisplayDates();
}

void KTCalendarPicker::setMinDate(const std::optional<KTCalendarDate> &date)
{
    m_minDate = date;
    updateDisplayDates();
}

void KTCalendarPicker::setMaxDate(const std::optional<KTCalendarDate> &date)
{
    m_maxDate = date;
    updateDisplayDates();
}

void KTCalendarPicker::setHighlightsTodayDate(bool highlights)
{
    m_highlightsTodayDate = highlights;
}

void KTCalendarPicker::setHighlightsSelectedDate(bool highlights)
{
    m_highlightsSelectedDate = highlights;
}

void KTCalendarPicker::setBordered(bool bordered)
{
    m_bordered = bordered;
}

KTCalendarPickerDelegate *KTCalendarPicker::delegate() const
{
    // m_delegate is a plain pointer that does not notice destruction; only the QPointer beside it
    // does. Read the delegate through this accessor, not through the field.
    return m_delegateObject ? m_delegate : nullptr;
}

void KTCalendarPicker::setDelegate(KTCalendarPickerDelegate *delegate)
{
    QObject *object = dynamic_cast<QObject *>(delegate);
    Q_ASSERT_X(!delegate || object, "KTCalendarPicker::setDelegate", "the delegate must be a QObject");
    // A delegate that is not a QObject stops at the assertion in debug builds; where assertions
    // are compiled out it counts as no delegate, because its lifetime could not be followed.
    m_delegateObject = object;
    m_delegate = object ? delegate : nullptr;
    updateDisplayDates();
}

void KTCalendarPicker::setFirstDayOfDisplayedMonth(const KTCalendarDate &date)
{
    // Stored as given: the grid begins with the week holding this date, so callers must pass the
    // first of a month.
    m_firstDayOfDisplayedMonth = date;
    updateDisplayDates();
}

void KTCalendarPicker::setCalendar(const platform::Calendar &calendar)
{
    m_date.setCalendar(calendar);
}

bool KTCalendarPicker::dateIsInAllowedBounds(const KTCalendarDate &date) const
{
    // The comparison is by moment, so the same-day test lets the whole boundary day in: with a
    // minimum of 15 September 14:00, 09:00 that day is earlier but still allowed.
    if (m_minDate && *m_minDate > date && !m_minDate->isInSameDayAs(date))
        return false;
    if (m_maxDate && *m_maxDate < date && !m_maxDate->isInSameDayAs(date))
        return false;
    return true;
}

void KTCalendarPicker::revalidate()
{
    updateDisplayDates();
    update();
}

qreal KTCalendarPicker::topSectionHeight() const
{
    return 1.2 * (height() / 9.0);
}

qreal KTCalendarPicker::rowHeight() const
{
    // Seven rows share what the top section leaves: the weekday labels and six weeks. At a height
    // of 180 the top section takes 24 and each row is floor(156 / 7) = 22.
    return std::floor((height() - topSectionHeight()) / 7.0);
}

QRectF KTCalendarPicker::rectForDaysOfMonth() const
{
    const qreal u = unit();
    const qreal top = topSectionHeight() + rowHeight() + 2 * u;
    const QRectF exact(6 * u, top, width() - 12 * u, height() - top - 6 * u);
    // The smallest rectangle of whole points holding it.
    const qreal left = std::floor(exact.left());
    const qreal upper = std::floor(exact.top());
    return QRectF(left, upper, std::ceil(exact.right()) - left, std::ceil(exact.bottom()) - upper);
}

QRectF KTCalendarPicker::rectForWeek(int week) const
{
    const QRectF days = rectForDaysOfMonth();
    return QRectF(days.x(), days.y() + week * rowHeight() + unit(), days.width(), rowHeight());
}

int KTCalendarPicker::displayColumn(Day day) const
{
    const int firstWeekday = m_date.calendar().firstWeekday();
    // The remainder keeps the sign in C++, hence the added 7. With Monday first (2), Sunday gives
    // (0 - 1) % 7 = -1, then 6, the last column.
    if (firstWeekday >= 1 && firstWeekday <= 7)
        return ((int(day) - (firstWeekday - 1)) % 7 + 7) % 7;
    return int(day);
}

QRectF KTCalendarPicker::rectForDay(Day day, int week) const
{
    const QRectF weekRect = rectForWeek(week);
    const qreal width = weekRect.width() / 7;
    return QRectF(weekRect.x() + displayColumn(day) * width, weekRect.y(), width, weekRect.height());
}

void KTCalendarPicker::updateDisplayDates()
{
    const KTCalendarDate &first = m_firstDayOfDisplayedMonth;
    const platform::Calendar &calendar = m_date.calendar();
    const int firstDay = int(dayFromWeekday(calendar.firstWeekday()));
    const int weekday = int(dayFromWeekday(calendar.component(CalendarUnit::Weekday, first.date())));
    // The offset runs from -6 to 0, so the grid never starts after the first of the month. With
    // Monday first, a month starting on Wednesday gives 1 - 3 = -2 and one starting on Sunday
    // gives 1 - 0 - 7 = -6. At most 6 + 31 = 37 cells are then needed, which fit in 42.
    const int offset = weekday >= firstDay ? firstDay - weekday : firstDay - weekday - 7;
    const KTCalendarDate gridStart = first.dateByAddingYears(0, 0, offset, 0, 0, 0);

    const QRectF days = rectForDaysOfMonth();
    const qreal row = rowHeight();
    const qreal u = unit();
    KTCalendarPickerDelegate *const currentDelegate = delegate();

    QList<CalendarDay> cells;
    cells.reserve(42);
    for (int i = 0; i < 42; ++i) {
        CalendarDay cell;
        cell.date = gridStart.dateByAddingYears(0, 0, i, 0, 0, 0);
        // Days out of bounds, or without a delegate, keep the default properties and are
        // unselectable. The delegate must not call a setter that rebuilds the grid from here,
        // since the rebuild would ask it again without end.
        if (dateIsInAllowedBounds(cell.date) && currentDelegate)
            cell.properties = currentDelegate->calendarPickerPropertiesFor(this, cell.date);
        const int rowIndex = i / 7;
        const int column = i % 7;
        // Must match rectForWeek and rectForDay, which place the weekday labels above these cells.
        cell.rect = QRectF(days.x() + column * days.width() / 7, days.y() + rowIndex * row + u, days.width() / 7, row);
        cell.inCurrentMonth = first.isInSameMonthAs(cell.date);
        cells.append(std::move(cell));
    }
    m_displayDates = std::move(cells);
    update();
}

void KTCalendarPicker::selectDate(const KTCalendarDate &date)
{
    if (!m_firstDayOfDisplayedMonth.isInSameMonthAs(date)) {
        m_firstDayOfDisplayedMonth = date.firstDayOfMonth();
        updateDisplayDates();
    }
    // The delegate is told last and receives m_date, so it sees the date as stored, with the
    // picker's time zone.
    setDate(date);
    if (KTCalendarPickerDelegate *currentDelegate = delegate())
        currentDelegate->calendarPickerSelectionChangedTo(this, m_date);
}

void KTCalendarPicker::displayMonth(const KTCalendarDate &date)
{
    KTCalendarDate first = date.firstDayOfMonth();
    platform::Calendar calendar = m_date.calendar();
    calendar.setTimeZone(m_timeZone);
    first.setCalendar(calendar);
    setFirstDayOfDisplayedMonth(first);
}

qint64 KTCalendarPicker::monthIndex(const KTCalendarDate &date) const
{
    const platform::DateComponents components = m_date.calendar().components(CalendarUnit::Year | CalendarUnit::Month, date.date());
    // Neighbouring months differ by one even across a year's end: December 2024 is 24300 and
    // January 2025 is 24301.
    return qint64(components.year.value_or(0)) * 12 + components.month.value_or(1);
}

bool KTCalendarPicker::advanceDisplayedMonth(int years, int months)
{
    const KTCalendarDate target = m_firstDayOfDisplayedMonth.dateByAddingYears(years, months, 0, 0, 0, 0);
    const qint64 targetIndex = monthIndex(target);
    const qint64 displayedIndex = monthIndex(m_firstDayOfDisplayedMonth);
    // A limit stops only movement away from it, so a month set outside the bounds can still be
    // stepped back towards them. With March 2024 shown and a maximum in June 2024, a step of one
    // year lands on June 2024 and answers false; from June itself nothing moves.
    if (targetIndex < displayedIndex && m_minDate && targetIndex < monthIndex(*m_minDate)) {
        if (monthIndex(*m_minDate) < displayedIndex)
            displayMonth(*m_minDate);
        return false;
    }
    if (targetIndex > displayedIndex && m_maxDate && monthIndex(*m_maxDate) < targetIndex) {
        if (monthIndex(*m_maxDate) > displayedIndex)
            displayMonth(*m_maxDate);
        return false;
    }
    setFirstDayOfDisplayedMonth(target);
    return true;
}

std::optional<KTCalendarDate> KTCalendarPicker::searchSelectableDate(const KTCalendarDate &from, int step, int tries)
{
    KTCalendarPickerDelegate *const currentDelegate = delegate();
    for (int i = 0; i < tries; ++i) {
        const KTCalendarDate candidate = from.dateByAddingYears(0, 0, i * step, 0, 0, 0);
        // Leaving the bounds ends the search instead of skipping the day, so a start outside them
        // finds nothing.
        if (!dateIsInAllowedBounds(candidate))
            return std::nullopt;
        if (!currentDelegate)
            return candidate;
        if (currentDelegate->calendarPickerPropertiesFor(this, candidate).selectable)
            return candidate;
    }
    return std::nullopt;
}

std::optional<KTCalendarDate> KTCalendarPicker::latestSelectableDate(const KTCalendarDate &date)
{
    KTCalendarDate start = date;
    // Without this clamp a date after the maximum would fail the first bounds test.
    if (m_maxDate && m_maxDate->dayOfCommonEra() < date.dayOfCommonEra())
        start = KTCalendarDate(m_maxDate->timeIntervalSinceReferenceDate(), m_date.calendar());
    return searchSelectableDate(start, -1, 366);
}

std::optional<KTCalendarDate> KTCalendarPicker::nextSelectableDate(const KTCalendarDate &date, int step)
{
    if (step == 0)
        return std::nullopt;
    // The search starts one step away, so the date itself is not a candidate. A step of 7 gives
    // 366 / 7 + 1 = 53 tries, reaching 371 days; a step of 0 was refused above because it would
    // divide by zero.
    return searchSelectableDate(date.dateByAddingYears(0, 0, step, 0, 0, 0), step, 366 / std::abs(step) + 1);
}

void KTCalendarPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The cell rectangles follow the new size.
    updateDisplayDates();
}

void KTCalendarPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange && !parentWidget())
        resetTracking();
    // Going through setDate also returns the display to the selected date's month.
    if (event->type() == QEvent::LocaleChange) {
        // Same moment, calendar rebuilt for the new locale (its first weekday may differ).
        setDate(KTCalendarDate(m_date.date(), KTCalendarDate::defaultCalendar()));
        updateDisplayDates();
    }
}
