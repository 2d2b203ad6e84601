/*
 * Paints the calendar from the cells that updateDisplayDates prepared; no date is chosen or
 * changed here. paintEvent fills the background, then calls the heading, control, weekday label
 * and day steps in turn, and strokes the border last. Sizes are multiples of unit(), so the
 * drawing scales with the widget's width, while the row heights follow its height. Painting also
 * has a lasting effect: drawMonthControls records the hit rectangles of the three controls. Each
 * day is handed to drawDay as a context, and the delegate has the last word on its number's look.
 */
#include "KTCalendarPicker.h"

#include "KTCalendarPickerDelegate.h"

#include <KTUIKit/Extensions/KTFontExtensions.h>
#include <KTUIKit/Views/KTAppearanceSensitiveColor.h>

#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/UI/Appearance/DrawingAppearanceScope.h>
#include <Platform/UI/Fonts/FontManager.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <cmath>
#include <memory>

using platform::Color;
using namespace Qt::StringLiterals;

namespace
{
KTAppearanceSensitiveColor grey(double light, double dark)
{
    return KTAppearanceSensitiveColor(Color::fromWhite(light), Color::fromWhite(dark));
}

QColor systemColor(Color::SystemColor color)
{
    return Color::system(color).toQColor();
}

QString fromIcu(const icu::UnicodeString &text)
{
    // The length is passed because an ICU buffer need not end in a null character. QString copies
    // the characters, so the source may be a temporary.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The locale's pattern for a year and an abbreviated month ("Sep 2024", "Sept. 2024", "2024年9月").
QString monthHeadingPattern()
{
    UErrorCode status = U_ZERO_ERROR;
    // The caller owns the generator that ICU returns. If it cannot be made, or finds no pattern,
    // the heading falls back to a fixed month and year order.
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !generator)
        return u"MMM y"_s;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMMM"), status);
    return U_FAILURE(status) ? u"MMM y"_s : fromIcu(pattern);
}
} // namespace

// Sizes are design points of the unit; a QFont point is 1/72 inch, so the size goes through the screen's
// logical resolution to keep a 13-unit font 13 units tall.
static QFont fontOfUnits(const QWidget *view, QFont font, qreal units)
{
    const qreal dpi = view->logicalDpiY() > 0 ? view->logicalDpiY() : 96;
    // At 96 dots per inch, 13 units become 13 * 72 / 96 = 9.75 points. The lower limit keeps the
    // size positive when the widget has no width, as QFont refuses sizes of zero or less.
    font.setPointSizeF(std::max<qreal>(units * 72 / dpi, 0.5));
    return font;
}

QFont KTCalendarPicker::monthHeadingFont() const
{
    // The 13 given to systemFont does not set the final size: fontOfUnits overwrites it with 13
    // design units, which is 26 at a width of 278.
    return fontOfUnits(this, platform::FontManager::convertFontToHaveTrait(platform::FontManager::systemFont(13), platform::FontTrait::Bold), 13 * unit());
}

QFont KTCalendarPicker::dayOfWeekLabelFont() const
{
    return fontOfUnits(this, platform::FontManager::convertFontToHaveTrait(platform::FontManager::systemFont(10), platform::FontTrait::Bold), 10 * unit());
}

QFont KTCalendarPicker::dayNumeralFont() const
{
    return fontOfUnits(this, ktMonospacedNumeralsVariant(platform::FontManager::systemFont(10)), 10 * unit());
}

