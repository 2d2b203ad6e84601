#include "KTTextDatePicker.h"

#include <KTUIKit/Extensions/KTWindowEditing.h>
#include <KTUIKit/Logging.h>

#include <Platform/Core/Dates/DateFormatter.h>
#include <Platform/UI/Layout/ViewLayout.h>

#include <QApplication>
#include <QKeyEvent>

#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace
{

/** One piece of a date pattern: a run of one field letter, or literal text. */
struct PatternToken
{
    QChar field; // null for literal text
    int length = 0;
    QString literal;
};

QList<PatternToken> tokenizeUnicodePattern(const QString &pattern)
{
    QList<PatternToken> tokens;
    const auto appendLiteral = [&tokens](const QString &text) {
        if (!tokens.isEmpty() && tokens.last().field.isNull())
            tokens.last().literal += text;
        else
            tokens.append({QChar(), 0, text});
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            // A quoted literal; '' is a quote.
            qsizetype end = i + 1;
            QString text;
            while (end < pattern.size()) {
                if (pattern.at(end) == u'\'') {
                    if (end + 1 < pattern.size() && pattern.at(end + 1) == u'\'') {
                        text += u'\'';
                        end += 2;
                        continue;
                    }
                    break;
                }
                text += pattern.at(end++);
            }
            appendLiteral(end == i + 1 && end < pattern.size() && pattern.at(end) == u'\'' ? u"'"_s : text);
            i = end + 1;
            continue;
        }
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            qsizetype end = i;
            while (end < pattern.size() && pattern.at(end) == c)
                ++end;
            tokens.append({c, int(end - i), QString()});
            i = end;
            continue;
        }
        appendLiteral(QString(c));
        ++i;
    }
    return tokens;
}

/** The Qt section for a field of a Unicode pattern, empty for one this field cannot show. */
QString qtSection(QChar field, int length, KTTextDatePicker::Elements elements)
{
    const bool hasDay = (elements & KTDatePickerElements::yearMonthDay) == KTDatePickerElements::yearMonthDay;
    const bool hasSeconds = (elements & KTDatePickerElements::hourMinuteSecond) == KTDatePickerElements::hourMinuteSecond;
    switch (field.unicode()) {
    case u'y':
    case u'u':
    case u'Y':
        // Two-digit years would land in the wrong century when typed: always four digits.
        return u"yyyy"_s;
    case u'M':
    case u'L':
        return length >= 4 ? u"MMMM"_s : length == 3 ? u"MMM"_s : length == 2 ? u"MM"_s : u"M"_s;
    case u'd':
        return hasDay ? (length >= 2 ? u"dd"_s : u"d"_s) : QString();
    case u'E':
    case u'c':
    case u'e':
        return hasDay ? (length >= 4 ? u"dddd"_s : u"ddd"_s) : QString();
    case u'h':
    case u'K':
        return length >= 2 ? u"hh"_s : u"h"_s;
    case u'H':
    case u'k':
        return length >= 2 ? u"HH"_s : u"H"_s;
    case u'm':
        return length >= 2 ? u"mm"_s : u"m"_s;
    case u's':
        return hasSeconds ? u"ss"_s : QString();
    case u'a':
    case u'b':
    case u'B':
        return u"AP"_s;
    default:
        // Eras, zones, quarters and weeks have no section in Qt's date field.
        return QString();
    }
}

QString quoted(const QString &literal)
{
    QString result;
    for (const QChar c : literal) {
        if (c.isLetter() || c == u'\'') {
            result += c == u'\'' ? u"''"_s : u'\'' + QString(c) + u'\'';
        } else {
            result += c;
        }
    }
    return result;
}

/** The sections of \a pattern this field shows, with the literal text between two shown sections. */
QString qtFormat(const QString &pattern, KTTextDatePicker::Elements elements)
{
    QString result;
    QString pendingLiteral;
    bool haveSection = false;
    for (const PatternToken &token : tokenizeUnicodePattern(pattern)) {
        if (token.field.isNull()) {
            // Separators are kept only between two sections that both stay.
            if (haveSection && pendingLiteral.isEmpty())
                pendingLiteral = token.literal;
            continue;
        }
        const QString section = qtSection(token.field, token.length, elements);
        if (section.isEmpty()) {
            // A dropped field takes the separator before it along.
            if (haveSection)
                pendingLiteral.clear();
            continue;
        }
        if (haveSection)
            result += quoted(pendingLiteral.isEmpty() ? u" "_s : pendingLiteral);
        result += section;
        pendingLiteral.clear();
        haveSection = true;
    }
    return result;
}

QString unicodePattern(platform::DateFormatter::Style dateStyle, platform::DateFormatter::Style timeStyle, const QString &localeIdentifier)
{
    platform::DateFormatter formatter;
    formatter.setLocale(localeIdentifier);
    formatter.setDateStyle(dateStyle);
    formatter.setTimeStyle(timeStyle);
    return formatter.dateFormat();
}

} // namespace

