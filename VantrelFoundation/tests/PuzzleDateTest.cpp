#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Document/PuzzleDate.h>
#include <VantrelFoundation/Document/PuzzleDateInference.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace PuzzleDateInference;

namespace
{

// One text for partialDate and the fields it should yield. An empty expected value means that no
// date is found, which differs from a PartialDate with some fields missing.
struct PartialCase
{
    const char *name;
    const char16_t *text;
    std::optional<PartialDate> expected;
};

class PartialDateTest : public testing::TestWithParam<PartialCase>
{
};

// One stored document with its file name, and the correction it should lead to. An empty expected
// value stands both for a document that is already right and for one whose day cannot be worked
// out.
struct CorrectionCase
{
    const char *name;
    const char16_t *fileName;
    // Only the pointer is kept, so the text must outlive the test run. Literals do, and the
    // composed documents are namespace-scope strings for that reason.
    const char *document;
    std::optional<DateCorrectionResult> expected;
};

class DateCorrectionTest : public testing::TestWithParam<CorrectionCase>
{
};

// GoogleTest appends this to the test's name, so within one table the names must be unique and
// made of letters, digits and underscores.
template<typename Case>
std::string caseName(const testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// Reads up to the terminating zero and copies, so the result does not depend on the table's
// pointer.
QString q(const char16_t *text)
{
    return QString::fromUtf16(text);
}

QByteArray base64(const QByteArray &bytes)
{
    return bytes.toBase64();
}

// Across Lite bytes of a 1 × 1 grid whose strings are title, author and copyright.
QByteArray acrossLite(const QByteArray &copyright)
{
    // The header is 52 bytes long, and whatever is not set below stays zero.
    QByteArray bytes(52, '\0');
    // The signature starts at offset 2, after the two checksum bytes, and the zero that ends it is
    // already in place at offset 13.
    bytes.replace(2, 11, "ACROSS&DOWN");
    // Offsets 44 and 45 hold the width and the height. They must agree with the two one-byte grids
    // that follow.
    bytes[44] = 1;
    bytes[45] = 1;
    // One solution cell, "A", then one player cell, "-" for empty.
    bytes += "A-";
    // The length is given because the text holds zero bytes: 5 + 1 + 6 + 1 = 13. Without it the
    // constructor would stop after "Title" and the author would be lost.
    bytes += QByteArray("Title\0Author\0", 13) + copyright + '\0';
    return bytes;
}

} // namespace

TEST(PuzzleDateTest, DateInFileName)
{
    // A two-digit year is taken as 20xx, so 24 becomes 2024.
    EXPECT_EQ(dateInFileName(u"Daily (1-5-24).vantrel"_s), (PuzzleDate {1, 5, 2024}));
    EXPECT_EQ(dateInFileName(u"Daily (2024-01-05).vantrel"_s), (PuzzleDate {1, 5, 2024}));
    // Month-day-year whatever the user's locale: the first number below 13 is always the month.
    EXPECT_EQ(dateInFileName(u"Daily (12-11-23)"_s), (PuzzleDate {12, 11, 2023}));
    EXPECT_EQ(dateInFileName(u"Daily.vantrel"_s), std::nullopt);
    // The middle number has twenty digits and does not fit in 64 bits; it must count as no date
    // rather than wrap to some valid day.
    EXPECT_EQ(dateInFileName(u"Daily (1-99999999999999999999-24)"_s), std::nullopt);
    // Days that do not exist are no date.
    EXPECT_EQ(dateInFileName(u"Daily (2-30-24)"_s), std::nullopt);
    EXPECT_EQ(dateInFileName(u"Daily (0-5-24)"_s), std::nullopt);
    // 2023 is no leap year and 2024 is, so the same day and month are refused here and accepted in
    // the next line.
    EXPECT_EQ(dateInFileName(u"Daily (2-29-23)"_s), std::nullopt);
    EXPECT_EQ(dateInFileName(u"Daily (2-29-24)"_s), (PuzzleDate {2, 29, 2024}));
}

TEST(PuzzleDateTest, CorrectedFileName)
{
    // A date already in the name is replaced where it stands, and a four-digit year is shortened
    // to two digits.
    EXPECT_EQ(correctedFileName(u"Daily (2024-1-5).vantrel"_s, {1, 5, 2024}), u"Daily (1-5-24).vantrel"_s);
    // Without a date in the name, one is inserted before the extension.
    EXPECT_EQ(correctedFileName(u"Daily.vantrel"_s, {1, 5, 2024}), u"Daily (1-5-24).vantrel"_s);
    // The extension is recognised in any case and written in lower case. The year is padded to two
    // digits, 2005 giving 05, but month and day are not.
    EXPECT_EQ(correctedFileName(u"Daily.VANTREL"_s, {3, 7, 2005}), u"Daily (3-7-05).vantrel"_s);
    // Another extension counts as part of the name, so the date goes after it.
    EXPECT_EQ(correctedFileName(u"Daily.puz"_s, {3, 7, 2024}), u"Daily.puz (3-7-24)"_s);
    // Both dates are replaced, not just the first, and even a one-digit year is recognised.
    EXPECT_EQ(correctedFileName(u"A (1-1-1) B (2-2-2)"_s, {3, 7, 2024}), u"A (3-7-24) B (3-7-24)"_s);
    EXPECT_EQ(PuzzleDate({3, 7, 2024}).description(), u"3/7/2024"_s);
}

// Stored documents come from outside: one nested 100,000 levels deep, directly or inside its imported bytes,
// yields no correction instead of exhausting the stack.
TEST(PuzzleDateTest, DeeplyNestedDocumentsGiveNoCorrection)
{
    // Brackets are balanced, so depth is the only unusual thing about this input.
    const QByteArray deep = QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000);
    EXPECT_EQ(PuzzleDate::correction(u"Daily (1-5-24).vantrel"_s, deep), std::nullopt);
    const QByteArray wrapped = "{\"title\":\"Daily\",\"originalData\":\"" + deep.toBase64() + "\"}";
    // The result is discarded: what counts is that the call comes back after decoding the nested
    // bytes.
    EXPECT_NO_FATAL_FAILURE((void)PuzzleDate::correction(u"Daily (1-5-24).vantrel"_s, wrapped));
}