void KTCalendarPicker::paintEvent(QPaintEvent *)
{
    // Declared before the painter, so it covers every colour conversion below and is destroyed
    // after the painter.
    const platform::DrawingAppearanceScope appearance(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), m_calendarColor.toQColor());
    drawMonthHeading(painter);
    drawMonthControls(painter);
    drawDaysOfWeekLabels(painter);
    drawDays(painter);
    if (m_bordered) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(m_borderColor.toQColor(), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-wide outline reaches one pixel beyond the rectangle's width and height, so without
        // this reduction the right and bottom edges would fall outside the widget.
        painter.drawRect(QRectF(rect()).adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void KTCalendarPicker::drawMonthHeading(QPainter &painter)
{
    platform::DateFormatter formatter;
    formatter.setCalendar(m_firstDayOfDisplayedMonth.calendar());
    // The zone must be the one the month was computed in: midnight on 1 September in Tokyo is
    // still 31 August in London, and the heading would name the wrong month.
    formatter.setTimeZone(m_firstDayOfDisplayedMonth.calendar().timeZone());
    formatter.setDateFormat(monthHeadingPattern());
    const QString heading = formatter.stringFromDate(m_firstDayOfDisplayedMonth.date());
    const QFont font = monthHeadingFont();
    const qreal height = QFontMetricsF(font).height();
    // At a width of 278, u is 2: the text starts at 6 and gets 278 - 90 = 188, ending at 194, just
    // where the controls begin (278 - 84).
    const qreal u = unit();
    painter.save();
    painter.setFont(font);
    painter.setPen(systemColor(Color::SystemColor::Label));
    // The heading shares its band with the month controls, which begin 42 units from the right edge.
    painter.drawText(QRectF(3 * u, (topSectionHeight() - height) / 2, std::max<qreal>(width() - 45 * u, 0), height),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, heading);
    painter.restore();
}

// Besides drawing, this is where the hit rectangles are set, so an override that does not call it
// must expect them to stay empty or as last drawn.
void KTCalendarPicker::drawMonthControls(QPainter &painter)
{
    const qreal u = unit();
    const qreal maxX = width();
    const qreal top = (topSectionHeight() - 7 * u) / 2;

    QPainterPath next;
    next.moveTo(maxX - 11 * u, top);
    next.lineTo(maxX - 11 * u, top + 7 * u);
    next.lineTo(maxX - 5 * u, top + 3.5 * u);
    next.closeSubpath();
    QPainterPath previous;
    previous.moveTo(maxX - 36 * u, top);
    previous.lineTo(maxX - 36 * u, top + 7 * u);
    previous.lineTo(maxX - 42 * u, top + 3.5 * u);
    previous.closeSubpath();
    QPainterPath circle;
    circle.addEllipse(QRectF(maxX - 27 * u, top, 7 * u, 7 * u));

    const KTAppearanceSensitiveColor pressed = grey(0.18, 0.87);
    const KTAppearanceSensitiveColor resting = grey(0.49, 0.68);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.fillPath(next, (m_isTrackingNextMonthControlAndInside ? pressed : resting).toQColor());
    painter.fillPath(previous, (m_isTrackingPreviousMonthControlAndInside ? pressed : resting).toQColor());
    painter.fillPath(circle, (m_isTrackingReturnControlAndInside ? pressed : resting).toQColor());
    painter.restore();

    // The margin of 3 units makes the small shapes easier to hit without overlap: the previous
    // arrow's area ends 33 units from the right edge and the circle's begins at 30, and the same
    // gap of 3 units separates the circle from the next arrow.
    const auto hitRect = [u](const QPainterPath &path) { return path.boundingRect().adjusted(-3 * u, -3 * u, 3 * u, 3 * u); };
    m_previousMonthArrowBounds = hitRect(previous);
    m_nextMonthArrowBounds = hitRect(next);
    m_returnToSelectedMonthBounds = hitRect(circle);
}

QString KTCalendarPicker::dayHeadingString(Day day) const
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
    if (U_FAILURE(status))
        return QString();
    int32_t count = 0;
    // Index 1 is Sunday; index 0 is unused.
    const icu::UnicodeString *weekdays = symbols.getShortWeekdays(count);
    const int index = int(day) + 1;
    if (!weekdays || index >= count)
        return QString();
    // Shortens "Wed" to "We"; a symbol of one character stays whole. When ICU fails, the empty
    // text leaves the label blank and drawing goes on.
    return fromIcu(weekdays[index]).left(2);
}

void KTCalendarPicker::drawDaysOfWeekLabels(QPainter &painter)
{
    const qreal r = rowHeight();
    // The first weekday always falls in column 0, so this is the top left cell moved up one row.
    // The loop below runs from Sunday and lets displayColumn place each label.
    const QRectF base = rectForDay(dayFromWeekday(m_date.calendar().firstWeekday()), 0).translated(0, -r);
    painter.save();
    painter.setFont(dayOfWeekLabelFont());
    painter.setPen(grey(0.5, 0.6).toQColor());
    for (int d = 0; d < 7; ++d) {
        const Day day = Day(d);
        const QRectF cell = base.translated(displayColumn(day) * base.width(), 0);
        painter.drawText(cell, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, dayHeadingString(day));
    }
    painter.restore();
    // drawSeparatorLine changes the pen and the antialiasing hint without restoring them, so the
    // caller has to.
    painter.save();
    drawSeparatorLine(painter);
    painter.restore();
}

void KTCalendarPicker::drawSeparatorLine(QPainter &painter)
{
    const qreal u = unit();
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    qreal y = topSectionHeight() + rowHeight();
    // Snaps the line to a whole device pixel. At a height of 183 and a scale of 2, y is 24.4 + 22
    // = 46.4, which becomes 93 / 2 = 46.5.
    y = std::round(y * scale) / scale;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(grey(0.9, 0.5).toQColor(), 0.75 * u));
    painter.drawLine(QPointF(3 * u, y), QPointF(width() - 3 * u, y));
}

