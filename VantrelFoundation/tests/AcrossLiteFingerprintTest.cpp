// Everything the Across Lite reader builds and the writer writes back, pinned file by file: reading or writing
// faster must not read, write or refuse differently. The digests were recorded from the reader and writer before
// their per-square work and their text conversions were sped up.

#include "PuzzleFingerprint.h"
#include "TestSupport.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Formats/NYTJSON/NYTJSONReader.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QLocale>

#include <filesystem>
#include <ostream>

namespace
{

// The origin picks where a file is looked up and what happens to it before the reader sees it. The
// first two hand over the file's bytes as they are; the third runs the NYT JSON conversion first,
// so a change in that conversion also shows up in the digests.
enum class Origin {
    /** A .puz file of the outside fixtures. */
    fixture,
    /** A small .puz file of this project's test data. */
    testData,
    /** An NYT JSON document of the outside fixtures, as the Across Lite file the program writes from it. */
    convertedNYTJSON,
};

// One row of the table at the end. The rows fill these members by position, so adding or moving a
// member in the middle means changing the rows too.
struct FingerprintCase
{
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique in the table
    // and made of ASCII letters, digits or underscores.
    const char *name;
    Origin origin;
    // A bare file name: the origin decides whether it is joined to the test data directory, or to
    // puz or nyt-json below the fixtures.
    const char *file;
    /** The SHA-256 of puzzleFingerprint() of the puzzle read, or "refused: " and the reason. */
    const char *puzzleDigest;
    /** The SHA-256 of the bytes written from the puzzle read (empty for a refused file). */
    const char *writtenDigest;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FingerprintCase. Without it a failing row would be shown as the raw bytes of the struct, which
// are mostly pointers and do not tell which file failed.
void PrintTo(const FingerprintCase &c, std::ostream *os)
{
    *os << c.name;
}

class AcrossLiteFingerprintTest : public testing::TestWithParam<FingerprintCase>
{
};

} // namespace

// Runs one row in three steps: get the bytes, read them, then write the puzzle again. A refusal
// ends the test after the second step; otherwise the puzzle read and the bytes written are
// compared separately.
TEST_P(AcrossLiteFingerprintTest, ReadsWritesAndRefusesExactlyAsBefore)
{
    const FingerprintCase &c = GetParam();
    QByteArray data;
    // There is no default branch, so a compiler that checks enum switches can point out an Origin
    // added without one; data would stay empty for it.
    switch (c.origin) {
    case Origin::testData:
        data = vantrel::test::readFileBytes(std::filesystem::path(VANTREL_TEST_DATA_DIR) / c.file);
        break;
    // The braces keep fixtures local to this branch. Without them the jump to the next case label
    // would pass over its initialisation, which C++ rejects.
    case Origin::fixture: {
        VANTREL_REQUIRE_FIXTURES(fixtures);
        data = vantrel::test::readFileBytes(fixtures / "puz" / c.file);
        break;
    }
    case Origin::convertedNYTJSON: {
        VANTREL_REQUIRE_FIXTURES(fixtures);
        // A title made from the print date has the day and month names of the system's language.
        const QLocale::Language language = QLocale::system().language();
        // C passes as well because its names are English too. On a German system a title could
        // hold Januar instead of January, which would change the puzzle, the bytes written from it
        // and so both digests. The skip leaves the test before anything is converted.
        if (language != QLocale::English && language != QLocale::C)
            GTEST_SKIP() << "the digests were recorded with English day and month names";
        const std::optional<QByteArray> converted = NYTJSONReader::acrossLiteDataFromNYTJSONData(vantrel::test::readFileBytes(fixtures / "nyt-json" / c.file));
        // Has to be an ASSERT, which ends the test, because the next line dereferences the result.
        ASSERT_TRUE(converted);
        data = *converted;
        break;
    }
    }

    QString reason;
    const std::optional<AcrossLiteDecoder> decoder = AcrossLiteDecoder::make(data, &reason);
    // The refusal text shares a field with the digest, so both kinds of change fail: a file once
    // read and now refused compares its reason with a digest, and a file once refused and now read
    // compares a digest with "refused: ...". The reason is compared word for word, so rewording a
    // message means updating the rows that quote it.
    if (!decoder) {
        EXPECT_EQ("refused: " + reason.toStdString(), c.puzzleDigest);
        return;
    }
    const auto puzzle = decoder->puzzle();
    // Written from the puzzle, not copied from data, so the result need not equal the input. The
    // rows PreAndPost and Crossword show why both digests are kept: their written digests are the
    // same while their puzzle digests differ, so the written bytes alone would miss a difference
    // in what was read.
    const QByteArray written = AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
    // toHex() gives lower-case digits, and the comparison is by text, so recorded digests must be
    // lower case. Both checks are EXPECT, so one run reports a change in writing and in reading
    // together.
    EXPECT_EQ(QCryptographicHash::hash(written, QCryptographicHash::Sha256).toHex().toStdString(), c.writtenDigest);
    EXPECT_EQ(puzzleFingerprintDigest(*puzzle).toStdString(), c.puzzleDigest);
}

// Each row gives name, origin, file, puzzle digest and written digest. Refused files leave the
// last one empty, as the test returns before using it. The function at the end names each test
// after its row; without it GoogleTest would number them, and inserting a row would shift the
// numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Files, AcrossLiteFingerprintTest,
    testing::Values(FingerprintCase {"Mar2920", Origin::fixture, "crossyourheart__Mar2920.puz",
                        "9538b72f0c06a80d244cffc1ce69bbe68e9f50fba2090966cef082e357b7565c", "72e84c9fb6891ea75c603d4e53e34f76a534a3f63157b8a0052e6ab93b0f9b5f"},
        FingerprintCase {"Themeless19", Origin::fixture, "crossyourheart__THemeless_19.puz", "b208f12514d7c1a006c394d8cd5673c925bab57e303174ecc9d19f4fc8e51099",
            "f53b52d0c67a4af2ec50a1a4b8a540fe60470c9d18f3bf5b1b1b57a0e31db672"},
        FingerprintCase {"Wp210620", Origin::fixture, "crossyourheart__wp210620.puz", "ffc66e57f5f8f53df72e3d87e9d2ee43e2fcad326611cf2a6ba2870500512735",
            "0a6487da5b0f8a1ccefbe1f2e40a871285006cfbab5c494bfdc3f48599ae6691"},
        FingerprintCase {"ForkyzRebus", Origin::fixture, "forkyz__test_rebus.puz", "c3212b90b1a886639bf0a55e6a6480030a63f126e7e73c4a59ae816c80318da1",
            "606add00cc2d9f39921ce590e1199166021461df852e09bdfd5004dcc19a2a6b"},
        FingerprintCase {"Diagramless", Origin::fixture, "kotwords__test-diagramless.puz", "2506f46351f2b4515832e4766bef808bf7580d1adf78b52e719a965ae8f32efb",
            "433ea424fb23d1bd979a1e867b22ad980486ad22b944a3994cc24d116bd07366"},
        FingerprintCase {"Iso88591", Origin::fixture, "kotwords__test-iso-8859-1.puz", "b1d2cf2ddcd7ef9f752f998afba7711efc6c63d99d476744c4d34c3b07bec97a",
            "8f1f7930d7289429e7eb6bfb4f96efc9fbaace31b5ea4dbab6e1a1da5e615631"},
        FingerprintCase {"NoSolution", Origin::fixture, "kotwords__test-no-solution.puz", "3c578a871cb735956889d66eb5beedc1d5dab79e9154ae5f057df88faf6ce8fd",
            "8dec781939fac087b77178ff005a8f55c2768a979457a2e75545bbab7959abfe"},
        FingerprintCase {"Solved", Origin::fixture, "kotwords__test-solved.puz", "3489e49c9db2000e54349ce592a2a6d66745f31ee697a162f0404fc5dfd02cef",
            "05a69a24b4afea166193168115bade758c5762ecb85280ebeae03214e921e754"},
        FingerprintCase {"KotwordsTest", Origin::fixture, "kotwords__test.puz", "f453c2800fad0fdc659e7e4ac8222c7cf65c915b4e3b0c456ff2673fec55a93b",
            "9f759f633799b6d1664d706f5264199b0ec37bc0162a42a9d92acd9b1173dfe3"},
        FingerprintCase {"AllSectionsUnsorted", Origin::fixture, "puzparser-go__All-Sections-Unsorted.puz",
            "173ab71c200c40c05c45f22c3d8495dc98fcd0bb68922efebb15f2e8720b8aed", "67d903cac278ba8b6125e767a1eb8f817a903853b5df7a65ca9f798e6df81ab6"},
        FingerprintCase {"PreAndPost", Origin::fixture, "puzparser-go__Crossword-PreAndPost.puz",
            "b1bae9d5791cc9e827583e5b1171d8959d7abab5e2cd7e36d21801f648aad603", "83223860c714dde96fb1b2b43a09cb834ba6e78992304261c4ace4bfc5026ea9"},
        FingerprintCase {"Scrambled", Origin::fixture, "puzparser-go__Crossword-Scrambled.puz",
            "6278ffd2e21c7bbd3a5292f1bb56c93b4a986f9f2156ea6fc200f33bd265d192", "2497524c52a5713a18aec14fa3c3bda9c3d014c594251c7092534badf47e4f59"},
        FingerprintCase {"Crossword", Origin::fixture, "puzparser-go__Crossword.puz", "90b2b26636ff79ebf6f324a61a5e38fad056df25aff43a0b0ef85404430796dd",
            "83223860c714dde96fb1b2b43a09cb834ba6e78992304261c4ace4bfc5026ea9"},
        FingerprintCase {"UnfinishedSection", Origin::fixture, "puzzled-rs__unfinished-section.puz",
            "581772fa379226b8fcefa8b6bf82e35715d52e6b4328a4a9a88b96ced520e4f9", "a1248aef0d29a798e2c9e87773b2abf81c03e6830df99c2a1d1dee275f4da454"},
        FingerprintCase {"WrongFileMagic", Origin::fixture, "puzzled-rs__wrong-file-magic.puz", "refused: not an Across Lite file", ""},
        FingerprintCase {"LosAngelesTimes", Origin::fixture, "shortyz__2010-7-4-LosAngelesTimes.puz",
            "0d44c446b24cd40c1b615bb05c5f13b7851f39f617880616311040615b67258d", "4a6144a76691d83d3dbb552f614d7a9cd1b4afa07b98dbc39b844be26255984b"},
        FingerprintCase {"AlphaBits", Origin::fixture, "xdtools__alpha-bits.puz", "c22e8aa75152685245dac22338312b3a462a5f3f14a39aa9e06bfc38da8cd97c",
            "9ae3cac3513b533853b1ee5693a91b9053324fe2cb24ae5434de5166b12d59e7"},
        FingerprintCase {"WrongRebus", Origin::fixture, "xpuz__NYT_Jan0710-partially-filled-wrong-rebus.puz",
            "c4221e685b81ad122414f58e72159dee501da75e1d4761a6a61f51e26b3dbb35", "7717d75fcb915157f4153eaf81308637122d569b99ef8a2d61021729ce7dc6c7"},
        FingerprintCase {
            "FuzzerCrash", Origin::fixture, "xwordparser-ts__crash-a61ad9709823ac3a69ecde8e0f35dd7404376f1d", "refused: the grid is 0 squares wide", ""},
        FingerprintCase {"BlankSquares", Origin::testData, "blank-squares.puz", "acab88fb19bc004f7727a0852ed21ccbe03dfba5f21593682cb362a1027b169b",
            "9c9a359db65eb69018be8283219fd5d1a470ac908611befcd47be97b92d725fb"},
        FingerprintCase {"DiagramlessPeriods", Origin::testData, "diagramless-periods.puz", "fdb6c799b8ee3f90c0a5cf5562c862bfca8897f81a577283587e9e5df9b1d39a",
            "f5a119354d27c5f9317cb955e1728908bc6ab05921e55f60e98f811ce930841b"},
        FingerprintCase {"DiagramlessScrambledColons", Origin::testData, "diagramless-scrambled-colons.puz",
            "8e5323e99fe00314b2bc0ab1eb00af8af1fca7a9b1f4447656c72bd3797bd2f0", "b4c5529a9c19afb0030903c3d1ee19077210b7c434c2beafe745064d9930dcb2"},
        FingerprintCase {"NoSolutionStoppedTimer", Origin::testData, "no-solution-stopped-timer.puz",
            "f6d0abb55529c80d8d12467601f95245db9dc164ef36b649ae133e4877de9b58", "60e7c03cbe9f2bb0367d28bff3499a9fcb00b24e5a275a7846a69d39bff6e624"},
        FingerprintCase {"RebusGridLetter", Origin::testData, "rebus-grid-letter.puz", "aeeb3764468bec6723821a2ed5e0dbd311cba988d050109d0b0ebf7ad39803cc",
            "66368d588e89499f8206390b8a51fca71b7da9f5ae8302551792f78db87fc141"},
        FingerprintCase {"ScrambledRebus", Origin::testData, "scrambled-rebus.puz", "7f8ece3c2b1e593ceb195ddc2e0fc1238bc69417c7a2a8a7b503b2dd697f9c10",
            "2826d5bef986aa88a2d032a921fa7eeb1fe65116a3d8fc7a2a8b9fc750ec9863"},
        FingerprintCase {"TruncatedGrids", Origin::testData, "truncated-grids.puz", "refused: the file is truncated", ""},
        FingerprintCase {"TruncatedHeader", Origin::testData, "truncated-header.puz", "refused: the file is truncated", ""},
        FingerprintCase {"UserRebusKeyTable", Origin::testData, "user-rebus-key-table.puz", "ae5439c554eddbb8a81598dd67efc2cad3feda56fda979f2e6aa61b32f0acd2a",
            "e9537c9cf14ad7039b9008ac1ea6cd1d28e284258ffe6dc92879c611cc1a6c5b"},
        FingerprintCase {"SundayRebusFromNYTJSON", Origin::convertedNYTJSON, "lin313__crosswords_2023_02_12.json",
            "6a62c124a85242517c687deb3ad27bf2c1cee83bf737eb5215f967528a49b0ba", "e94887ecc602fb2a89623ba7abbc3a0744df6c0b620066e7f52ef64cabe15d30"},
        FingerprintCase {"ThursdayRebusFromNYTJSON", Origin::convertedNYTJSON, "lin313__crosswords_2023_01_05.json",
            "2b4bc3125e5ee9db57795cf90d4751c088ce264a1ce39c341d6e0f753ecc827e", "2647858edc8e8452dc5fbe19cf2cd923b35f7559db89044df245560afc9dbb85"}),
    [](const testing::TestParamInfo<FingerprintCase> &info) { return std::string(info.param.name); });