TEST(PuzzleDateTest, MonthNumber)
{
    // Case is ignored, and abbreviations and near misses such as "Janury" are accepted. "Monday"
    // must stay out although it starts like a month, since titles often begin with a weekday.
    const std::pair<const char16_t *, std::optional<qint64>> cases[] = {{u"Sept", 9}, {u"SEPTEMBER", 9}, {u"Janury", 1}, {u"Agust", 8},
        {u"Monday", std::nullopt}, {u"may", 5}, {u"", std::nullopt}, {u"Marzo", 3}, {u"Décembre", std::nullopt}};
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(monthNumber(q(name)), expected) << q(name).toStdString();
}

TEST(PuzzleDateTest, CompletedFromHint)
{
    const PuzzleDate hint {12, 30, 2023};
    EXPECT_EQ(completed(PartialDate {12, 30, std::nullopt}, hint), (PuzzleDate {12, 30, 2023}));
    // With the year missing, the one that brings the day closest to the hint is chosen. January 2,
    // 2024 is 3 days after December 30, 2023, while January 2, 2023 is 362 days before it.
    EXPECT_EQ(completed(PartialDate {1, 2, std::nullopt}, hint), (PuzzleDate {1, 2, 2024}));
    // The same across the year's end in the other direction: December 20, 2023 is 13 days before
    // the hint, December 20, 2024 is 353 days after it.
    EXPECT_EQ(completed(PartialDate {12, 20, std::nullopt}, PuzzleDate {1, 2, 2024}), (PuzzleDate {12, 20, 2023}));
    EXPECT_EQ(completed(PartialDate {11, 25, std::nullopt}, hint), (PuzzleDate {11, 25, 2023})); // days only 5 apart
    // With only a year known, month and day come from the hint.
    EXPECT_EQ(completed(PartialDate {std::nullopt, std::nullopt, 2021}, hint), (PuzzleDate {12, 30, 2021}));
    // The ends of the range give some year rather than fail.
    (void)completed(PartialDate {1, 2, std::nullopt}, PuzzleDate {12, 30, std::numeric_limits<qint64>::max()});
}

