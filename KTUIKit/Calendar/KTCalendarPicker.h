#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Calendar/KTCalendarDayProperties.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/TimeZone.h>
#include <Platform/UI/Colors/Color.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class KTCalendarPickerDelegate;
class QMouseEvent;
class QPainter;

namespace platform
{
class Timer;
}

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

    /** Background fill (the system's control background by default). */
    platform::Color calendarColor() const { return m_calendarColor; }
    virtual void setCalendarColor(const platform::Color &color) { m_calendarColor = color; }
    /** Kept for owners that set it; nothing draws with it. */
    platform::Color gridColor() const { return m_gridColor; }
    virtual void setGridColor(const platform::Color &color) { m_gridColor = color; }
    /** The border's stroke when the calendar is bordered. */
    platform::Color borderColor() const { return m_borderColor; }
    virtual void setBorderColor(const platform::Color &color) { m_borderColor = color; }

    /** The weekday label of a day: the locale's short weekday symbol cut to two characters. */
    virtual QString dayHeadingString(Day day) const;

    /**
     * Where the month scan reads the keys held while it runs (Option: one year a step, Command: ten years);
     * QGuiApplication::queryKeyboardModifiers unless replaced. Tests install their own.
     */
    using ModifierSource = std::function<Qt::KeyboardModifiers()>;
    void setModifierSource(ModifierSource source);

    /** The hit rectangles of the previous-month, next-month and return controls, as last drawn (empty before). */
    QRectF previousMonthControlRect() const { return m_previousMonthArrowBounds; }
    QRectF nextMonthControlRect() const { return m_nextMonthArrowBounds; }
    QRectF returnControlRect() const { return m_returnToSelectedMonthBounds; }
    /** The tool tip shown over a point, empty where there is none. */
    QString toolTipAt(QPointF point) const;
    /** Whether a month scan step is pending. */
    bool isScanningMonths() const { return m_monthScanTimer != nullptr; }

    /** The selected date as accessibility text ("2024-09-15"); setting a text of that form selects the day as the user does. */
    QString accessibilityValue() const;
    bool setAccessibilityValue(const QString &text);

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

    /**
     * Called when a selectable day of the displayed month is clicked, after it was selected; `clickCount` is 2
     * for the second press of a double click. True when the subclass handled the click (no double-click
     * message then). The base does nothing and answers false.
     */
    virtual bool handleMouseDown(const KTCalendarDate &day, const KTCalendarDayProperties &properties, const QRectF &rect, QMouseEvent *event, int clickCount);

    /** Drawing, in this order, each overridable. */
    virtual void drawMonthHeading(QPainter &painter);
    virtual void drawMonthControls(QPainter &painter);
    virtual void drawDaysOfWeekLabels(QPainter &painter);
    virtual void drawDays(QPainter &painter);
    /** Draws one day cell. */
    virtual void drawDay(QPainter &painter, const KTCalendarDayDrawingContext &context);

    QFont monthHeadingFont() const;
    QFont dayOfWeekLabelFont() const;
    QFont dayNumeralFont() const;

    /** The first cell, in grid order, whose rectangle holds the point. */
    std::optional<CalendarDay> calendarDay(QPointF point) const;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void mouseDown(QMouseEvent *event, int clickCount);
    void drawSeparatorLine(QPainter &painter);
    void scheduleMonthScanStep(double interval);
    void stopMonthScan();
    void monthScanStep();
    /** Stops the scan and clears every pressed look: the calendar left its window. */
    void resetTracking();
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
    platform::Color m_calendarColor;
    platform::Color m_gridColor;
    platform::Color m_borderColor;

    QString m_previousMonthToolTip;
    QString m_nextMonthToolTip;
    QString m_returnToolTip;
    QRectF m_previousMonthArrowBounds;
    QRectF m_nextMonthArrowBounds;
    QRectF m_returnToSelectedMonthBounds;
    bool m_isTrackingPreviousMonthControl = false;
    bool m_isTrackingNextMonthControl = false;
    bool m_isTrackingReturnControl = false;
    bool m_isTrackingPreviousMonthControlAndInside = false;
    bool m_isTrackingNextMonthControlAndInside = false;
    bool m_isTrackingReturnControlAndInside = false;

    std::shared_ptr<platform::Timer> m_monthScanTimer;
    int m_monthScanDirection = 0;
    std::optional<double> m_monthScanStartTime;
    ModifierSource m_modifierSource;
};
