/*
 * Handles the calendar's input: mouse, keyboard, tooltips and screen reader access. A press goes
 * through mouseDown, which either selects the day under the pointer or starts tracking one of the
 * three month controls. The two arrows move the month at once and then keep stepping on a timer
 * while held; the return control acts on release. The tracking flags and the m_monthScan fields
 * carry that state between press, move, timer and release, so whatever ends a press must clear
 * both, as mouseReleaseEvent and resetTracking do.
 */
#include "KTCalendarPicker.h"

#include "KTCalendarPickerDelegate.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/UI/Events/KeyEvent.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDate>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

using platform::CalendarUnit;
using namespace Qt::StringLiterals;

namespace
{
platform::ModifierFlags flagsOf(Qt::KeyboardModifiers modifiers)
{
    return platform::modifierFlagsFromQt(modifiers);
}

// Option moves a year, Command ten; with both, Option wins.
void monthControlMove(platform::ModifierFlags flags, int direction, int &years, int &months)
{
    const bool option = flags & platform::ModifierOption;
    const bool command = flags & platform::ModifierCommand;
    years = option ? direction : command ? 10 * direction : 0;
    months = option || command ? 0 : direction;
}

/**
 * The calendar as screen readers see it: one element whose value is the selected date as text
 * ("2024-09-15"), which a reader may also set. Qt has no date role; a clock is the nearest.
 */
class CalendarPickerAccessible : public QAccessibleWidget
{
public:
    explicit CalendarPickerAccessible(KTCalendarPicker *picker)
        : QAccessibleWidget(picker, QAccessible::Clock)
    {
    }

    KTCalendarPicker *picker() const { return static_cast<KTCalendarPicker *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return picker()->accessibilityValue();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        // The setter's result cannot be passed on from here, so text that is no valid date leaves
        // the selection as it was.
        if (t == QAccessible::Value)
            picker()->setAccessibilityValue(text);
        else
            QAccessibleWidget::setText(t, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Tells readers that the value can be set, which setText then carries out.
        state.editable = true;
        return state;
    }
};

// Qt may ask about objects of other classes too; null means this factory has no interface for them
// and leaves the object to others.
QAccessibleInterface *calendarPickerAccessibleFactory(const QString &, QObject *object)
{
    if (auto *picker = qobject_cast<KTCalendarPicker *>(object); picker && object->isWidgetType())
        return new CalendarPickerAccessible(picker);
    return nullptr;
}
} // namespace

void installCalendarPickerAccessibility()
{
    // The static initializer runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(calendarPickerAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// The numbers are those of the picker's own calendar, written in ISO form. A component the
// calendar does not supply counts as 1, and numbers that form no valid QDate give an empty string.
QString KTCalendarPicker::accessibilityValue() const
{
    const platform::DateComponents c = m_date.calendar().components(CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day, m_date.date());
    return QDate(c.year.value_or(1), c.month.value_or(1), c.day.value_or(1)).toString(Qt::ISODate);
}

// Outer spaces are ignored. Text such as "2024-02-30" fails to parse and returns false before
// anything changes; true means a moment was formed and handed to selectDate.
bool KTCalendarPicker::setAccessibilityValue(const QString &text)
{
    const QDate day = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (!day.isValid())
        return false;
    // The new day keeps the selected date's time of day and calendar.
    const platform::Calendar &calendar = m_date.calendar();
    platform::DateComponents c = calendar.components(
        CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day | CalendarUnit::Hour | CalendarUnit::Minute | CalendarUnit::Second, m_date.date());
    c.year = day.year();
    c.month = day.month();
    c.day = day.day();
    // The calendar may find no moment for the combined components, in which case the selection
    // stays.
    const std::optional<platform::Date> moment = calendar.dateFromComponents(c);
    if (!moment)
        return false;
    selectDate(KTCalendarDate(*moment, calendar));
    return true;
}

// Returns a copy, so mouseDown can go on using the cell after selectDate even if m_displayDates
// has been refilled. QRectF counts its edges as inside, so a point on a shared edge goes to the
// earlier cell.
std::optional<KTCalendarPicker::CalendarDay> KTCalendarPicker::calendarDay(QPointF point) const
{
    for (const CalendarDay &cell : m_displayDates) {
        if (cell.rect.contains(point))
            return cell;
    }
    return std::nullopt;
}

QString KTCalendarPicker::toolTipAt(QPointF point) const
{
    if (m_previousMonthArrowBounds.contains(point))
        return m_previousMonthToolTip;
    if (m_nextMonthArrowBounds.contains(point))
        return m_nextMonthToolTip;
    if (m_returnToSelectedMonthBounds.contains(point))
        return m_returnToolTip;
    return QString();
}

// Returning false lets mouseDown go on to report a double click to the delegate; true would keep
// that report back.
bool KTCalendarPicker::handleMouseDown(const KTCalendarDate &, const KTCalendarDayProperties &, const QRectF &, QMouseEvent *, int)
{
    return false;
}

void KTCalendarPicker::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    mouseDown(event, 1);
    // QWidget's handler marks the event as ignored, so accepting has to come after it or the press
    // would travel on to the parent. The move and release handlers follow the same order.
    event->accept();
}

// The base handler is left out on purpose: QWidget's version calls mousePressEvent, which would
// run mouseDown a second time with a count of 1.
void KTCalendarPicker::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the second press of a double click here instead of as a press.
    mouseDown(event, 2);
    event->accept();
}

