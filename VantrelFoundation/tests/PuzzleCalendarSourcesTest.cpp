// The opening context and the calendar over a set of sources, against a real archive in a temporary library.

#include "PuzzleLibraryTestSupport.h"
#include "TestPrinters.h"

#include <VantrelFoundation/Sources/PuzzleCalendarSources.h>
#include <VantrelFoundation/Sources/PuzzleOpeningContext.h>

#include <Platform/Core/PropertyList/Json.h>

#include <gtest/gtest.h>

using namespace PuzzleLibraryTesting;
using namespace Qt::StringLiterals;

namespace
{

// Tuesday 2026-01-13, 18:00 in New York: that day's puzzle is out.
const platform::Date tuesdayEvening = platform::Date::fromSecondsSinceReferenceDate(noonOf(2026, 1, 13).secondsSinceReferenceDate + 6 * 3600);

// Puts a manual clock at tuesdayEvening around a library test and keeps remembered visits from
// leaking into the next one. Tests store puzzles with file() and then ask which day or source is
// offered.
class CalendarTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        platform::UserDefaults::standard().removeObject(PuzzleOpeningContext::defaultsKey);
        PuzzleOpeningContext::resetForTesting();
    }
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObject(PuzzleOpeningContext::defaultsKey);
        PuzzleOpeningContext::resetForTesting();
        LibraryTest::TearDown();
    }
    static KTCalendarDate day(qint64 d) { return KTCalendarDate(noonOf(2026, 1, d).secondsSinceReferenceDate); }
    // Reduces a date to its day, so comparisons ignore the time of day.
    static qint64 dayNumber(const KTCalendarDate &date) { return date.dayOfCommonEra(); }
    // Answers of their own for each source and day, so every puzzle has its own content hash.
    static QString answers(const PuzzleSource &source, qint64 d) { return QString(4, QChar(char16_t(u'A' + (d + 13 * source.sourceName().size()) % 26))); }
    // Saves the puzzle first and sets its progress second, because the update finds the row by
    // content hash. Progress of 1.0 or more also marks it completed. A failed ASSERT only leaves
    // this helper, and the test itself goes on.
    void file(const std::shared_ptr<PuzzleSource> &source, qint64 d, double progress)
    {
        // A five-letter source name on day 14 gives (14 + 13 * 5) % 26 = 1, so the answers are
        // BBBB. The name adds 0 or 13 depending on whether its length is even or odd, so two
        // sources filed on one day need names of different parity to get different letters.
        const auto puzzle = smallPuzzle(source->sourceName() + QString::number(d), 2026, 1, d, answers(*source, d));
        ASSERT_TRUE(m_archive->savePuzzle(PuzzleData(source, nativeBytes(*puzzle), CrosswordFormat::vantrel, noonOf(2026, 1, d))));
        m_archive->puzzleDatabase()->updatePuzzleCompletion(puzzle->contentHash(), progress, progress >= 1.0);
    }

    // Must stay declared before m_scoped, whose initialiser uses it. Both exist before SetUp runs,
    // so the library is opened under the fixed time.
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(tuesdayEvening);
    platform::ScopedClock m_scoped {m_clock};
};

TEST_F(CalendarTest, NewUnfinishedPuzzlesSinceTheLastVisitComeFirst)
{
    const auto source = daily();
    openLibrary({source}, true);
    // The visit also stores the latest day available at this moment, so it has to come before the
    // clock moves.
    PuzzleOpeningContext::remember(day(11), *source); // latest was the 13th
    m_clock->advance(2 * 86400.0); // the 14th and 15th are out
    file(source, 15, 1.0);
    file(source, 14, 0.5);
    file(source, 13, 1.0);
    // Of the two days after the 13th, the 15th is finished and the 14th half done, so the 14th
    // wins over the 11th, the day last opened.
    EXPECT_EQ(dayNumber(PuzzleOpeningContext::preferredDate(source, m_archive.get())), dayNumber(day(14)));

    // Rebuilds the filed puzzle from the same title, date and answers to get its content hash;
    // another hash would miss the stored row.
    m_archive->puzzleDatabase()->updatePuzzleCompletion(smallPuzzle(u"Daily14"_s, 2026, 1, 14, answers(*source, 14))->contentHash(), 1.0, true);
    file(source, 11, 0.5);
    // Both new ones finished: back from the day last opened.
    EXPECT_EQ(dayNumber(PuzzleOpeningContext::preferredDate(source, m_archive.get())), dayNumber(day(11)));
    // Without an archive there is no progress to weigh, so the latest published day is the answer.
    EXPECT_EQ(dayNumber(PuzzleOpeningContext::preferredDate(source, nullptr)), dayNumber(day(15)));
}

TEST_F(CalendarTest, ASourceNeverVisited)
{
    const auto source = daily();
    openLibrary({source}, true);
    file(source, 13, 1.0);
    // The finished 13th is passed over for the 12th, which was never filed: a day without a stored
    // puzzle counts as unfinished.
    EXPECT_EQ(dayNumber(PuzzleOpeningContext::preferredDate(source, m_archive.get())), dayNumber(day(12)));
    EXPECT_EQ(dayNumber(PuzzleOpeningContext::preferredDate(source, nullptr)), dayNumber(day(13)));
}

