/*
 * Exercises the JSON document format of CrosswordPuzzle in both directions. Sample documents are
 * read and written back, a puzzle built in code by fullPuzzle is compared with one of them, and
 * edited copies show which damage is refused, which is ignored and which is filled in from
 * elsewhere. Further tests cover silence while reading, the required coding context, telling JSON
 * from Across Lite bytes, and writing back to the local file. The two fixtures with a SetUp
 * register the native format before their tests read anything.
 */
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleNotifications.h>
#include <VantrelFoundation/Model/PuzzleReaderRegistry.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTFoundation/Errors/KTDecodingError.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using OverlayType = CrosswordPuzzle::OverlayImageType;

namespace
{

// An unreadable file gives empty bytes rather than a failure here; the golden test asserts on that
// before it parses.
QByteArray testData(const char *name)
{
    QFile file(QStringLiteral(VANTREL_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The ordered JSON type keeps members as they stood in the text, so this list shows their order;
// the library's default object type would sort the keys and hide a difference.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// The number goes both to the clue and to its word, so the two agree by construction. The index is
// the clue's place in its own across or down list, counted from 0.
std::shared_ptr<PuzzleClue> clue(
    const QString &text, std::optional<QString> html, qint64 number, GridPosition start, qint64 length, PuzzleFocusDirection direction, qint64 index)
{
    return std::make_shared<PuzzleClue>(text, std::move(html), number, std::make_shared<const PuzzleWord>(start, length, direction, number, index));
}

// Clues are held by shared pointer, so comparing the lists themselves would compare addresses.
// Encoding turns them into values that can be compared and printed.
Json cluesJSON(const CrosswordPuzzle::ClueList &clues, qint64 width)
{
    // The starting context is the same for either direction and for both puzzles, apart from the
    // width, so a difference in the result comes from the clues or the grid width.
    CrosswordCodingContext context {width, PuzzleFocusDirection::across, 0};
    Json list = Json::array();
    for (const auto &c : clues)
        list.push_back(c->toJSON(&context));
    return list;
}

// Every stored field of the document, compared one by one so a failure names the field.
void expectSamePuzzle(const CrosswordPuzzle &a, const CrosswordPuzzle &b)
{
    EXPECT_EQ(a.gridSize(), b.gridSize());
    EXPECT_EQ(a.title(), b.title());
    EXPECT_EQ(a.author(), b.author());
    EXPECT_EQ(a.copyright(), b.copyright());
    EXPECT_EQ(a.puzzleNotes(), b.puzzleNotes());
    EXPECT_EQ(a.publicationName(), b.publicationName());
    EXPECT_EQ(a.publicationDate(), b.publicationDate());
    EXPECT_EQ(a.downloadDate(), b.downloadDate());
    EXPECT_EQ(a.lastImportDate(), b.lastImportDate());
    EXPECT_EQ(a.lastImportDataVersion(), b.lastImportDataVersion());
    EXPECT_EQ(a.importedPuzzleUTI(), b.importedPuzzleUTI());
    EXPECT_EQ(a.importedPuzzleData(), b.importedPuzzleData());
    EXPECT_EQ(a.isScrambled(), b.isScrambled());
    EXPECT_EQ(a.isDiagramless(), b.isDiagramless());
    EXPECT_EQ(a.overlayImageURLStrings(), b.overlayImageURLStrings());
    EXPECT_EQ(a.overlayImageData(), b.overlayImageData());
    for (const GridPosition &position : a.gridPositions()) {
        EXPECT_EQ(a.cellAttributes(position), b.cellAttributes(position));
        EXPECT_EQ(a.cellStatus(position), b.cellStatus(position));
        EXPECT_EQ(a.userEnteredAnswer(position), b.userEnteredAnswer(position));
        EXPECT_EQ(a.puzzleSpecifiedAnswers(position), b.puzzleSpecifiedAnswers(position));
    }
    EXPECT_EQ(a.hasPuzzleSpecifiedAnswers(), b.hasPuzzleSpecifiedAnswers());
    EXPECT_EQ(cluesJSON(a.acrossClues(), a.gridWidth()), cluesJSON(b.acrossClues(), b.gridWidth()));
    EXPECT_EQ(cluesJSON(a.downClues(), a.gridWidth()), cluesJSON(b.downClues(), b.gridWidth()));
    EXPECT_EQ(a.solvingHistory().elapsedSolvingTime(), b.solvingHistory().elapsedSolvingTime());
    EXPECT_EQ(a.solvingHistory().sessions(), b.solvingHistory().sessions());
    EXPECT_EQ(a.highestClueNumber(), b.highestClueNumber());
}

// The puzzle of data/native-full.vantrel, built through the model's own API.
std::shared_ptr<CrosswordPuzzle> fullPuzzle()
{
    auto puzzle = CrosswordPuzzle::make(GridSize {3, 2});
    // Kept off while the setters run and turned back on before returning, which leaves the puzzle
    // in the same state as one that was read: the golden test expects notifications to be enabled
    // there.
    puzzle->setNotificationsEnabled(false);
    puzzle->setTitle(u"Full Document"_s);
    puzzle->setAuthor(u"Ana Müller"_s);
    puzzle->setCopyright(u"© 2024 Example Press"_s);
    puzzle->setPublicationName(u"Example Daily"_s);
    puzzle->setPublicationDate(KTGregorianDate(5, 1, 2024, *platform::TimeZone::fromIdentifier(u"America/New_York"_s)));
    // The fractions .5 and .25 are exact in binary, so the date can be compared for equality after
    // a trip through text.
    puzzle->setDownloadDate(platform::Date::fromSecondsSinceReferenceDate(726192000.5));
    puzzle->setLastImportDate(platform::Date::fromSecondsSinceReferenceDate(726192001.25));
    puzzle->setLastImportDataVersion(2);
    puzzle->setPuzzleNotes(u"A note\nover two lines"_s);
    // The black square is column 0 of the second row. It gets no entry in the answer table below,
    // which covers the other five squares.
    puzzle->setIsWhiteSquare(false, {0, 1});
    puzzle->setCircled(true, {1, 0});
    puzzle->setShaded(true, {1, 1});
    const std::pair<GridPosition, QStringList> answers[]
        = {{{0, 0}, {u"C"_s}}, {{1, 0}, {u"A"_s, u"Ä"_s}}, {{2, 0}, {u"T"_s}}, {{1, 1}, {u"B"_s}}, {{2, 1}, {u"E"_s}}};
    for (const auto &[position, list] : answers)
        puzzle->setPuzzleSpecifiedAnswers(list, position);
    puzzle->programmaticSetUserAnswer(u"C"_s, {0, 0});
    puzzle->programmaticSetUserAnswer(u"A"_s, {1, 0});
    // The answer here is B, so X is the one wrong entry, and it is the square marked incorrect
    // below. {2, 0} has an answer but is left blank, so the document also carries an unfilled
    // square.
    puzzle->programmaticSetUserAnswer(u"X"_s, {1, 1});
    puzzle->programmaticSetUserAnswer(u"E"_s, {2, 1});
    puzzle->setCellStatus(
        CrosswordPuzzle::CellStatusMap {{GridPosition {1, 1}, PuzzleCellState::markedIncorrect}, {GridPosition {2, 1}, PuzzleCellState::markedRevealed}});
    // The second clue mixes right-to-left text with quotation marks and has an HTML form next to
    // the plain one, so escaping and the optional member are both exercised. Its word covers {1,
    // 1} and {2, 1}.
    puzzle->setAcrossClues({clue(u"Feline"_s, std::nullopt, 0, {0, 0}, 3, PuzzleFocusDirection::across, 0),
        clue(u"שלום \"friend\""_s, u"<i>שלום</i> \"friend\""_s, 2, {1, 1}, 2, PuzzleFocusDirection::across, 1)});
    puzzle->setDownClues({clue(u"Article"_s, std::nullopt, 1, {1, 0}, 2, PuzzleFocusDirection::down, 0)});
    puzzle->setOverlayImageURLStrings(
        std::map<OverlayType, QString> {{OverlayType::onStart, u"https://e.test/start.png"_s}, {OverlayType::onSolve, u"https://e.test/solve.png"_s}});
    // These bytes are not valid UTF-8, so they could not go into a JSON string as they are.
    puzzle->setOverlayImageData(std::map<OverlayType, QByteArray> {{OverlayType::onStart, QByteArray("\x89PNG\r\n\x1a\n")}});
    puzzle->setImportedPuzzleUTI(u"com.example.unknown-format"_s);
    puzzle->setImportedPuzzleData(QByteArray("abc"));
    SolvingHistory history(42.5);
    TimedSolvingSession session(platform::Date::fromSecondsSinceReferenceDate(726192000.25), u"11111111-2222-3333-4444-555555555555"_s);
    session.setTimedSolvingSteps({TimedSolvingStep {12.34, SolvingStep(SolvingStep::Action::change({0, 0}, u"C"_s))},
        TimedSolvingStep {20.5, SolvingStep(SolvingStep::Action::change({1, 0}, u"A"_s))}});
    history.setSessions({session});
    // Set after the entries, so that the history ends up as exactly this one session whatever the
    // calls above may have recorded.
    puzzle->setSolvingHistory(history);
    puzzle->setNotificationsEnabled(true);
    return puzzle;
}

class NativeDocumentTest : public testing::Test
{
protected:
    // Runs before each test, so registration is repeated within one process and has to tolerate
    // that.
    void SetUp() override { CrosswordPuzzleDocument::registerNativeFormat(); }
};

// Value-parameterised tests need a base of TestWithParam, so this fixture repeats the registration
// instead of deriving from the one above.
class GoldenDocumentTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override { CrosswordPuzzleDocument::registerNativeFormat(); }
};

} // namespace

// The golden files were written by hand from the format's table; writing what was read gives them back,
// members in the same order.
TEST_P(GoldenDocumentTest, ReadsAndWritesBackTheSameDocument)
{
    const QByteArray golden = testData(GetParam());
    ASSERT_FALSE(golden.isEmpty());
    const auto puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(golden);
    EXPECT_TRUE(puzzle->notificationsEnabled());
    const Json expected = Json::parse(golden.begin(), golden.end());
    const QByteArray written = CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
    const Json actual = Json::parse(written.begin(), written.end());
    // Compared ahead of the whole documents so that a missing, extra or misplaced top-level member
    // shows up as a short list of names.
    EXPECT_EQ(keysOf(actual), keysOf(expected));
    EXPECT_EQ(actual, expected) << written.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenDocumentTest, testing::Values("native-full.vantrel", "native-minimal.vantrel", "native-scrambled.vantrel"),
    [](const testing::TestParamInfo<const char *> &info) {
        std::string name = info.param;
        // Cuts the text between the seven characters of the prefix and the dot: in
        // native-full.vantrel the dot is at index 11, so 4 characters from index 7 give full, then
        // Full. The raw file name would not do, since a test name may not contain a dash or a dot.
        name = name.substr(7, name.find('.') - 7);
        name[0] = char(std::toupper(name[0]));
        return name;
    });

TEST_F(NativeDocumentTest, WritingABuiltPuzzleGivesTheGoldenDocument)
{
    const QByteArray golden = testData("native-full.vantrel");
    const QByteArray written = CrosswordPuzzleDocument::vantrelDataRepresentation(*fullPuzzle());
    EXPECT_EQ(Json::parse(written.begin(), written.end()), Json::parse(golden.begin(), golden.end())) << written.toStdString();
}

TEST_F(NativeDocumentTest, ReadingTheGoldenDocumentGivesTheBuiltPuzzle)
{
    const auto read = CrosswordPuzzleDocument::fromVantrelJSONData(testData("native-full.vantrel"));
    const auto built = fullPuzzle();
    expectSamePuzzle(*read, *built);
    // The word's index and direction are checked directly: index 1 is the second across clue, and
    // the down clue's word must come out as down although cluesJSON starts from an across context.
    EXPECT_EQ(read->acrossClues().at(1)->gridWord()->clueArrayIndex(), 1);
    EXPECT_TRUE(read->downClues().at(0)->gridWord()->isDown());
    // Bytes alone do not say where the puzzle came from, so both stay unset after reading.
    EXPECT_EQ(read->localPuzzleURL(), std::nullopt);
    EXPECT_EQ(read->puzzleSourceUniqueIdentifier(), std::nullopt);
}

TEST_F(NativeDocumentTest, ScrambledPuzzleStaysScrambled)
{
    const auto puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(testData("native-scrambled.vantrel"));
    EXPECT_TRUE(puzzle->isScrambled());
    EXPECT_TRUE(puzzle->isDiagramless());
    // The entries equal the scrambled "answers" the other way round; a scrambled puzzle is never solved.
    puzzle->programmaticSetUserAnswer(u"B"_s, {0, 0});
    puzzle->programmaticSetUserAnswer(u"A"_s, {1, 0});
    EXPECT_FALSE(puzzle->isCompleteAndCorrect());
    // Documents without the members read as before.
    EXPECT_FALSE(CrosswordPuzzleDocument::fromVantrelJSONData(testData("native-minimal.vantrel"))->isScrambled());
}

TEST_F(NativeDocumentTest, OlderDocumentFillsInWhatItLacks)
{
    const auto puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(testData("native-older.vantrel"));
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({0, 0}), QStringList {u"A"_s});
    // A square without an answer reads as a list holding one blank, not as an empty list.
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({1, 0}), QStringList {QString()});
    EXPECT_EQ(puzzle->userEnteredAnswer({0, 0}), u"a"_s); // entries are stored trimmed
    EXPECT_EQ(puzzle->publicationName(), std::nullopt); // a number where text belongs is absent
    EXPECT_EQ(puzzle->solvingHistory().elapsedSolvingTime(), 125.5);
    // An ASSERT, because first() on the next line needs a non-empty list. The session is there
    // even though it has no steps.
    ASSERT_EQ(puzzle->solvingHistory().sessions().size(), 1);
    EXPECT_TRUE(puzzle->solvingHistory().sessions().first().timedSolvingSteps().isEmpty());
    EXPECT_EQ(puzzle->overlayImageURLStrings(), std::nullopt);
    EXPECT_EQ(puzzle->acrossClues().size(), 1);
    EXPECT_EQ(puzzle->clueNumber({0, 0}), 1);
}