TEST_P(PartialDateTest, FindsTheFirstPatternThatFits)
{
    EXPECT_EQ(partialDate(q(GetParam().text)), GetParam().expected);
}

// Slashed numbers are read month first, 3/7/24 being March 7, unless the first cannot be a month:
// 25/12/2023 becomes December 25. In 13/13/2024 neither number can be one, so nothing is found. In
// LaterMatchOfPatternFour, "Puzzle 7, 2023" has the shape of a date but "Puzzle" is no month, and
// the search goes on to June 12, 2023. MonthDayDash has no year and leaves that field empty for
// completed to fill.
INSTANTIATE_TEST_SUITE_P(Texts, PartialDateTest,
    testing::Values(PartialCase {"WeekdayFirst", u"Monday, January 5, 2024", PartialDate {1, 5, 2024}},
        PartialCase {"IsoStart", u"2024-01-05 Daily", PartialDate {1, 5, 2024}}, PartialCase {"MonthDayYear", u"January 5, 2024", PartialDate {1, 5, 2024}},
        PartialCase {"DayMonthYear", u"5 Jan 2024", PartialDate {1, 5, 2024}},
        PartialCase {"MonthDayDash", u"Jan 5 \u2013 Themeless", PartialDate {1, 5, std::nullopt}},
        PartialCase {"ParenthesisedSlashes", u"Cryptic (3/7/24)", PartialDate {3, 7, 2024}},
        PartialCase {"SlashesDayFirst", u"25/12/2023 special", PartialDate {12, 25, 2023}}, PartialCase {"Hyphens", u"3-7-24", PartialDate {3, 7, 2024}},
        PartialCase {"CrypticPrefix", u"The AVCX 4/1/2024", PartialDate {4, 1, 2024}},
        PartialCase {"LaterMatchOfPatternFour", u"Puzzle 7, 2023 — Week of June 12, 2023", PartialDate {6, 12, 2023}},
        // Out-of-range numbers name no day, so the next pattern is tried.
        PartialCase {"OutOfRangeDay", u"2024-01-45 and June 12, 2023", PartialDate {6, 12, 2023}}, PartialCase {"OutOfRangeMonth", u"13/13/2024", std::nullopt},
        PartialCase {"RightToLeftText", u"\u05EA\u05E9\u05D1\u05E5 January 5, 2024", PartialDate {1, 5, 2024}},
        PartialCase {"Nothing", u"Themeless Monday", std::nullopt}),
    caseName<PartialCase>);

TEST_P(DateCorrectionTest, WorksOutThePublicationDay)
{
    const CorrectionCase &c = GetParam();
    EXPECT_EQ(PuzzleDate::correction(q(c.fileName), QByteArray(c.document)), c.expected);
}

namespace
{

const QByteArray nytJSON = base64(R"({"id":1,"copyright":"2020","results":[{"puzzle_meta":{"printDate":"2023-11-19"}}]})");
const QByteArray nytCopyrightOnly = base64(R"({"body":[{"copyright":"© March 3, 2022 The Times"}]})");
// The space ends the hex escape. The byte a9 alone is not valid UTF-8, so the line has to survive
// being read as Latin-1 for its year to be found.
const QByteArray acrossLiteData = base64(acrossLite("\xa9 2021 Some Paper")); // Latin-1 copyright
// Base64 text contains no quotes or backslashes, so it can be placed in a JSON string without
// escaping.
const std::string nytDocument = R"({"title":"Sunday","originalData":")" + nytJSON.toStdString() + R"("})";
const std::string nytCopyrightDocument = R"({"title":"Sunday","originalData":")" + nytCopyrightOnly.toStdString() + R"("})";
const std::string acrossLiteDocument = R"({"title":"Daily","originalData":")" + acrossLiteData.toStdString() + R"("})";

} // namespace