KTTextDatePicker::KTTextDatePicker(QWidget *parent)
    : QDateTimeEdit(parent)
{
    // The field works in wall-clock time of its zone; converting at the edges keeps Qt's local time out of it.
    setTimeSpec(Qt::UTC);
    setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC));
    setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    setDatePickerElements(KTDatePickerElements::yearMonthDay);
    setDateValue(platform::Date::now());
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (m_settingFromCode == 0)
            userChanged();
    });
}

KTTextDatePicker::~KTTextDatePicker() = default;

platform::TimeZone KTTextDatePicker::effectiveZone() const
{
    return m_timeZone ? *m_timeZone : platform::TimeZone::systemDefault();
}

QDateTime KTTextDatePicker::wallClock(platform::Date date) const
{
    const double wall = date.secondsSince1970() + effectiveZone().secondsFromGMT(date);
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(wall * 1000.0)), Qt::UTC);
}

platform::Date KTTextDatePicker::moment(const QDateTime &wallClock) const
{
    const double wall = double(wallClock.toMSecsSinceEpoch()) / 1000.0;
    const platform::TimeZone zone = effectiveZone();
    // The offset at the guess is the one to use, except next to a change of offset: a second look settles it.
    const platform::Date guess = platform::Date::fromSecondsSince1970(wall - zone.secondsFromGMT(platform::Date::fromSecondsSince1970(wall)));
    return platform::Date::fromSecondsSince1970(wall - zone.secondsFromGMT(guess));
}

platform::Date KTTextDatePicker::dateValue() const
{
    const QDateTime shown = dateTime();
    if (m_lastSetMoment && wallClock(*m_lastSetMoment) == shown)
        return *m_lastSetMoment;
    return moment(shown);
}

void KTTextDatePicker::setDateValue(platform::Date date)
{
    ++m_settingFromCode;
    setDateTime(wallClock(date));
    --m_settingFromCode;
    // A date outside the bounds was moved into them: only a date shown as set is remembered.
    m_lastSetMoment = dateTime() == wallClock(date) ? std::optional<platform::Date>(date) : std::nullopt;
}

void KTTextDatePicker::setTimeZone(const std::optional<platform::TimeZone> &timeZone)
{
    const platform::Date shown = dateValue();
    m_timeZone = timeZone;
    applyBounds();
    setDateValue(shown);
}

void KTTextDatePicker::setMinDate(const std::optional<platform::Date> &date)
{
    m_minDate = date;
    applyBounds();
}

void KTTextDatePicker::setMaxDate(const std::optional<platform::Date> &date)
{
    m_maxDate = date;
    applyBounds();
}

void KTTextDatePicker::applyBounds()
{
    ++m_settingFromCode;
    if (m_minDate)
        setMinimumDateTime(wallClock(*m_minDate));
    else
        setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC));
    if (m_maxDate)
        setMaximumDateTime(wallClock(*m_maxDate));
    else
        setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    --m_settingFromCode;
}

void KTTextDatePicker::setPickerCalendar(const platform::Calendar &calendar)
{
    m_calendar = calendar;
}

void KTTextDatePicker::setDatePickerStyle(Style style)
{
    m_style = style;
    setCalendarPopup(style == Style::clockAndCalendar);
    setButtonSymbols(style == Style::textFieldAndStepper ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
}

void KTTextDatePicker::setDatePickerElements(Elements elements)
{
    m_elements = elements;
    ++m_settingFromCode;
    setDisplayFormat(displayFormatForElements(elements));
    --m_settingFromCode;
}

QString KTTextDatePicker::displayFormatForElements(Elements elements, const QString &localeIdentifier)
{
    using FormatterStyle = platform::DateFormatter::Style;
    QStringList parts;
    if (elements & KTDatePickerElements::yearMonth)
        parts.append(qtFormat(unicodePattern(FormatterStyle::Short, FormatterStyle::None, localeIdentifier), elements));
    if (elements & KTDatePickerElements::hourMinute) {
        const bool seconds = (elements & KTDatePickerElements::hourMinuteSecond) == KTDatePickerElements::hourMinuteSecond;
        parts.append(qtFormat(unicodePattern(FormatterStyle::None, seconds ? FormatterStyle::Medium : FormatterStyle::Short, localeIdentifier), elements));
    }
    parts.removeAll(QString());
    return parts.isEmpty() ? u"yyyy-MM-dd"_s : parts.join(u' ');
}

void KTTextDatePicker::userChanged()
{
    if (m_changedHandler)
        m_changedHandler();
}

void KTTextDatePicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The edit is committed and the key goes on to the parent, so an enclosing dialog's default button acts.
        ktEndAllEditingPreservingFirstResponder(window());
        event->ignore();
        return;
    }
    // Nothing may leave an event handler; the key is lost when the field throws.
    try {
        QDateTimeEdit::keyPressEvent(event);
    } catch (const std::exception &exception) {
        qCWarning(lcKTUIKit).noquote() << u"Suppressing exception %1 thrown by QDateTimeEdit"_s.arg(QString::fromUtf8(exception.what()));
    } catch (...) {
        qCWarning(lcKTUIKit).noquote() << u"Suppressing exception %1 thrown by QDateTimeEdit"_s.arg(u"(unknown)"_s);
    }
}