TEST_F(NativeDocumentTest, OlderDocumentTakesAnswersAndOverlaysFromTheImportedBytes)
{
    // A stand-in NYT JSON reader whose puzzle accepts two answers in its first square.
    PuzzleReaderRegistry::Entry entry;
    entry.typeIdentifiers = {PuzzleReaderRegistry::nytJSONTypeIdentifier()};
    // The bytes are ignored, so the test depends only on the type identifier leading here and not
    // on what the imported data contains.
    entry.makePuzzle = [](const QByteArray &) {
        auto puzzle = CrosswordPuzzle::make(GridSize {2, 1});
        puzzle->setPuzzleSpecifiedAnswers({u"A"_s, u"AA"_s}, {0, 0});
        puzzle->setPuzzleSpecifiedAnswers({u"B"_s}, {1, 0});
        puzzle->setOverlayImageURLStrings(std::map<OverlayType, QString> {{OverlayType::onSolve, u"https://e.test/s.png"_s}});
        return puzzle;
    };
    PuzzleReaderRegistry::registerFormat(PuzzleReaderRegistry::Format::nytJSON, entry);
    Json document = Json::parse(testData("native-older.vantrel"));
    // The identifier selects the reader registered above and the data gives it something to read;
    // together they let the answers and overlays be rebuilt.
    document["originalUTI"] = PuzzleReaderRegistry::nytJSONTypeIdentifier().toStdString();
    document["originalData"] = "e30=";
    document["overlayImageURLs"] = {"onStart"}; // odd: unusable
    const std::string text = document.dump();
    const auto puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(QByteArray::fromStdString(text));
    PuzzleReaderRegistry::unregisterFormat(PuzzleReaderRegistry::Format::nytJSON);
    // The second alternative, AA, can only have come from the reader: the same document without
    // imported data gives just A, as the previous test shows.
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({0, 0}), (QStringList {u"A"_s, u"AA"_s}));
    EXPECT_EQ(puzzle->puzzleSpecifiedAnswers({1, 0}), QStringList {u"B"_s});
    EXPECT_EQ(puzzle->overlayImageURLStrings(), (std::map<OverlayType, QString> {{OverlayType::onSolve, u"https://e.test/s.png"_s}}));
    // Present but empty, which is not the same as the nullopt checked for the overlay URLs in the
    // previous test.
    EXPECT_EQ(puzzle->overlayImageData(), (std::map<OverlayType, QByteArray> {})); // the rebuilt puzzle has none
}