void KTCalendarPicker::drawDays(QPainter &painter)
{
    if (m_displayDates.size() < 42)
        return;
    const bool firstResponder = hasFocus();
    const qint64 selectedDay = m_date.dayOfCommonEra();
    // Taken once for the whole pass, so all cells are compared with the same moment.
    const KTCalendarDate today;
    for (int week = 0; week < 6; ++week) {
        for (int column = 0; column < 7; ++column) {
            const CalendarDay &cell = m_displayDates[week * 7 + column];
            KTCalendarDayDrawingContext context;
            context.date = cell.date;
            context.rect = cell.rect;
            context.properties = cell.properties;
            context.isSelected = cell.date.dayOfCommonEra() == selectedDay;
            // Today is highlighted with or without keyboard focus, the selected day only while the
            // calendar has it.
            context.isHighlighted
                = (m_highlightsTodayDate && today.isInSameDayAs(cell.date)) || (m_highlightsSelectedDate && context.isSelected && firstResponder);
            // A selectable day of a neighbouring month is clickable but not enabled, so drawDay
            // gives it the disabled colour.
            context.isEnabled = cell.properties.selectable && cell.inCurrentMonth;
            context.isClickable = cell.properties.selectable;
            context.isInCurrentMonth = cell.inCurrentMonth;
            context.isFirstResponder = firstResponder;
            // Keeps whatever an override of drawDay does to the painter from reaching the next
            // cell.
            painter.save();
            drawDay(painter, context);
            painter.restore();
        }
    }
}

void KTCalendarPicker::drawDay(QPainter &painter, const KTCalendarDayDrawingContext &c)
{
    const qreal u = unit();
    KTCalendarTextAttributes attributes;
    attributes.font = dayNumeralFont();
    attributes.foregroundColor = systemColor(Color::SystemColor::Label);
    attributes.alignment = Qt::AlignRight;
    // Later rules override earlier ones: the disabled colours replace the label colour, a
    // highlight replaces both with the accent, and a selected, highlighted day ends up white on an
    // accent box. Selected without focus, a day that is not highlighted as today gets a grey box.
    if (!c.isEnabled)
        attributes.foregroundColor = systemColor(c.isSelected ? Color::SystemColor::SecondaryLabel : Color::SystemColor::DisabledControlText);
    const QColor accent = systemColor(Color::SystemColor::SelectedContentBackground);
    if (c.isHighlighted)
        attributes.foregroundColor = accent;
    if (c.isSelected) {
        // With a unit of 1 and a row of 22, the box is 20 tall and starts one above the cell,
        // which places it around the top-aligned number.
        const QRectF box(c.rect.x() + u, c.rect.y() - u, c.rect.width(), c.rect.height() - 2 * u);
        QPainterPath path;
        path.addRoundedRect(box, 2 * u, 2 * u);
        painter.fillPath(path, c.isHighlighted ? accent : grey(0.86, 0.28).toQColor());
        if (c.isHighlighted)
            attributes.foregroundColor = Qt::white;
    }
    // Asked after all the calendar's own rules, and its answer replaces the font, colour and
    // alignment together. The box is already painted, so the delegate cannot change it here.
    if (KTCalendarPickerDelegate *currentDelegate = delegate())
        attributes = currentDelegate->calendarPickerAttributesForProperties(this, c.properties, attributes);
    painter.setFont(attributes.font);
    painter.setPen(attributes.foregroundColor);
    painter.drawText(c.rect.translated(-2, 0), int(attributes.alignment) | Qt::AlignTop | Qt::TextSingleLine, QString::number(c.date.dayOfMonth()));
}
