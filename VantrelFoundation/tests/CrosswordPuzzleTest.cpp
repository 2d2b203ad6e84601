/*
 * Checks how a puzzle comes into being: by size, from bytes with a type identifier, and from a
 * local file. The size tests cover defaults, empty grids and refused dimensions. The reader tests
 * register small doubles with PuzzleReaderRegistry, which is shared state, so each test sets them
 * up and removes them again; the factories then pick a reader by identifier, extension or leading
 * bytes and turn a refusal into an invalid data error. The last tests read a publication date out
 * of a file name, whatever the process locale.
 */
#include "PuzzleTestSupport.h"

#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleReaderRegistry.h>

#include <Platform/Core/Errors/Error.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unicode/locid.h>

using namespace puzzletest;
using Format = PuzzleReaderRegistry::Format;

namespace
{

// Passes only if the operation throws a CrosswordPuzzleError with the invalid data code. Returning
// normally is reported as a failure, and an exception of another type is not caught here, so it
// fails the test that called.
void expectInvalidData(const std::function<void()> &operation)
{
    try {
        operation();
        ADD_FAILURE() << "expected invalidPuzzleDataError";
    } catch (const CrosswordPuzzleError &error) {
        EXPECT_EQ(error.code(), CrosswordPuzzleError::Code::invalidPuzzleDataError);
    }
}

} // namespace

TEST(CrosswordPuzzleConstructionTest, SizeGivesWhiteBlankSquaresAndDefaults)
{
    const auto puzzle = CrosswordPuzzle::make(GridSize {3, 2});
    EXPECT_EQ(puzzle->gridSize(), (GridSize {3, 2}));
    EXPECT_EQ(puzzle->gridCellCount(), 6);
    EXPECT_EQ(puzzle->whiteGridPositions().size(), 6);
    EXPECT_EQ(puzzle->userEnteredAnswers().size(), 6);
    for (const GridPosition &position : puzzle->gridPositions()) {
        EXPECT_TRUE(puzzle->isWhiteSquare(position));
        EXPECT_EQ(puzzle->userEnteredAnswer(position), QString());
        EXPECT_TRUE(puzzle->puzzleSpecifiedAnswers(position).isEmpty());
    }
    EXPECT_FALSE(puzzle->hasPuzzleSpecifiedAnswers());
    EXPECT_TRUE(puzzle->notificationsEnabled());
    EXPECT_EQ(puzzle->title(), u"Untitled Puzzle");
    EXPECT_EQ(puzzle->copyright(), u"All Rights Reserved");
    EXPECT_EQ(puzzle->author(), u"Me");
    EXPECT_EQ(puzzle->puzzleNotes(), QString());
    EXPECT_FALSE(puzzle->publicationDate().has_value());
    EXPECT_FALSE(puzzle->isScrambled());
    EXPECT_EQ(puzzle->highestClueNumber(), 0);
    // A new puzzle already has its local session, so a first step has somewhere to be filed.
    ASSERT_EQ(puzzle->solvingHistory().sessions().size(), 1);
    EXPECT_TRUE(puzzle->solvingHistory().sessions().constFirst().timedSolvingSteps().isEmpty());
    EXPECT_EQ(puzzle->solvingHistory().localSessionID(), puzzle->solvingHistory().sessions().constFirst().sessionID());
    EXPECT_EQ(puzzle->elapsedSolvingTime(), 0.0);
}

TEST(CrosswordPuzzleConstructionTest, DefaultIsFifteenByFifteenAndZeroWidthHasNoSquares)
{
    EXPECT_EQ(CrosswordPuzzle().gridSize(), (GridSize {15, 15}));
    // A width of zero is accepted whatever the height: 0 times 4 is no squares, and the attribute
    // table is empty too.
    const auto empty = CrosswordPuzzle::make(GridSize {0, 4});
    EXPECT_TRUE(empty->gridPositions().isEmpty());
    EXPECT_TRUE(empty->cellAttributes().isEmpty());
}

