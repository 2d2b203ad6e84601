// Download URLs made from a source's template: date fields, credentials, partner keys, strict URLs.

#include <VantrelFoundation/Downloading/PuzzleDownloader.h>
#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Authentication/KTAuthentication.h>
#include <KTFoundation/Encodings/KTDataUtilities.h>

#include <Platform/Core/Dates/Calendar.h>
#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Defaults/UserDefaults.h>

#include <TimeLocale.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// The moment of a wall-clock time in a zone, in a calendar of that zone.
KTCalendarDate wallClock(int year, int month, int day, int hour, int minute, const QString &zoneName = u"America/New_York"_s)
{
    // The zone is set before the components are resolved, so hour and minute are read in that zone
    // and not in the machine's. The zone name must be a known one and the components a real
    // moment, because both results are dereferenced.
    platform::Calendar calendar;
    calendar.setTimeZone(*platform::TimeZone::fromIdentifier(zoneName));
    platform::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = hour;
    components.minute = minute;
    return KTCalendarDate(*calendar.dateFromComponents(components), calendar);
}

// One template with its settings and the URL it should give. The defaults let a case name only
// what matters to it, and the designated initialisers must follow the order of the fields. An
// empty expected value means that no URL can be made.
struct URLCase
{
    const char *name;
    QString urlTemplate {};
    qint64 index = 0;
    // When this is empty the day is worked out from index and the current clock; when set, it wins
    // over index.
    std::optional<KTCalendarDate> date {};
    qint64 weekdays = PuzzleSource::EveryDay;
    // The default belongs to a source that gets no partner key, even when inkubatorKey is set.
    QString identifier = u"5F1C2D9E-0000-4000-8000-000000000001"_s;
    std::optional<QString> username {};
    std::optional<QString> password {};
    /** The Inkubator's partner key setting for this case. */
    std::optional<QString> inkubatorKey {};
    std::optional<QString> expected {};
};