void KTCalendarPicker::mouseDown(QMouseEvent *event, int clickCount)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = event->position();
    const platform::ModifierFlags flags = flagsOf(event->modifiers());
    if (const std::optional<CalendarDay> cell = calendarDay(p)) {
        if (cell->properties.selectable) {
            selectDate(cell->date);
            // The order of the tests matters: handleMouseDown is asked on single clicks too, but
            // not for days of a neighbouring month, and the delegate hears of a double click only
            // when the hook returned false.
            if (cell->inCurrentMonth && !handleMouseDown(cell->date, cell->properties, cell->rect, event, clickCount) && clickCount == 2) {
                if (KTCalendarPickerDelegate *currentDelegate = delegate())
                    currentDelegate->calendarPickerReceivedDoubleClick(this);
            }
        } else if (flags & platform::ModifierOption) {
            // Option selects a day that is not selectable, without the hook or the double click
            // report.
            selectDate(cell->date);
        }
        return;
    }
    const auto pressArrow = [&](int direction) {
        int years = 0;
        int months = 0;
        monthControlMove(flags, direction, years, months);
        // A click moves without regard to the bounds; only the repeated steps stop at them.
        setFirstDayOfDisplayedMonth(m_firstDayOfDisplayedMonth.dateByAddingYears(years, months, 0, 0, 0, 0));
        // Must come before the direction is set, because it resets the direction to 0, which
        // monthScanStep takes as stopped. The first repeat then waits a full second, so a short
        // click moves just once.
        stopMonthScan();
        m_monthScanDirection = direction;
        scheduleMonthScanStep(1.0);
    };
    if (m_previousMonthArrowBounds.contains(p)) {
        // The first flag lasts until the press ends, while the second follows the pointer and
        // decides whether monthScanStep moves.
        m_isTrackingPreviousMonthControl = m_isTrackingPreviousMonthControlAndInside = true;
        pressArrow(-1);
    } else if (m_nextMonthArrowBounds.contains(p)) {
        m_isTrackingNextMonthControl = m_isTrackingNextMonthControlAndInside = true;
        pressArrow(1);
    } else if (m_returnToSelectedMonthBounds.contains(p)) {
        m_isTrackingReturnControl = m_isTrackingReturnControlAndInside = true;
        updateDisplayDates();
    }
}

void KTCalendarPicker::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    event->accept();
    // With mouse tracking on, Qt also sends moves while no button is held; those must not select
    // anything.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF p = event->position();
    if (m_isTrackingPreviousMonthControl) {
        // Leaving the arrow pauses the scan rather than ending it, so coming back resumes the
        // steps.
        m_isTrackingPreviousMonthControlAndInside = m_previousMonthArrowBounds.contains(p);
        updateDisplayDates();
    } else if (m_isTrackingNextMonthControl) {
        m_isTrackingNextMonthControlAndInside = m_nextMonthArrowBounds.contains(p);
        updateDisplayDates();
    }
    if (m_isTrackingReturnControl) {
        m_isTrackingReturnControlAndInside = m_returnToSelectedMonthBounds.contains(p);
        updateDisplayDates();
        return;
    }
    // A drag that began on an arrow must not select the days it passes over.
    if (m_isTrackingPreviousMonthControl || m_isTrackingNextMonthControl)
        return;
    if (const std::optional<CalendarDay> cell = calendarDay(p)) {
        // Skipping the day already selected avoids a new selection for each small move within one
        // cell. Days of neighbouring months are left out of a drag, though a press can select
        // them.
        if (cell->date != m_date && cell->properties.selectable && cell->inCurrentMonth)
            selectDate(cell->date);
    }
}

void KTCalendarPicker::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    stopMonthScan();
    m_isTrackingPreviousMonthControl = m_isTrackingPreviousMonthControlAndInside = false;
    m_isTrackingNextMonthControl = m_isTrackingNextMonthControlAndInside = false;
    // Releasing outside the control cancels it. Inside, Option shows the month of the selected
    // date and leaves the selection alone; otherwise the date found by latestSelectableDate for
    // today is selected, and if there is none, today's month is merely shown, provided it is
    // within bounds.
    if (m_isTrackingReturnControl && m_isTrackingReturnControlAndInside) {
        if (flagsOf(event->modifiers()) & platform::ModifierOption) {
            displayMonth(m_date);
        } else {
            const KTCalendarDate today(platform::Clock::current()->now(), m_date.calendar());
            if (const std::optional<KTCalendarDate> latest = latestSelectableDate(today))
                selectDate(*latest);
            else if (dateIsInAllowedBounds(today))
                displayMonth(today);
        }
    }
    m_isTrackingReturnControl = m_isTrackingReturnControlAndInside = false;
    updateDisplayDates();
}