// A grid without squares may still claim countless rows; nothing that walks the grid may walk them.
TEST(CrosswordPuzzleConstructionTest, ZeroWidthWithCountlessRowsIsWalkedAtOnce)
{
    // The height is 2 to the power of 62 and the area is still 0, so the size check lets it
    // through. A loop that went row by row would not finish in any useful time, even with no
    // square in the rows.
    const auto puzzle = CrosswordPuzzle::make(GridSize {0, 4611686018427387904LL});
    EXPECT_EQ(puzzle->gridCellCount(), 0);
    EXPECT_EQ(puzzle->contentHash().size(), 64);
    // With no square left to fill, the grid counts as complete.
    EXPECT_TRUE(puzzle->isCompleteAndCorrect());
    EXPECT_TRUE(puzzle->incompleteSquares().isEmpty());
    EXPECT_TRUE(puzzle->whiteGridPositions().isEmpty());
    EXPECT_EQ(puzzle->gridHistoryDiscrepancies(), CrosswordPuzzle::GridHistoryDiscrepancies());
    EXPECT_EQ(puzzle->clearStaleIncorrectMarks(), 0);
}

TEST(CrosswordPuzzleConstructionTest, ConstructionPostsNothing)
{
    int posts = 0;
    // Registered before the puzzle is made, since a post during construction would otherwise go
    // unnoticed.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(QString(), nullptr, [&](const platform::Notification &) { ++posts; });
    (void)CrosswordPuzzle::make(GridSize {4, 4});
    EXPECT_EQ(posts, 0);
}

// Sizes come from files: the model refuses what it cannot hold before allocating anything for it.
struct SizeCase
{
    const char *name;
    GridSize size;
};

class CrosswordPuzzleRefusedSizeTest : public testing::TestWithParam<SizeCase>
{
};

// Tries both ways a size can enter a puzzle. After a refusal by the setter the puzzle must still
// have its old size of 1 by 1.
TEST_P(CrosswordPuzzleRefusedSizeTest, ThrowsInvalidDataInConstructionAndSetter)
{
    expectInvalidData([] { (void)CrosswordPuzzle::make(GetParam().size); });
    const auto puzzle = CrosswordPuzzle::make(GridSize {1, 1});
    expectInvalidData([&] { puzzle->setGridSize(GetParam().size); });
    EXPECT_EQ(puzzle->gridSize(), (GridSize {1, 1}));
}

