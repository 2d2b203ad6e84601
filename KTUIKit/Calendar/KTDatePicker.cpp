/*
 * Combines a month calendar and a text date field into one picker, showing either or both
 * depending on the style. rebuildSubviews creates the parts, and a part the style leaves out stays
 * null, so the other methods test each pointer before using it. A change in one part is copied to
 * the other and then reported to the delegate. The calendar's questions about days, text
 * attributes and keys are passed on to that delegate, with neutral answers when there is none.
 */
#include "KTDatePicker.h"

#include <KTUIKit/Application/KTApplicationGroupFolders.h>
#include <KTUIKit/Calendar/KTCalendarPicker.h>
#include <KTUIKit/Calendar/KTDatePickerDelegate.h>

#include <Platform/UI/Controls/Box.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <QApplication>

using namespace Qt::StringLiterals;

namespace
{

// One function shared by all pickers. Keeping it as a local static means it is constructed on
// first use, whichever code asks first.
std::function<bool()> &liquidGlassSource()
{
    static std::function<bool()> source;
    return source;
}

// A source that has been set decides; an empty one leaves the decision to isLiquidGlass.
bool usesLiquidGlass()
{
    return liquidGlassSource() ? liquidGlassSource()() : isLiquidGlass();
}

} // namespace

KTDatePickerDelegate::~KTDatePickerDelegate() = default;

void KTDatePickerDelegate::datePickerDateChangedTo(KTDatePicker *, platform::Date) { }

// The same answer calendarPickerPropertiesFor gives without a delegate, so a delegate that keeps
// this default changes nothing.
KTCalendarDayProperties KTDatePickerDelegate::datePickerPropertiesFor(KTDatePicker *, const KTCalendarDate &)
{
    return {true, {}};
}

KTCalendarTextAttributes KTDatePickerDelegate::datePickerAttributesForProperties(
    KTDatePicker *, const KTCalendarDayProperties &, const KTCalendarTextAttributes &attributes)
{
    return attributes;
}

void KTDatePickerDelegate::datePickerReceivedDoubleClick(KTDatePicker *) { }

// True lets the calendar act on the key; false makes it drop the key altogether.
bool KTDatePickerDelegate::datePickerShouldHandleKey(KTDatePicker *, char16_t)
{
    return true;
}

// m_calendar has to be set before the subviews are built, since rebuildSubviews hands it to them.
KTDatePicker::KTDatePicker(QWidget *parent)
    : platform::View(parent)
    , m_calendar(platform::Calendar::current())
{
    rebuildSubviews();
}

KTDatePicker::~KTDatePicker() = default;

// The source is read while subviews are being built, so a picker that already exists keeps its
// look until its style changes.
void KTDatePicker::setLiquidGlassSource(std::function<bool()> source)
{
    liquidGlassSource() = std::move(source);
}

// The new style is stored first because rebuildSubviews reads it. Setting the current style again
// keeps the existing subviews.
void KTDatePicker::setStyle(Style style)
{
    const Style previous = m_style;
    m_style = style;
    if (style != previous)
        rebuildSubviews();
}

// m_delegateObject decides whether m_delegate may be used; once it is null, callers get null and
// take their defaults.
KTDatePickerDelegate *KTDatePicker::delegate() const
{
    return m_delegateObject ? m_delegate : nullptr;
}

void KTDatePicker::setDelegate(KTDatePickerDelegate *delegate)
{
    // The delegate interface is not itself a QObject, so the object behind it is found by a cross
    // cast. Where asserts are compiled out, a delegate that is no QObject is stored as null.
    QObject *object = dynamic_cast<QObject *>(delegate);
    Q_ASSERT_X(!delegate || object, "KTDatePicker::setDelegate", "the delegate must be a QObject");
    m_delegateObject = object;
    m_delegate = object ? delegate : nullptr;
    // The calendar asks again which days may be chosen.
    if (m_calendarPicker)
        m_calendarPicker->revalidate();
}