// Builds the table afresh on each call, so the dates are also computed under whatever locale is
// then in force.
std::vector<URLCase> urlCases()
{
    const KTCalendarDate march7 = wallClock(2024, 3, 7, 12, 0);
    // Year, month and day all need a leading zero here, which shows up any field that drops it.
    const KTCalendarDate january5 = wallClock(2009, 1, 5, 12, 0);
    // 24 bytes of key text as the 32-character base64 form the settings hold.
    const QString inkubatorKey = ktBase64EncodedString(QByteArray("abcdefghij/klmnopqrst uv"));
    // A template without a percent sign is left alone; with one, letter groups such as YYYY and MM
    // are replaced as well as strftime fields. Credentials must not be taken for date fields: the
    // password "~*()%Y MM" comes out as "~*()%25Y%20MM". With weekdays 0 nothing is replaced, so
    // "%Y" remains, is no valid escape, and gives no URL. In PublicationZoneWestOfTheMachine,
    // 23:30 on March 6 in Honolulu is already 04:30 on March 7 in New York, yet the date's own
    // calendar decides and the 6th is used.
    return {
        {.name = "NoPercentIsUsedAsItStands",
            .urlTemplate = u"https://example.com/YYYY-MM-DD.puz"_s,
            .date = march7,
            .expected = u"https://example.com/YYYY-MM-DD.puz"_s},
        {.name = "StrftimeFields", .urlTemplate = u"https://example.com/%Y/%m/%d.puz"_s, .date = march7, .expected = u"https://example.com/2024/03/07.puz"_s},
        {.name = "LetterPairsWithAPlaceholderElsewhere",
            .urlTemplate = u"https://example.com/cwYYMMDD.puz?day=%a"_s,
            .date = march7,
            .expected = u"https://example.com/cw240307.puz?day=Thu"_s},
        {.name = "EarlyDateKeepsLeadingZeros",
            .urlTemplate = u"https://example.com/YYYY/YY/MM/DD?y=%y"_s,
            .date = january5,
            .expected = u"https://example.com/2009/09/01/05?y=09"_s},
        {.name = "DoublePercentGivesOne", .urlTemplate = u"https://example.com/100%%25/%Y"_s, .date = march7, .expected = u"https://example.com/100%25/2024"_s},
        {.name = "MonthNameIsEnglish", .urlTemplate = u"https://example.com/%b%d%y.puz"_s, .date = march7, .expected = u"https://example.com/Mar0724.puz"_s},
        {.name = "CredentialsAreEncoded",
            .urlTemplate = u"https://example.com/get?u=%user%&p=%pass%&d=%Y"_s,
            .date = march7,
            .username = u"ann smith@example.com"_s,
            .password = u"~*()%Y MM"_s,
            .expected = u"https://example.com/get?u=ann%20smith%40example.com&p=~*()%25Y%20MM&d=2024"_s},
        {.name = "NoUserNameGivesEmptyText",
            .urlTemplate = u"https://example.com/get?u=%user%&p=%pass%"_s,
            .date = march7,
            .expected = u"https://example.com/get?u=&p="_s},
        {.name = "PartnerTokenStaysOutsideTheTable",
            .urlTemplate = u"https://example.com/get?key=%partnerID%"_s,
            .date = march7,
            .inkubatorKey = inkubatorKey,
            .expected = u"https://example.com/get?key=com.fenwary.vantrel.partner"_s},
        {.name = "PartnerKeyIsDecodedAndEncoded",
            .urlTemplate = u"https://example.com/get?key=%partnerID%&d=%d"_s,
            .date = march7,
            .identifier = PuzzleSource::kInkubatorUniqueID,
            .inkubatorKey = inkubatorKey,
            .expected = u"https://example.com/get?key=abcdefghij%2Fklmnopqrst%20uv&d=07"_s},
        {.name = "PartnerKeyNotConfigured",
            .urlTemplate = u"https://example.com/get?key=%partnerID%"_s,
            .date = march7,
            .identifier = PuzzleSource::kInkubatorUniqueID,
            .expected = u"https://example.com/get?key=com.fenwary.vantrel.partner"_s},
        {.name = "NoWeekdaysNoDateFields",
            .urlTemplate = u"https://example.com/a%2Fb/YYYY"_s,
            .date = march7,
            .weekdays = 0,
            .expected = u"https://example.com/a%2Fb/YYYY"_s},
        {.name = "NoWeekdaysLeavesABarePercent", .urlTemplate = u"https://example.com/%Y"_s, .date = march7, .weekdays = 0, .expected = std::nullopt},
        {.name = "SpecifiedDateWinsOverTheIndex",
            .urlTemplate = u"https://example.com/%Y%m%d"_s,
            .index = 3,
            .date = january5,
            .expected = u"https://example.com/20090105"_s},
        // The clock stands at noon of 7 March 2024 in New York.
        {.name = "IndexOneIsTheDayBefore", .urlTemplate = u"https://example.com/%Y%m%d"_s, .index = 1, .expected = u"https://example.com/20240306"_s},
        {.name = "PublicationZoneWestOfTheMachine",
            .urlTemplate = u"https://example.com/%Y%m%d"_s,
            .date = wallClock(2024, 3, 6, 23, 30, u"Pacific/Honolulu"_s),
            .expected = u"https://example.com/20240306"_s},
        {.name = "NoStrictURL", .urlTemplate = u"https://example.com/a b/%Y"_s, .date = march7, .expected = std::nullopt},
    };
}

class PuzzleDownloadURL : public ::testing::Test
{
protected:
    // The standard defaults outlive the test, so a partner key left by the last case would reach
    // later ones.
    void TearDown() override { platform::UserDefaults::standard().removeObject(PuzzleDownloader::inkubatorPartnerKeySetting); }