// 256 by 256 is 65536 squares and too many, while 255 by 255 is accepted below. The last two cases
// overflow 64 bits when multiplied: 2 to the 32nd squared wraps to 0, which would pass for an
// empty grid if the product were trusted.
INSTANTIATE_TEST_SUITE_P(Sizes, CrosswordPuzzleRefusedSizeTest,
    testing::Values(SizeCase {"NegativeWidth", {-1, 5}}, SizeCase {"NegativeHeight", {5, -1}}, SizeCase {"AreaBeyondLimit", {256, 256}},
        SizeCase {"HugeWidth", {std::numeric_limits<qint64>::max(), 2}}, SizeCase {"OverflowingArea", {qint64(1) << 32, qint64(1) << 32}}),
    [](const testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

TEST(CrosswordPuzzleConstructionTest, LargestAcceptedGrid)
{
    const auto puzzle = CrosswordPuzzle::make(GridSize {255, 255});
    EXPECT_EQ(puzzle->whiteGridPositions().size(), 255 * 255);
}

TEST(CrosswordPuzzleNotificationTest, SwitchSilencesChangeNotifications)
{
    const auto puzzle = CrosswordPuzzle::make(GridSize {2, 2});
    NotificationRecorder recorder(*puzzle);
    puzzle->sendNotificationForPuzzleStatusChanged();
    puzzle->sendNotificationForPuzzleContentChanged();
    EXPECT_EQ(recorder.names(), (QStringList {u"PuzzleStatusChangedNotification"_s, u"PuzzleContentChangedNotification"_s}));

    // Drops the two posts made with the switch on, so that the final check sees just what was
    // posted after it was turned off.
    recorder.clear();
    puzzle->setNotificationsEnabled(false);
    puzzle->sendNotificationForPuzzleStatusChanged();
    puzzle->setUserAnswer(u"A"_s, {0, 0});
    puzzle->setCellStatus(PuzzleCellState::markedRevealed, {1, 1});
    puzzle->clearUserAnswers();
    EXPECT_TRUE(recorder.names().isEmpty());
}

// The reader seam: doubles registered the way the format library registers its readers.
class CrosswordPuzzleReaderTest : public testing::Test
{
protected:
    static inline const QString acrossLiteIdentifier = u"test.acrosslite-published"_s;

    void SetUp() override
    {
        PuzzleReaderRegistry::Entry native;
        native.typeIdentifiers = {PuzzleReaderRegistry::nativeTypeIdentifier()};
        native.fileExtensions = {u"vantrel"_s};
        // A brace at the start marks native bytes; fromData() relies on this to spot them under an
        // Across Lite identifier.
        native.looksLikeFormat = [](const QByteArray &data) { return data.startsWith('{'); };
        native.makePuzzle = [this](const QByteArray &data) {
            ++m_nativeReads;
            // Stands for a reader that fails with an error of its own, one that callers can tell
            // apart from the invalid data code.
            if (data == "{bad}")
                throw CrosswordPuzzleError(CrosswordPuzzleError::Code::missingCodingContextError);
            auto puzzle = CrosswordPuzzle::make(GridSize {2, 2});
            puzzle->setTitle(u"native"_s);
            // Gives the document its own date, for the test in which the file name offers another.
            if (data == "{dated}")
                puzzle->setPublicationDate(KTGregorianDate(1, 2, 2003, platform::TimeZone::utc()));
            return puzzle;
        };
        PuzzleReaderRegistry::registerFormat(Format::vantrel, native);

        PuzzleReaderRegistry::Entry acrossLite;
        acrossLite.typeIdentifiers = {acrossLiteIdentifier};
        acrossLite.fileExtensions = {u"puz"_s};
        acrossLite.looksLikeFormat = [](const QByteArray &data) { return data.startsWith("AL"); };
        // Unlike the other two readers, this one fills a puzzle it is handed and reports a refusal
        // by returning false instead of throwing.
        acrossLite.fillPuzzle = [this](const QByteArray &data, CrosswordPuzzle &puzzle) {
            // Records the state of the switch during the fill, which cannot be seen from outside
            // once the factory has returned.
            m_notificationsWhileFilling = puzzle.notificationsEnabled();
            if (data == "AL-refused")
                return false;
            puzzle.setGridSize(GridSize {3, 1});
            puzzle.setAllSquaresToWhite();
            puzzle.setTitle(u"across lite"_s);
            // Identifier and bytes are stored together because reimportedPuzzle() builds its
            // second puzzle from them.
            puzzle.setImportedPuzzleUTI(acrossLiteIdentifier);
            puzzle.setImportedPuzzleData(data);
            return true;
        };
        PuzzleReaderRegistry::registerFormat(Format::acrossLite, acrossLite);

        PuzzleReaderRegistry::Entry nyt;
        nyt.typeIdentifiers = {PuzzleReaderRegistry::nytJSONTypeIdentifier()};
        nyt.fileExtensions = {u"json"_s};
        nyt.makePuzzle = [](const QByteArray &) {
            auto puzzle = CrosswordPuzzle::make(GridSize {1, 1});
            puzzle->setTitle(u"nyt"_s);
            return puzzle;
        };
        PuzzleReaderRegistry::registerFormat(Format::nytJSON, nyt);
    }

    void TearDown() override
    {
        // The registry outlives the fixture, and two of the registered functions hold its this
        // pointer, so they must be gone before the fixture is destroyed. The list also names
        // uclickXML, which SetUp() does not register.
        for (const Format format : {Format::vantrel, Format::acrossLite, Format::nytJSON, Format::uclickXML})
            PuzzleReaderRegistry::unregisterFormat(format);
    }

    int m_nativeReads = 0;
    std::optional<bool> m_notificationsWhileFilling;
};

TEST_F(CrosswordPuzzleReaderTest, TypeIdentifierChoosesTheReader)
{
    EXPECT_EQ(CrosswordPuzzle::fromData("{}", PuzzleReaderRegistry::nativeTypeIdentifier())->title(), u"native");
    EXPECT_EQ(CrosswordPuzzle::fromData("x", PuzzleReaderRegistry::nytJSONTypeIdentifier())->title(), u"nyt");

    const auto acrossLite = CrosswordPuzzle::fromData("AL-data", acrossLiteIdentifier);
    EXPECT_EQ(acrossLite->title(), u"across lite");
    EXPECT_EQ(acrossLite->gridSize(), (GridSize {3, 1}));
    // The value is an optional, so this also fails if the reader was never run: an empty one does
    // not equal false.
    EXPECT_EQ(m_notificationsWhileFilling, false);
    EXPECT_TRUE(acrossLite->notificationsEnabled());
}

TEST_F(CrosswordPuzzleReaderTest, NativeBytesUnderAnAcrossLiteIdentifierAreReadAsNative)
{
    // The opening brace outweighs the identifier. With AL at the start the same identifier leads
    // to the Across Lite reader, although the entry registered above does not list it.
    EXPECT_EQ(CrosswordPuzzle::fromData("{}", PuzzleReaderRegistry::alternateAcrossLiteTypeIdentifier())->title(), u"native");
    EXPECT_EQ(CrosswordPuzzle::fromData("{}", acrossLiteIdentifier)->title(), u"native");
    EXPECT_EQ(CrosswordPuzzle::fromData("AL-data", PuzzleReaderRegistry::alternateAcrossLiteTypeIdentifier())->title(), u"across lite");
}

TEST_F(CrosswordPuzzleReaderTest, UnknownOrUnregisteredFormatsAndRefusedBytesThrowInvalidData)
{
    // The comparison is exact.
    expectInvalidData([] { (void)CrosswordPuzzle::fromData("{}", PuzzleReaderRegistry::nativeTypeIdentifier().toUpper()); });
    expectInvalidData([] { (void)CrosswordPuzzle::fromData("{}", u"public.text"_s); });
    // No Uclick XML reader is registered here.
    expectInvalidData([] { (void)CrosswordPuzzle::fromData("<x/>", PuzzleReaderRegistry::uclickXMLTypeIdentifier()); });
    // The double would accept these bytes if it were asked to fill, so the refusal has to come
    // from the missing AL at the start. The next line passes that test and is refused by the
    // reader itself.
    expectInvalidData([] { (void)CrosswordPuzzle::fromAcrossLiteData("not it"); });
    expectInvalidData([] { (void)CrosswordPuzzle::fromAcrossLiteData("AL-refused"); });
}

TEST_F(CrosswordPuzzleReaderTest, ReaderErrorsPassThroughUnchanged)
{
    try {
        (void)CrosswordPuzzle::fromData("{bad}", PuzzleReaderRegistry::nativeTypeIdentifier());
        FAIL() << "expected the reader's error";
    } catch (const CrosswordPuzzleError &error) {
        EXPECT_EQ(error.code(), CrosswordPuzzleError::Code::missingCodingContextError);
    }

    // The overloads with an error argument do not throw: they return null and fill in the error.
    // The reader's own code arrives as 1, and invalid data as 0.
    platform::Error error;
    EXPECT_EQ(CrosswordPuzzle::fromData("{bad}", PuzzleReaderRegistry::nativeTypeIdentifier(), &error), nullptr);
    EXPECT_EQ(error.domain(), u"VantrelFoundation.CrosswordPuzzleError");
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(CrosswordPuzzle::fromAcrossLiteData("nope", &error), nullptr);
    EXPECT_EQ(error.code(), 0);
}

TEST_F(CrosswordPuzzleReaderTest, ReimportedPuzzleIsBuiltOnceFromTheImportedBytes)
{
    const auto puzzle = CrosswordPuzzle::fromData("AL-data", acrossLiteIdentifier);
    const auto rebuilt = puzzle->reimportedPuzzle();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->title(), u"across lite");
    // Compares pointers: the second call must hand out the puzzle built by the first, not an equal
    // new one.
    EXPECT_EQ(puzzle->reimportedPuzzle(), rebuilt);

    const auto plain = CrosswordPuzzle::make(GridSize {1, 1});
    // This first call finds nothing imported and settles the answer for good; the data set
    // afterwards does not change it.
    EXPECT_EQ(plain->reimportedPuzzle(), nullptr);
    plain->setImportedPuzzleUTI(u"unknown"_s);
    plain->setImportedPuzzleData(QByteArray("x"));
    // The first answer is kept, even a missing one.
    EXPECT_EQ(plain->reimportedPuzzle(), nullptr);
}

TEST_F(CrosswordPuzzleReaderTest, LocalFileByExtensionRemembersTheURL)
{
    QTemporaryDir dir;
    // The upper-case extension must still find the reader registered for puz. Of the two groups in
    // parentheses the later one gives the date, so (1) is passed over.
    const QString path = dir.filePath(u"Daily (1) (2024-03-05).PUZ"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("AL-data");
    file.close();

    const auto puzzle = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(puzzle->title(), u"across lite");
    EXPECT_EQ(puzzle->localPuzzleURL(), QUrl::fromLocalFile(path));
    ASSERT_TRUE(puzzle->publicationDate().has_value());
    EXPECT_EQ(puzzle->publicationDate()->year(), 2024);
    EXPECT_EQ(puzzle->publicationDate()->month(), 3);
    EXPECT_EQ(puzzle->publicationDate()->dayOfMonth(), 5);

    // A file that cannot be read ends in the same error as one with bad content.
    expectInvalidData([&] { (void)CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(dir.filePath(u"missing.puz"_s))); });
    // Empty bytes are refused even with a known extension; an unknown extension leaves the format to the Across
    // Lite magic, and bytes without it are refused.
    expectInvalidData([&] { (void)CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(path), QByteArray()); });
    // The native reader would recognise the opening brace, but after an unknown extension the
    // Across Lite magic alone is tried, so these bytes are refused.
    expectInvalidData([&] { (void)CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(dir.filePath(u"a.txt"_s)), QByteArray("{native}")); });
    EXPECT_EQ(CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(dir.filePath(u"a.txt"_s)), QByteArray("AL-data"))->title(), u"across lite");
}