INSTANTIATE_TEST_SUITE_P(Files, DateCorrectionTest,
    testing::Values(CorrectionCase {"NotAnObject", u"A.vantrel", "[1]", std::nullopt}, CorrectionCase {"NoDateAnywhere", u"A.vantrel", "{}", std::nullopt},
        CorrectionCase {"TitleCompletedFromFileName", u"Daily (12-30-23).vantrel", R"({"title":"December 30 - Themeless"})", std::nullopt},
        CorrectionCase {"TitleInTheNextYear", u"Daily (12-30-23).vantrel", R"({"title":"January 2 - Themeless"})",
            DateCorrectionResult {u"Daily (12-30-23).vantrel"_s, u"Daily (1-2-24).vantrel"_s, PuzzleDate {12, 30, 2023}, PuzzleDate {1, 2, 2024}, true, false}},
        CorrectionCase {"AlreadyRight", u"Daily (1-5-24).vantrel",
            R"({"title":"Monday, January 5, 2024","publicationDate":{"dayOfMonth":5,"month":1,"year":2024}})", std::nullopt},
        CorrectionCase {"StoredDateWrong", u"Daily (1-5-24).vantrel",
            R"({"title":"Monday, January 5, 2024","publicationDate":{"dayOfMonth":6,"month":1,"year":2024}})",
            DateCorrectionResult {u"Daily (1-5-24).vantrel"_s, u"Daily (1-5-24).vantrel"_s, PuzzleDate {1, 5, 2024}, PuzzleDate {1, 5, 2024}, false, true}},
        CorrectionCase {"NameWithoutDate", u"Daily.vantrel", R"({"title":"x","publicationDate":{"dayOfMonth":5,"month":1,"year":2024}})",
            DateCorrectionResult {u"Daily.vantrel"_s, u"Daily (1-5-24).vantrel"_s, std::nullopt, PuzzleDate {1, 5, 2024}, true, false}},
        CorrectionCase {"LongNameFormat", u"Daily (2024-01-05).vantrel", R"({"title":"x"})",
            DateCorrectionResult {u"Daily (2024-01-05).vantrel"_s, u"Daily (1-5-24).vantrel"_s, PuzzleDate {1, 5, 2024}, PuzzleDate {1, 5, 2024}, true, false}},
        CorrectionCase {"CopyrightYearNeedsHint", u"Daily.vantrel", R"({"title":"x","copyright":"© 2023 Someone"})", std::nullopt},
        CorrectionCase {"CopyrightYearWithHint", u"Daily (3-4-22).vantrel", R"({"title":"x","copyright":"© 2023 Someone"})",
            DateCorrectionResult {u"Daily (3-4-22).vantrel"_s, u"Daily (3-4-23).vantrel"_s, PuzzleDate {3, 4, 2022}, PuzzleDate {3, 4, 2023}, true, false}},
        CorrectionCase {"PrintDateOfEmbeddedJSON", u"Sunday (1-1-23).vantrel", nytDocument.c_str(),
            DateCorrectionResult {
                u"Sunday (1-1-23).vantrel"_s, u"Sunday (11-19-23).vantrel"_s, PuzzleDate {1, 1, 2023}, PuzzleDate {11, 19, 2023}, true, false}},
        CorrectionCase {"CopyrightOfEmbeddedJSON", u"Sunday.vantrel", nytCopyrightDocument.c_str(),
            DateCorrectionResult {u"Sunday.vantrel"_s, u"Sunday (3-3-22).vantrel"_s, std::nullopt, PuzzleDate {3, 3, 2022}, true, false}},
        CorrectionCase {"CopyrightOfEmbeddedAcrossLite", u"Daily (6-1-20).vantrel", acrossLiteDocument.c_str(),
            DateCorrectionResult {u"Daily (6-1-20).vantrel"_s, u"Daily (6-1-21).vantrel"_s, PuzzleDate {6, 1, 2020}, PuzzleDate {6, 1, 2021}, true, false}},
        CorrectionCase {"EmbeddedDataNotBase64", u"Daily (6-1-20).vantrel", R"({"title":"x","originalData":"not base64!"})", std::nullopt},
        // A stored date that is no calendar day is corrected from the file name instead of copied into it.
        CorrectionCase {"StoredDateNoDay", u"Daily (6-1-20).vantrel", R"({"title":"x","publicationDate":{"dayOfMonth":45,"month":13,"year":2020}})",
            DateCorrectionResult {u"Daily (6-1-20).vantrel"_s, u"Daily (6-1-20).vantrel"_s, PuzzleDate {6, 1, 2020}, PuzzleDate {6, 1, 2020}, false, true}},
        CorrectionCase {"StoredDateNoDayNoName", u"Daily.vantrel", R"({"title":"x","publicationDate":{"dayOfMonth":45,"month":13,"year":2020}})", std::nullopt},
        CorrectionCase {"TitleDayThatDoesNotExist", u"Daily (2-1-24).vantrel", R"({"title":"February 30 - Themeless"})", std::nullopt}),
    caseName<CorrectionCase>);