TEST_F(CalendarTest, TheStoredFormAndABrokenValue)
{
    const auto source = daily();
    platform::UserDefaults::standard().setValue(PuzzleOpeningContext::defaultsKey, QByteArray("not json"));
    // A stored value that does not parse reads as no context at all, not as an error.
    EXPECT_FALSE(PuzzleOpeningContext::context(source->uniqueIdentifier()));

    PuzzleOpeningContext::remember(day(12), *source);

    const auto data = platform::UserDefaults::standard().dataForKey(PuzzleOpeningContext::defaultsKey);
    ASSERT_TRUE(data);
    const auto json = platform::parseJson(*data);
    ASSERT_TRUE(json && json->is_object());
    // The broken value was replaced, and the new visit is the only entry, keyed by the source's
    // identifier.
    EXPECT_EQ(json->size(), 1u);
    const auto &entry = (*json)["daily-id"];
    EXPECT_DOUBLE_EQ(entry["lastOpenedDate"]["timeIntervalSinceReferenceDate"].get<double>(), day(12).timeIntervalSinceReferenceDate());
    EXPECT_TRUE(entry.contains("latestAvailableDate"));
    // A source without any publication date stores no latest date, and reads back without one.
    auto never = source->copy();
    never->setUniqueIdentifier(u"never"_s);
    never->setExpectedPuzzleDays(0);
    PuzzleOpeningContext::remember(day(12), *never);
    PuzzleOpeningContext::resetForTesting();
    const auto reread = PuzzleOpeningContext::context(u"never"_s);
    ASSERT_TRUE(reread);
    EXPECT_FALSE(reread->latestAvailableDate);
    EXPECT_EQ(reread->lastOpenedDate.timeIntervalSinceReferenceDate(), day(12).timeIntervalSinceReferenceDate());
}

TEST_F(CalendarTest, AGroupOfWeekdayAndSundaySources)
{
    auto weekdays = source(u"Weekdays"_s, u"A"_s);
    weekdays->setExpectedPuzzleDays(PuzzleSource::EveryDay & ~PuzzleSource::Sunday);
    weekdays->setPublicationTimeZone(newYork());
    auto sundays = source(u"Sundays"_s, u"B"_s);
    sundays->setExpectedPuzzleDays(PuzzleSource::Sunday);
    sundays->setPublicationTimeZone(newYork());
    const PuzzleCalendarSources<> group(QList<std::shared_ptr<PuzzleSource>> {weekdays, sundays});
    // 4 to 10 January 2026 runs from Sunday to Saturday, so the two day masks have to cover the
    // week between them.
    for (qint64 d = 4; d <= 10; ++d)
        EXPECT_TRUE(group.expectsPuzzle(day(d)));
    EXPECT_EQ(group.source(day(11), nullptr), sundays); // a Sunday
    EXPECT_EQ(group.source(day(13), nullptr), weekdays);
    // The later of the members' own latest days: the 13th from Weekdays against the 11th from
    // Sundays.
    EXPECT_EQ(dayNumber(*group.latestPuzzleDate()), dayNumber(day(13)));
}

TEST_F(CalendarTest, TwoSourcesOfOneDay)
{
    const auto first = daily();
    auto second = source(u"Second"_s, u"second-id"_s);
    second->setPublicationTimeZone(newYork());
    openLibrary({first, second}, true);
    const PuzzleCalendarSources<> both(QList<std::shared_ptr<PuzzleSource>> {first, second});
    file(first, 12, 1.0);
    file(second, 12, 0.5);
    // The first source leads the list, but its puzzle is finished, so the half-done one of the
    // second is preferred.
    EXPECT_EQ(both.source(day(12), m_archive.get()), second);
    // The recorded 404 takes the first source out of the choice for the 10th, so the second is
    // returned although its puzzle is finished.
    m_archive->recordMissingPuzzle(first, day(10), 404);
    file(second, 10, 1.0);
    EXPECT_EQ(both.source(day(10), m_archive.get()), second);
}

TEST_F(CalendarTest, ADayNoMemberPublishes)
{
    auto weekly = source(u"Weekly"_s, u"W"_s);
    weekly->setExpectedPuzzleDays(PuzzleSource::Monday);
    weekly->setPublicationTimeZone(newYork());
    auto other = source(u"Other"_s, u"O"_s);
    other->setExpectedPuzzleDays(PuzzleSource::Monday);
    other->setPublicationTimeZone(newYork());
    openLibrary({weekly, other}, true);
    const PuzzleCalendarSources<> set(QList<std::shared_ptr<PuzzleSource>> {weekly, other});
    // The 13th is a Tuesday, which neither Monday source publishes. With nothing filed for it, the
    // first in the list is returned rather than null.
    EXPECT_EQ(set.source(day(13), m_archive.get()), weekly);
    file(other, 13, 0.5);
    // A puzzle actually stored for the day outranks the list order, even outside the source's
    // publication days.
    EXPECT_EQ(set.source(day(13), m_archive.get()), other);
}

TEST_F(CalendarTest, AnEmptySet)
{
    const PuzzleCalendarSources<> empty;
    EXPECT_FALSE(empty.earliestPuzzleDate());
    EXPECT_FALSE(empty.latestPuzzleDate());
    EXPECT_FALSE(empty.expectsPuzzle(day(13)));
    EXPECT_EQ(empty.source(day(13), nullptr), nullptr);
    EXPECT_EQ(empty.publicationTimeZone(), platform::TimeZone::systemDefault());
    // With no source to ask, the preferred date falls back to the current time. Comparing exact
    // seconds works because the manual clock stands still.
    EXPECT_EQ(empty.preferredDate(nullptr).timeIntervalSinceReferenceDate(), tuesdayEvening.secondsSinceReferenceDate);
}

} // namespace