TEST_F(CrosswordPuzzleReaderTest, DocumentThatHasADateKeepsIt)
{
    // The bytes are passed in, so no file has to exist at this path; the URL supplies the
    // extension and the name. The reader has already set a date, and the one in the name must not
    // replace it.
    const auto puzzle = CrosswordPuzzle::fromLocalURL(QUrl::fromLocalFile(u"/tmp/Daily (2024-03-05).vantrel"_s), QByteArray("{dated}"));
    ASSERT_TRUE(puzzle->publicationDate().has_value());
    EXPECT_EQ(*puzzle->publicationDate(), KTGregorianDate(1, 2, 2003, platform::TimeZone::utc()));
    EXPECT_EQ(puzzle->title(), u"native");
}

TEST(CrosswordPuzzleFileNameDateTest, LastParenthesisedRunOfDigitsAndHyphens)
{
    const auto zone = platform::TimeZone::fromIdentifier(u"America/New_York"_s);
    ASSERT_TRUE(zone.has_value());
    EXPECT_FALSE(CrosswordPuzzle::publicationDateFromFileName(u"Daily.puz"_s).has_value());
    EXPECT_FALSE(CrosswordPuzzle::publicationDateFromFileName(u"Daily (March).puz"_s).has_value());
    // The run has the right characters but names no existing day, so the result is empty rather
    // than a date rolled over into another month.
    EXPECT_FALSE(CrosswordPuzzle::publicationDateFromFileName(u"Daily (2024-99-99).puz"_s).has_value());

    // The group (x) comes last but is not made of digits and hyphens, so the search settles on the
    // one before it and not on (1).
    const auto date = CrosswordPuzzle::publicationDateFromFileName(u"Daily (1) (2024-03-05) (x).puz"_s, zone);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->year(), 2024);
    EXPECT_EQ(date->month(), 3);
    EXPECT_EQ(date->dayOfMonth(), 5);
    EXPECT_EQ(date->timeZone(), *zone);
}