namespace
{

// Gives each test its own copy of the complete document, so writing to it leaves the shared test
// data alone. m_original keeps the starting bytes for comparison.
class WriteCorrectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CrosswordPuzzleDocument::registerNativeFormat();
        QFile golden(QStringLiteral(VANTREL_TEST_DATA_DIR "/native-full.vantrel"));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
        m_original = golden.readAll();
        m_path = m_folder.filePath(u"Full (1-5-24).vantrel"_s);
        QFile file(m_path);
        // The file is closed, and its buffer written out, when the local QFile goes out of scope
        // at the end of SetUp.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(m_original);
    }

    // Reads the file anew on each call, so it shows what is on disk now. A file that cannot be
    // opened gives an empty array.
    QByteArray contents() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Goes through UTF-16, so the conversion does not depend on the narrow character encoding in
    // use.
    std::filesystem::path path() const { return std::filesystem::path(m_path.toStdU16String()); }

    QTemporaryDir m_folder;
    QString m_path;
    QByteArray m_original;
};

} // namespace

TEST_F(WriteCorrectionTest, RewritesTheStoredDateInItsZone)
{
    ASSERT_TRUE(PuzzleDate::writeCorrection({1, 6, 2024}, path()));
    const auto puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(contents());
    // KTGregorianDate takes the day first and PuzzleDate the month first: (6, 1, 2024) here and
    // {1, 6, 2024} above are both January 6.
    EXPECT_EQ(puzzle->publicationDate(), KTGregorianDate(6, 1, 2024, *platform::TimeZone::fromIdentifier(u"America/New_York"_s)));
    EXPECT_EQ(puzzle->title(), u"Full Document"_s);
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files).size(), 1); // replaced in place, no temporary left
}

TEST_F(WriteCorrectionTest, LeavesTheFileAloneWhenNothingIsToBeWritten)
{
    // False means that nothing was written, whether the date was already right or could not be
    // used.
    EXPECT_FALSE(PuzzleDate::writeCorrection({1, 5, 2024}, path())); // already stored
    EXPECT_FALSE(PuzzleDate::writeCorrection({2, 30, 2024}, path())); // no such day
    EXPECT_FALSE(PuzzleDate::writeCorrection({13, 1, 2024}, path()));
    EXPECT_FALSE(PuzzleDate::writeCorrection({1, 6, 99999999999LL}, path()));
    // Compared byte for byte, and before the file is deliberately overwritten below.
    EXPECT_EQ(contents(), m_original);
    EXPECT_FALSE(PuzzleDate::writeCorrection({1, 6, 2024}, std::filesystem::path(m_folder.filePath(u"absent.vantrel"_s).toStdU16String())));
    QFile broken(m_path);
    // WriteOnly truncates, so the short text replaces the whole document.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"title\":\"no grid\"}");
    // Closing writes out the buffer; until then writeCorrection might not see the new text.
    broken.close();
    EXPECT_FALSE(PuzzleDate::writeCorrection({1, 6, 2024}, path()));
    EXPECT_EQ(contents(), QByteArray("{\"title\":\"no grid\"}"));
}