namespace
{

// The first is for members that are missing or of the wrong type, the second for well-typed values
// that do not fit together or make no usable grid, the third for oddities the reader must put up
// with.
enum class Expected { decodingError, invalidData, reads };

struct MalformedCase
{
    const char *name;
    // Edits the parsed sample in place before it is turned back into bytes, so each case differs
    // from a readable document in just the described way.
    std::function<void(Json &)> change;
    Expected expected;
};

class MalformedDocumentTest : public testing::TestWithParam<MalformedCase>
{
};

} // namespace

TEST_P(MalformedDocumentTest, FailsWithTheRightError)
{
    Json document = Json::parse(testData("native-minimal.vantrel"));
    GetParam().change(document);
    const QByteArray data = QByteArray::fromStdString(document.dump());
    switch (GetParam().expected) {
    case Expected::decodingError:
        EXPECT_THROW((void)CrosswordPuzzleDocument::fromVantrelJSONData(data), KTDecodingError);
        break;
    case Expected::invalidData:
        // Written out instead of EXPECT_THROW because the error's code matters as well as its
        // type. A read that succeeds reaches ADD_FAILURE, and an exception of another type escapes
        // and fails the test.
        try {
            (void)CrosswordPuzzleDocument::fromVantrelJSONData(data);
            ADD_FAILURE() << "read";
        } catch (const CrosswordPuzzleError &error) {
            EXPECT_EQ(error.code(), CrosswordPuzzleError::Code::invalidPuzzleDataError);
        }
        break;
    case Expected::reads:
        EXPECT_NO_THROW((void)CrosswordPuzzleDocument::fromVantrelJSONData(data));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, MalformedDocumentTest,
    testing::Values(MalformedCase {"NotAnObject", [](Json &d) { d = Json::array(); }, Expected::decodingError},
        MalformedCase {"NoWidth", [](Json &d) { d.erase("width"); }, Expected::decodingError},
        MalformedCase {"TitleNull", [](Json &d) { d["title"] = nullptr; }, Expected::decodingError},
        MalformedCase {"CluesNamedInFull",
            [](Json &d) {
                // The full words are not accepted as member names for the two lists, so they count
                // as missing.
                d["clues"] = {{"across", Json::array()}, {"down", Json::array()}};
            },
            Expected::decodingError},
        MalformedCase {"StatusOutOfByteRange", [](Json &d) { d["status"][0] = 256; }, Expected::decodingError},
        MalformedCase {"EntryNotText", [](Json &d) { d["entries"][0] = 1; }, Expected::decodingError},
        MalformedCase {"NoAnswerFormAtAll",
            [](Json &d) {
                // Either form of the answers would do on its own, so both have to go before the
                // document is refused for lacking them.
                d.erase("answerLists");
                d.erase("answers");
            },
            Expected::decodingError},
        MalformedCase {"StatusShort", [](Json &d) { d["status"] = {0}; }, Expected::invalidData},
        MalformedCase {"AnswersShort",
            [](Json &d) {
                // The lists are removed so that the reader turns to the plain answers, whose
                // single element is too few for the grid.
                d.erase("answerLists");
                d["answers"] = {""};
            },
            Expected::invalidData},
        MalformedCase {"NegativeWidth", [](Json &d) { d["width"] = -2; }, Expected::invalidData},
        MalformedCase {"HugeGrid",
            [](Json &d) {
                // The width is 2 to the power 62, so multiplied by 4 it is 2 to the power 64,
                // which wraps to 0 in 64 bits. A size check made on the wrapped product would see
                // an empty grid.
                d["width"] = 4611686018427387904LL;
                d["height"] = 4;
            },
            Expected::invalidData},
        // No squares, however many rows it claims: refused before anything walks them.
        MalformedCase {"ZeroWidthHugeHeight",
            [](Json &d) {
                d["width"] = 0;
                d["height"] = 4611686018427387904LL;
            },
            Expected::invalidData},
        MalformedCase {"ZeroHeight", [](Json &d) { d["height"] = 0; }, Expected::invalidData},
        MalformedCase {"StatusLonger",
            [](Json &d) {
                // Only a table that is too short is refused; the surplus third value is tolerated.
                d["status"] = {0, 0, 7};
            },
            Expected::reads},
        MalformedCase {"VersionTwo", [](Json &d) { d["v"] = "2"; }, Expected::reads},
        MalformedCase {"UnknownMembers",
            [](Json &d) {
                // Members the reader does not know are skipped, so a document with additions can
                // still be opened.
                d["future"] = {{"x", 1}};
            },
            Expected::reads},
        MalformedCase {"HistoryUnusable", [](Json &d) { d["solvingHistory"] = "no"; }, Expected::reads}),
    [](const testing::TestParamInfo<MalformedCase> &info) { return std::string(info.param.name); });

TEST_F(NativeDocumentTest, OptionalMembersOfTheWrongKindAreAbsent)
{
    Json document = Json::parse(testData("native-full.vantrel"));
    document["publicationDate"] = "2024-01-05";
    document["downloadDate"] = "yesterday";
    // A number, but not a whole one, so it cannot be a version.
    document["lastImportDataVersion"] = 1.5;
    // The member is a flat list of alternating type and URL. The first pair is usable, but the
    // unknown type in the second makes the whole member absent rather than dropping one pair.
    document["overlayImageURLs"] = {"onStart", "https://e.test/a.png", "onMiddle", "https://e.test/b.png"};
    document["overlayImageData"] = {"onStart", "not base64!"};
    document["notes"] = 3;
    document["originalUTI"] = nullptr;
    document["solvingHistory"] = {{"t", "x"}};
    // Counts only because the history above it is unusable; the reader then falls back to this
    // time.
    document["elapsedSolvingTime"] = 7.25;
    const auto puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(QByteArray::fromStdString(document.dump()));
    EXPECT_EQ(puzzle->publicationDate(), std::nullopt);
    EXPECT_EQ(puzzle->downloadDate(), std::nullopt);
    EXPECT_EQ(puzzle->lastImportDataVersion(), std::nullopt);
    EXPECT_EQ(puzzle->overlayImageURLStrings(), std::nullopt);
    EXPECT_EQ(puzzle->overlayImageData(), std::nullopt);
    // The notes have no absent state of their own here, so a wrong type reads as empty text.
    EXPECT_EQ(puzzle->puzzleNotes(), QString());
    EXPECT_EQ(puzzle->importedPuzzleUTI(), std::nullopt);
    EXPECT_EQ(puzzle->solvingHistory().elapsedSolvingTime(), 7.25);
    // Even the fallback history has one session, as with the older document.
    EXPECT_EQ(puzzle->solvingHistory().sessions().size(), 1);

    // Written back, absent values are nulls and empty notes are left out.
    const QByteArray written = CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
    const Json again = Json::parse(written.begin(), written.end());
    EXPECT_TRUE(again["publicationDate"].is_null());
    EXPECT_TRUE(again["overlayImageURLs"].is_null());
    EXPECT_FALSE(again.contains("notes"));
    // An absent identifier is left out altogether, unlike the date and overlays, which are written
    // as null. The imported data was not touched and still comes out as the Base64 form of abc.
    EXPECT_FALSE(again.contains("originalUTI"));
    EXPECT_EQ(again["originalData"], "YWJj");
}

TEST_F(NativeDocumentTest, ReadingPostsNothing)
{
    int posts = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(QString(), nullptr, [&](const platform::Notification &) { ++posts; });
    (void)CrosswordPuzzleDocument::fromVantrelJSONData(testData("native-full.vantrel"));
    // Reading has to fill in a whole puzzle, entries and marks included, without an observer
    // hearing of it, although the finished puzzle has notifications enabled.
    EXPECT_EQ(posts, 0);
}

TEST_F(NativeDocumentTest, CodingWithoutAContextFails)
{
    const auto puzzle = fullPuzzle();
    try {
        (void)CrosswordPuzzleDocument::encode(*puzzle, nullptr);
        ADD_FAILURE();
    } catch (const CrosswordPuzzleError &error) {
        EXPECT_EQ(error.code(), CrosswordPuzzleError::Code::missingCodingContextError);
    }
    // An empty grid is enough as a target, since decoding has to fail for want of a context.
    auto target = CrosswordPuzzle::make(GridSize {0, 0});
    EXPECT_THROW(CrosswordPuzzleDocument::decode(Json::parse(testData("native-minimal.vantrel")), *target, nullptr), CrosswordPuzzleError);
}

TEST_F(NativeDocumentTest, DataLooksLikeJSON)
{
    // The marker sits at offset 2, where Across Lite files carry it, behind an opening brace.
    // Judging by the first byte alone would call this JSON. The replacement is 11 characters for
    // 11, so the length stays at 70.
    QByteArray acrossLiteMagic(70, ' ');
    acrossLiteMagic[0] = '{';
    acrossLiteMagic.replace(2, 11, "ACROSS&DOWN");
    EXPECT_FALSE(CrosswordPuzzleDocument::dataLooksLikeJSON(acrossLiteMagic));
    EXPECT_TRUE(CrosswordPuzzleDocument::dataLooksLikeJSON("{}"));
    // The brace has to be the very first byte: a leading space or a byte order mark is enough for
    // a no, even though a JSON parser could accept what follows.
    EXPECT_FALSE(CrosswordPuzzleDocument::dataLooksLikeJSON(" {}"));
    EXPECT_FALSE(CrosswordPuzzleDocument::dataLooksLikeJSON("\xEF\xBB\xBF{}"));
    EXPECT_FALSE(CrosswordPuzzleDocument::dataLooksLikeJSON(QByteArray()));
    // Short bytes with the magic are no Across Lite file.
    EXPECT_TRUE(CrosswordPuzzleDocument::dataLooksLikeJSON("{ ACROSS&DOWN }"));
}

// Relies on the registration done in SetUp, because fromData is given only bytes and an identifier
// and has to find the reader by them.
TEST_F(NativeDocumentTest, ModelReadsNativeDocumentsThroughTheRegistry)
{
    const QByteArray golden = testData("native-minimal.vantrel");
    EXPECT_EQ(CrosswordPuzzle::fromData(golden, PuzzleReaderRegistry::nativeTypeIdentifier())->title(), u"Tiny"_s);
    // Saved under the Across Lite identifier, the bytes still say native document.
    EXPECT_EQ(CrosswordPuzzle::fromData(golden, PuzzleReaderRegistry::alternateAcrossLiteTypeIdentifier())->title(), u"Tiny"_s);
}

TEST_F(NativeDocumentTest, WriteBackReplacesTheFileAndAnnounces)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Daily.vantrel"_s);
    auto puzzle = fullPuzzle();
    std::vector<platform::Notification> posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        PuzzleNotification::puzzleFileDidChange(), nullptr, [&](const platform::Notification &notification) { posted.push_back(notification); });

    // Without a file: nothing written, nothing posted.
    EXPECT_EQ(CrosswordPuzzleDocument::writeBackToLocalFile(*puzzle), std::nullopt);
    // The return value carries an error, so nullopt means both that there was nothing to do and
    // that the write succeeded. The post is what tells the two apart.
    EXPECT_TRUE(posted.empty());

    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x')); // longer than the document: no tail may survive
    old.close();
    puzzle->setLocalPuzzleURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(CrosswordPuzzleDocument::writeBackToLocalFile(*puzzle), std::nullopt);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle));
    // Exactly one post for the successful write, and an ASSERT because the next lines index into
    // the vector.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].sender, puzzle.get());
    EXPECT_EQ(posted[0].userInfo.value(CrosswordPuzzleDocument::FileURLUserInfoKey).toUrl(), QUrl::fromLocalFile(path));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList {u"Daily.vantrel"_s}); // no temporary left

    // A folder that does not exist: the failure is reported and not announced.
    puzzle->setLocalPuzzleURL(QUrl::fromLocalFile(folder.filePath(u"missing/Daily.vantrel"_s)));
    EXPECT_NE(CrosswordPuzzleDocument::writeBackToLocalFile(*puzzle), std::nullopt);
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(NativeDocumentTest, LargePuzzleWithLongHistoryReadsBackEqual)
{
    auto puzzle = CrosswordPuzzle::make(GridSize {21, 21});
    puzzle->setNotificationsEnabled(false);
    CrosswordPuzzle::CellStatusMap marks;
    for (const GridPosition &position : puzzle->gridPositions()) {
        // 21 is a multiple of 7, so the row drops out and columns 3, 10 and 17 are black in each
        // row. Those squares get no answer, entry or mark.
        if ((position.row * 21 + position.column) % 7 == 3) {
            puzzle->setIsWhiteSquare(false, position);
            continue;
        }
        // The answer moves on with column and row but the entry with the column alone, so they
        // agree only in row 0. At {4, 1} the answer is F and the entry E.
        puzzle->setPuzzleSpecifiedAnswers({QString(QChar(char16_t(u'A' + (position.column + position.row) % 26)))}, position);
        puzzle->programmaticSetUserAnswer(QString(QChar(char16_t(u'A' + position.column % 26))), position);
        if (position.column % 5 == 0)
            marks.insert(position, PuzzleCellState::markedIncorrect);
    }
    // The whole table at once: every marked square must come back marked.
    puzzle->setCellStatus(marks);
    // Columns 0, 5, 15 and 20 are marked and column 10 is black, which makes 4 times 21, or 84
    // marks. The check keeps the loop at the end from passing on an almost empty table.
    ASSERT_GT(marks.size(), 50);
    CrosswordPuzzle::ClueList across;
    for (qint64 row = 0; row < 21; ++row)
        across.append(clue(u"Clue \u00E9 %1"_s.arg(row), std::nullopt, row, {0, row}, 3, PuzzleFocusDirection::across, row));
    puzzle->setAcrossClues(across);
    SolvingHistory history(600.5);
    TimedSolvingSession session(platform::Date::fromSecondsSinceReferenceDate(726000000.125), u"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"_s);
    QList<TimedSolvingStep> steps;
    // The steps run along the rows and start over after 441 squares: step 22 puts W into {1, 1},
    // and step 441 is back at {0, 0}. Quarter seconds are whole hundredths, so no time is rounded.
    for (int i = 0; i < 2000; ++i)
        steps.append(TimedSolvingStep {i * 0.25, // the history stores hundredths
            SolvingStep(SolvingStep::Action::change({i % 21, (i / 21) % 21}, QString(QChar(char16_t(u'A' + i % 26)))))});
    session.setTimedSolvingSteps(steps);
    history.setSessions({session});
    puzzle->setSolvingHistory(history);
    puzzle->setNotificationsEnabled(true);

    const auto read = CrosswordPuzzleDocument::fromVantrelJSONData(CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle));
    expectSamePuzzle(*puzzle, *read);
    // Compared with the original table, because expectSamePuzzle would also pass if setCellStatus
    // had lost the same marks before the document was written.
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        EXPECT_EQ(read->cellStatus(it.key()), PuzzleCellState::markedIncorrect);
    EXPECT_EQ(read->solvingHistory().sessions().first().timedSolvingSteps().size(), 2000);
}