// Throws away all direct children and their constraints, then builds what m_style asks for. The
// calendar comes first because the field is placed below it. Each style yields at least one of the
// two parts.
void KTDatePicker::rebuildSubviews()
{
    // The constraints refer to the children, so they go before the children do.
    platform::removeConstraints(this, platform::constraints(this));
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        child->hide();
        child->setParent(nullptr);
        // Deletion is deferred because a rebuild can be started from within a child's own
        // callback, for example by a delegate that changes the style on a date change. Removing
        // the parent first takes the old child out of this view at once.
        child->deleteLater();
    }
    m_calendarPicker = nullptr;
    m_textDatePicker = nullptr;

    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    const bool liquidGlass = usesLiquidGlass();
    QWidget *container = nullptr;
    if (m_style != Style::textOnly) {
        // Created without a parent because its parent is either the box content or this view,
        // which is settled below.
        auto *calendarPicker = new KTCalendarPicker;
        platform::setTranslatesAutoresizingMaskIntoConstraints(calendarPicker, false);
        calendarPicker->setDelegate(this);
        calendarPicker->setCalendar(m_calendar);
        // The box surrounds the calendar in this look, so the calendar gives up its own background
        // and border.
        if (liquidGlass) {
            calendarPicker->setCalendarColor(platform::Color::clear());
            calendarPicker->setBorderColor(platform::Color::clear());
            calendarPicker->setBordered(false);
        }
        // Keeps the calendar square and at least 150 high, so it is at least 150 wide as well.
        QList<platform::LayoutConstraintPtr> calendarConstraints {
            LayoutAnchor(calendarPicker, LayoutAttribute::Height).constraintGreaterThanOrEqualToConstant(150),
            LayoutAnchor(calendarPicker, LayoutAttribute::Width).constraintEqualTo({calendarPicker, LayoutAttribute::Height})};
        m_calendarPicker = calendarPicker;
        if (liquidGlass) {
            auto *box = new platform::Box(this);
            box->setGeometry(rect());
            platform::setTranslatesAutoresizingMaskIntoConstraints(box, false);
            box->setTitle(QString());
            // The box itself stands in if it has no content view.
            QWidget *boxContent = box->contentView() ? box->contentView() : box;
            calendarPicker->setParent(boxContent);
            // Insets of 8 at the top and sides and none at the bottom. With content 216 wide, the
            // calendar becomes 200 by 200 and the content 208 high.
            calendarConstraints.append({LayoutAnchor(calendarPicker, LayoutAttribute::Top).constraintEqualTo({boxContent, LayoutAttribute::Top}, 8),
                LayoutAnchor(calendarPicker, LayoutAttribute::Leading).constraintEqualTo({boxContent, LayoutAttribute::Leading}, 8),
                LayoutAnchor(calendarPicker, LayoutAttribute::Trailing).constraintEqualTo({boxContent, LayoutAttribute::Trailing}, -8),
                LayoutAnchor(calendarPicker, LayoutAttribute::Bottom).constraintEqualTo({boxContent, LayoutAttribute::Bottom})});
            platform::addConstraints(boxContent, calendarConstraints);
            container = box;
        } else {
            calendarPicker->setParent(this);
            platform::addConstraints(this, calendarConstraints);
            container = calendarPicker;
        }
        // A new calendar knows nothing of earlier settings, so the stored highlight flags are
        // applied again.
        calendarPicker->setHighlightsTodayDate(m_highlightsTodayDate);
        calendarPicker->setHighlightsSelectedDate(m_highlightsSelectedDate);
        // Left, top and right pinned; the bottom stays free for the field below. Alone, the picker follows the
        // calendar's height unless its owner makes it taller, and never cuts the calendar off.
        auto hug = LayoutAnchor(this, LayoutAttribute::Bottom).constraintEqualTo({container, LayoutAttribute::Bottom});
        // A low priority lets this equality give way, as it must when the field below needs room,
        // while the bottom constraint that allows a taller picker still holds.
        hug->setPriority(250);
        platform::addConstraints(this,
            {LayoutAnchor(container, LayoutAttribute::Left).constraintEqualTo({this, LayoutAttribute::Left}),
                LayoutAnchor(container, LayoutAttribute::Top).constraintEqualTo({this, LayoutAttribute::Top}),
                LayoutAnchor(container, LayoutAttribute::Right).constraintEqualTo({this, LayoutAttribute::Right}),
                LayoutAnchor(this, LayoutAttribute::Bottom).constraintGreaterThanOrEqualTo({container, LayoutAttribute::Bottom}), hug});
        // Qt does not show a child added to an already visible parent by itself.
        container->show();
        calendarPicker->show();
    }
    if (m_style == Style::calendarOnly)
        return;

    auto *field = new KTTextDatePicker(this);
    platform::setTranslatesAutoresizingMaskIntoConstraints(field, false);
    // Installed before m_textDatePicker is assigned, so a change raised during the setup below
    // finds a null pointer in textDatePickerChanged and is ignored.
    field->setChangedHandler([this] { textDatePickerChanged(); });
    field->setFrame(false);
    field->setPickerCalendar(m_calendar);
    platform::setContentHuggingPriority(field, 750, Qt::Horizontal);
    QFont font = QApplication::font();
    font.setPointSizeF(14);
    field->setFont(font);
    if (liquidGlass)
        field->setAttribute(Qt::WA_MacMiniSize);
    m_textDatePicker = field;
    // The container is null for the textOnly style; the field then fills this view instead of
    // hanging below the calendar.
    if (container) {
        // These set the picker's height when both parts are shown: a field 22 high puts the bottom
        // edge 8 + 22 + 4 = 34 below the container. The leading side is only a minimum, so the
        // field sits at the trailing edge and can be narrower than the calendar.
        platform::addConstraints(this,
            {LayoutAnchor(field, LayoutAttribute::Top).constraintEqualTo({container, LayoutAttribute::Bottom}, 8),
                LayoutAnchor(field, LayoutAttribute::Leading).constraintGreaterThanOrEqualTo({container, LayoutAttribute::Leading}, 2),
                LayoutAnchor(field, LayoutAttribute::Trailing).constraintEqualTo({container, LayoutAttribute::Trailing}, -4),
                LayoutAnchor(field, LayoutAttribute::Bottom).constraintEqualTo({this, LayoutAttribute::Bottom}, -4)});
    } else {
        platform::addConstraints(this,
            {LayoutAnchor(field, LayoutAttribute::Top).constraintEqualTo({this, LayoutAttribute::Top}),
                LayoutAnchor(field, LayoutAttribute::Leading).constraintGreaterThanOrEqualTo({this, LayoutAttribute::Leading}),
                LayoutAnchor(field, LayoutAttribute::Trailing).constraintEqualTo({this, LayoutAttribute::Trailing}),
                LayoutAnchor(field, LayoutAttribute::Bottom).constraintEqualTo({this, LayoutAttribute::Bottom})});
    }
    field->show();
}