    // Fixes the present moment for cases that give an index instead of a date: index 1 then means
    // March 6, 2024.
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>(wallClock(2024, 3, 7, 12, 0).date());
    // Must follow m_clock, from which it is initialised; members are set up in the order of
    // declaration.
    platform::ScopedClock m_scoped {m_clock};
};

// Takes no arguments so that it can be run directly or handed to withGermanTimeLocale.
void checkCases()
{
    for (const URLCase &c : urlCases()) {
        auto source = PuzzleSource::puzzleSourceWithName(u"Morning Grid"_s, c.urlTemplate, c.weekdays);
        source->setUniqueIdentifier(c.identifier);
        // The setting is written or removed for each case, so that no key carries over from the
        // case before.
        if (c.inkubatorKey)
            platform::UserDefaults::standard().setValue(PuzzleDownloader::inkubatorPartnerKeySetting, *c.inkubatorKey);
        else
            platform::UserDefaults::standard().removeObject(PuzzleDownloader::inkubatorPartnerKeySetting);
        const auto downloader = PuzzleDownloader::make(source, c.index, c.date);
        auto authentication = KTAuthentication::make();
        authentication->setAuthenticationUsername(c.username);
        authentication->setAuthenticationPassword(c.password);
        downloader->setAuthentication(authentication);
        const std::optional<QUrl> url = downloader->makePuzzleURL(*source, c.index, c.date);
        // The default form of toString would decode some escapes, such as %20 to a space; the
        // fully encoded form shows the URL as it is sent. A missing URL stays distinct from an
        // empty text.
        const std::optional<QString> text = url ? std::optional(url->toString(QUrl::FullyEncoded)) : std::nullopt;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

} // namespace

TEST_F(PuzzleDownloadURL, TemplatesBecomeURLs)
{
    checkCases();
}

TEST_F(PuzzleDownloadURL, TemplatesBecomeTheSameURLsUnderAGermanTimeFormat)
{
    // The expected texts stay the same, with "Mar" and "Thu" in English, although the locale would
    // supply German names. A false result means that the locale could not be set up, which skips
    // the test instead of failing it.
    if (!vantrel::test::withGermanTimeLocale(checkCases))
        GTEST_SKIP() << "no German time format can be made here (localedef and the de_DE source of the locales package)";
}

TEST_F(PuzzleDownloadURL, AURLThatCannotBeMadeIsLoggedWithoutTheAddress)
{
    // The space in the path prevents a URL, while %user% makes sure that credentials are involved
    // in the attempt.
    auto source = PuzzleSource::puzzleSourceWithName(u"Morning Grid"_s, u"https://example.com/a b/%user%/%Y"_s, PuzzleSource::EveryDay);
    // A Qt message handler is a plain function pointer, so the lambda cannot capture; a static
    // list is reachable without that. It is cleared because it would keep its messages if the test
    // ran again in the same process.
    static QStringList messages;
    messages.clear();
    // Installed before the downloader is made, so that messages from making it and from setting
    // its credentials are both collected.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) { messages << message; });
    const auto downloader = PuzzleDownloader::make(source, 2);
    downloader->setAuthentication(KTAuthentication::simpleAuthentication(u"ann"_s, u"secret"_s));
    // Restored before the assertions, since a failing ASSERT returns at once and would leave the
    // test's handler in place.
    qInstallMessageHandler(previous);
    ASSERT_EQ(messages.size(), 2);
    for (const QString &message : std::as_const(messages)) {
        // The whole text is compared, so an added address or user name would fail as well. "date
        // nil" appears because no date was passed to make.
        EXPECT_EQ(message, u"Couldn't figure puzzle URL for source Morning Grid, index 2, date nil"_s);
        EXPECT_FALSE(message.contains(u"secret"_s));
    }
    // Without a URL there is nothing to configure, and the caller learns of it through the false
    // result.
    EXPECT_FALSE(downloader->configureDownloaderForCurrentSourceAndIndex());
}
