#pragma once

// What the welcome window's tests share: sources made by name, a clean slate of the remembered choices, and a
// fixed moment in New York (the sources' publication zone).

#include <Vantrel/Welcome/WelcomeViewController.h>

#include <VantrelFoundation/Sources/PuzzleOpeningContext.h>
#include <VantrelUI/Sources/PuzzleSourceUI.h>

#include <KTFoundation/Dates/KTGregorianDate.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dates/TimeZone.h>
#include <Platform/Core/Defaults/UserDefaults.h>

#include <QStringList>

#include <memory>

namespace welcome_test
{

using namespace Qt::StringLiterals;
using Source = std::shared_ptr<PuzzleSourceUI>;

inline platform::TimeZone newYork()
{
    return *platform::TimeZone::fromIdentifier(u"America/New_York"_s);
}

/** Noon of a day in New York, in a Gregorian calendar of that zone (Sunday first). */
inline KTCalendarDate dayOf(qint64 year, qint64 month, qint64 day)
{
    platform::Calendar calendar;
    calendar.setTimeZone(newYork());
    calendar.setFirstWeekday(1);
    return KTCalendarDate(KTGregorianDate(day, month, year, newYork()).date().secondsSinceReferenceDate + 12 * 3600.0, calendar);
}

/** A source whose identifier is its name ("ID-" + name), publishing on \a days. */
inline Source source(const QString &name, qint64 days = PuzzleSource::EveryDay)
{
    auto made = PuzzleSourceUI::puzzleSourceWithName(name, u"https://example.invalid/"_s + name, days);
    made->setUniqueIdentifier(u"ID-"_s + name);
    return made;
}

/** A group of the sources named \a members (which need not exist). */
inline Source group(const QString &name, const QStringList &members)
{
    Source made = source(name, 0);
    QStringList identifiers;
    for (const QString &member : members)
        identifiers.append(u"ID-"_s + member);
    made->setChildSourceIdentifiers(identifiers);
    return made;
}

/** Forgets what earlier showings remembered. */
inline void forgetRememberedChoices()
{
    auto &defaults = platform::UserDefaults::standard();
    defaults.removeObject(WelcomeViewController::expandedGroupsDefaultsKey);
    defaults.removeObject(WelcomeViewController::selectedSourceDefaultsKey);
    defaults.removeObject(PuzzleOpeningContext::defaultsKey);
    PuzzleOpeningContext::resetForTesting();
}

} // namespace welcome_test