// The text field takes precedence when both parts exist; the current time is the fallback when
// there is neither.
platform::Date KTDatePicker::dateValue() const
{
    if (m_textDatePicker)
        return m_textDatePicker->dateValue();
    if (m_calendarPicker)
        return m_calendarPicker->date().date();
    return platform::Date::now();
}

// Both parts are set directly, each only if present. The calendar needs the moment paired with
// m_calendar to know which day it falls on.
void KTDatePicker::setDateValue(platform::Date date)
{
    if (m_textDatePicker)
        m_textDatePicker->setDateValue(date);
    if (m_calendarPicker)
        m_calendarPicker->setDate(KTCalendarDate(date, m_calendar));
}

void KTDatePicker::setCalendar(const platform::Calendar &calendar)
{
    // Stored as well as passed on, because a later rebuild gives this calendar to the new parts.
    m_calendar = calendar;
    if (m_textDatePicker)
        m_textDatePicker->setPickerCalendar(calendar);
    if (m_calendarPicker)
        m_calendarPicker->setCalendar(calendar);
}

// The field's zone wins if it has one; otherwise the calendar's is used.
std::optional<platform::TimeZone> KTDatePicker::timeZone() const
{
    if (m_textDatePicker && m_textDatePicker->timeZone())
        return m_textDatePicker->timeZone();
    if (m_calendarPicker)
        return m_calendarPicker->timeZone();
    return std::nullopt;
}

void KTDatePicker::setTimeZone(const std::optional<platform::TimeZone> &timeZone)
{
    if (m_textDatePicker)
        m_textDatePicker->setTimeZone(timeZone);
    // An empty zone reaches only the field, since the calendar's setter is given an actual zone.
    if (timeZone && m_calendarPicker)
        m_calendarPicker->setTimeZone(*timeZone);
}

std::optional<platform::Date> KTDatePicker::minDate() const
{
    return m_textDatePicker ? m_textDatePicker->minDate() : std::nullopt;
}

void KTDatePicker::setMinDate(const std::optional<platform::Date> &date)
{
    if (m_textDatePicker)
        m_textDatePicker->setMinDate(date);
    // An empty date is passed on as an empty bound; any other is paired with m_calendar first.
    if (m_calendarPicker)
        m_calendarPicker->setMinDate(date ? std::optional<KTCalendarDate>(KTCalendarDate(*date, m_calendar)) : std::nullopt);
}