// The delegate is asked first, about any key with a character. Up and Down move by 7 days, Left
// and Right by 1. Other keys, and arrows with no selectable date to go to, fall through to QWidget
// so that a parent may use them.
void KTCalendarPicker::keyPressEvent(QKeyEvent *event)
{
    const platform::KeyEvent key = platform::KeyEvent::fromQKeyEvent(*event);
    if (!key.characters.isEmpty()) {
        const char16_t k = key.characters.at(0).unicode();
        if (KTCalendarPickerDelegate *currentDelegate = delegate(); currentDelegate && !currentDelegate->calendarPickerShouldHandleKey(this, k)) {
            // Vetoed: dropped entirely, not passed on either.
            event->accept();
            return;
        }
        int step = 0;
        switch (k) {
        case platform::KeyCharacter::UpArrow:
            step = -7;
            break;
        case platform::KeyCharacter::DownArrow:
            step = 7;
            break;
        case platform::KeyCharacter::LeftArrow:
            step = -1;
            break;
        case platform::KeyCharacter::RightArrow:
            step = 1;
            break;
        default:
            break;
        }
        if (step != 0) {
            if (const std::optional<KTCalendarDate> next = nextSelectableDate(m_date, step)) {
                selectDate(*next);
                event->accept();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void KTCalendarPicker::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden calendar gets no mouse release: end the press here.
    resetTracking();
}

// Ends a press as a release does, but without the return control's action.
void KTCalendarPicker::resetTracking()
{
    stopMonthScan();
    m_isTrackingPreviousMonthControl = m_isTrackingPreviousMonthControlAndInside = false;
    m_isTrackingNextMonthControl = m_isTrackingNextMonthControlAndInside = false;
    m_isTrackingReturnControl = m_isTrackingReturnControlAndInside = false;
    updateDisplayDates();
}

bool KTCalendarPicker::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPointF p = help->pos();
        const QString tip = toolTipAt(p);
        if (tip.isEmpty()) {
            // With no text here, a tip still showing from one of the controls has to go.
            QToolTip::hideText();
            event->ignore();
        } else {
            // Tests the areas in the same order as toolTipAt, so the area belongs to the text
            // shown. Qt hides the tip once the pointer leaves it.
            const QRectF area = m_previousMonthArrowBounds.contains(p) ? m_previousMonthArrowBounds
                : m_nextMonthArrowBounds.contains(p)                   ? m_nextMonthArrowBounds
                                                                       : m_returnToSelectedMonthBounds;
            QToolTip::showText(help->globalPos(), tip, this, area.toAlignedRect());
        }
        return true;
    }
    return QWidget::event(event);
}

// Cancels a pending step first, so at most one is waiting. The interval changes as the scan speeds
// up, which is why each step books the next one.
void KTCalendarPicker::scheduleMonthScanStep(double interval)
{
    if (m_monthScanTimer)
        m_monthScanTimer->invalidate();
    // The timer callback may run after the widget is gone; the QPointer is null by then.
    QPointer<KTCalendarPicker> self(this);
    m_monthScanTimer = platform::Timer::scheduledTimer(interval, false, [self](platform::Timer &) {
        if (self)
            self->monthScanStep();
    });
}

// Clearing the start time makes the next press begin at the slow rate again.
void KTCalendarPicker::stopMonthScan()
{
    if (m_monthScanTimer)
        m_monthScanTimer->invalidate();
    m_monthScanTimer.reset();
    m_monthScanDirection = 0;
    m_monthScanStartTime.reset();
}

void KTCalendarPicker::monthScanStep()
{
    m_monthScanTimer.reset();
    if (m_monthScanDirection == 0)
        return;
    const double now = platform::Clock::current()->monotonicSeconds();
    if (!m_monthScanStartTime)
        m_monthScanStartTime = now;
    // While the pointer is off the arrow, steps are still booked and the time still counts, so the
    // scan resumes at the speed it would have reached.
    const bool inside = m_monthScanDirection < 0 ? m_isTrackingPreviousMonthControlAndInside : m_isTrackingNextMonthControlAndInside;
    if (inside) {
        int years = 0;
        int months = 0;
        // Modifiers are asked for at each step, so pressing Option during a hold switches from
        // months to years.
        monthControlMove(flagsOf(m_modifierSource()), m_monthScanDirection, years, months);
        if (!advanceDisplayedMonth(years, months)) {
            stopMonthScan();
            return;
        }
    }
    // Four steps a second, rising evenly to 24 a second over three seconds.
    const double elapsed = now - *m_monthScanStartTime;
    // At 0 seconds the wait is 1/4 s, at 1.5 seconds 1/14 s, and from 3 seconds on 1/24 s. The
    // time counts from the first repeated step, not from the press.
    scheduleMonthScanStep(1.0 / (std::min(elapsed / 3.0, 1.0) * 20.0 + 4.0));
}