// The library names its files month-day-year: a locale whose short style puts the day first, or the year
// first, must not change the day a name gives.
TEST(CrosswordPuzzleFileNameDateTest, DayOfTheNameWhateverTheLocaleInTheGivenOrDefaultZone)
{
    // The default locale belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const icu::Locale previous = icu::Locale::getDefault();
    // British short dates put the day first, Japanese ones the year and American ones the month.
    for (const char *locale : {"en_GB", "ja_JP", "en_US"}) {
        SCOPED_TRACE(locale);
        // ICU functions do nothing when handed a status that already holds a failure, so it starts
        // afresh on each round.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        ASSERT_TRUE(U_SUCCESS(status));

        // Month first gives 5 January 2024; read day first, it would be 1 May. No zone is passed,
        // and the date then takes America/New_York.
        const auto newYork = CrosswordPuzzle::publicationDateFromFileName(u"Daily (1-5-24).vantrel"_s);
        // The form with the year in front must be understood under all three locales too, and the
        // zone given here replaces the default.
        const auto tokyo = CrosswordPuzzle::publicationDateFromFileName(u"Daily (2024-03-05).puz"_s, platform::TimeZone::fromIdentifier(u"Asia/Tokyo"_s));
        // February 2024 has 29 days, so the 30th gives no date and does not slip into March.
        const auto noSuchDay = CrosswordPuzzle::publicationDateFromFileName(u"Daily (2-30-24).puz"_s);

        ASSERT_TRUE(newYork.has_value());
        EXPECT_EQ(newYork->year(), 2024);
        EXPECT_EQ(newYork->month(), 1);
        EXPECT_EQ(newYork->dayOfMonth(), 5);
        EXPECT_EQ(newYork->timeZone().identifier(), u"America/New_York");
        ASSERT_TRUE(tokyo.has_value());
        EXPECT_EQ(tokyo->month(), 3);
        EXPECT_EQ(tokyo->dayOfMonth(), 5);
        EXPECT_EQ(tokyo->timeZone().identifier(), u"Asia/Tokyo");
        EXPECT_FALSE(noSuchDay.has_value());
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(previous, status);
}