std::optional<platform::Date> KTDatePicker::maxDate() const
{
    return m_textDatePicker ? m_textDatePicker->maxDate() : std::nullopt;
}

void KTDatePicker::setMaxDate(const std::optional<platform::Date> &date)
{
    if (m_textDatePicker)
        m_textDatePicker->setMaxDate(date);
    if (m_calendarPicker)
        m_calendarPicker->setMaxDate(date ? std::optional<KTCalendarDate>(KTCalendarDate(*date, m_calendar)) : std::nullopt);
}

void KTDatePicker::setHighlightsTodayDate(bool highlights)
{
    // Remembered even while there is no calendar, so that rebuildSubviews can apply it to the next
    // one.
    m_highlightsTodayDate = highlights;
    if (m_calendarPicker)
        m_calendarPicker->setHighlightsTodayDate(highlights);
}

void KTDatePicker::setHighlightsSelectedDate(bool highlights)
{
    m_highlightsSelectedDate = highlights;
    if (m_calendarPicker)
        m_calendarPicker->setHighlightsSelectedDate(highlights);
}

// With no text field, textFieldAndStepper is reported.
KTTextDatePicker::Style KTDatePicker::datePickerStyle() const
{
    return m_textDatePicker ? m_textDatePicker->datePickerStyle() : KTTextDatePicker::Style::textFieldAndStepper;
}

void KTDatePicker::setDatePickerStyle(KTTextDatePicker::Style style)
{
    if (m_textDatePicker)
        m_textDatePicker->setDatePickerStyle(style);
}

// With no text field, the year, month and day elements are reported.
KTTextDatePicker::Elements KTDatePicker::datePickerElements() const
{
    return m_textDatePicker ? m_textDatePicker->datePickerElements() : KTTextDatePicker::Elements(KTDatePickerElements::yearMonthDay);
}

void KTDatePicker::setDatePickerElements(KTTextDatePicker::Elements elements)
{
    if (m_textDatePicker)
        m_textDatePicker->setDatePickerElements(elements);
}

// Runs when the user changes the field. The calendar is updated before the delegate is told, so a
// delegate that looks at the picker finds both parts on the new date.
void KTDatePicker::textDatePickerChanged()
{
    if (!m_textDatePicker)
        return;
    const platform::Date date = m_textDatePicker->dateValue();
    if (m_calendarPicker)
        m_calendarPicker->setDate(KTCalendarDate::ktCalendarDateWithDate(QVariant::fromValue(date)));
    if (KTDatePickerDelegate *target = delegate())
        target->datePickerDateChangedTo(this, date);
}

KTCalendarDayProperties KTDatePicker::calendarPickerPropertiesFor(KTCalendarPicker *, const KTCalendarDate &date)
{
    if (KTDatePickerDelegate *target = delegate())
        return target->datePickerPropertiesFor(this, date);
    return {true, {}};
}

KTCalendarTextAttributes KTDatePicker::calendarPickerAttributesForProperties(
    KTCalendarPicker *, const KTCalendarDayProperties &properties, const KTCalendarTextAttributes &attributes)
{
    if (KTDatePickerDelegate *target = delegate())
        return target->datePickerAttributesForProperties(this, properties, attributes);
    return attributes;
}

// The field is set before the delegate is called because dateValue reads the field first; the
// other way round, a delegate asking for the date would get the old one.
void KTDatePicker::calendarPickerSelectionChangedTo(KTCalendarPicker *, const KTCalendarDate &date)
{
    const platform::Date moment = date.date();
    if (m_textDatePicker)
        m_textDatePicker->setDateValue(moment);
    if (KTDatePickerDelegate *target = delegate())
        target->datePickerDateChangedTo(this, moment);
}

void KTDatePicker::calendarPickerReceivedDoubleClick(KTCalendarPicker *)
{
    if (KTDatePickerDelegate *target = delegate())
        target->datePickerReceivedDoubleClick(this);
}

// Without a delegate the answer is true, so the calendar's arrow keys keep working.
bool KTDatePicker::calendarPickerShouldHandleKey(KTCalendarPicker *, char16_t key)
{
    if (KTDatePickerDelegate *target = delegate())
        return target->datePickerShouldHandleKey(this, key);
    return true;
}
