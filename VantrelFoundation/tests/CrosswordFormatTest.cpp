/*
 * Checks how a puzzle's format is found from a type identifier, a file extension, a content type
 * or a URL, and that the tables describing the formats agree with each other. CrosswordFormat maps
 * these inputs to one case, with unknown as the answer for whatever it does not recognize.
 * PuzzleContentType supplies the identifiers, MIME types and extensions, which are compared with
 * the kit's own table. The last test moves on to PuzzleReaderRegistry, whose entries are shared
 * state: it removes one and has to register it again.
 */
#include <VantrelFoundation/Formats/PuzzleFormatReaders.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormatUtilities.h>
#include <VantrelFoundation/Formats/Registry/PuzzleContentType.h>
#include <VantrelFoundation/Model/PuzzleReaderRegistry.h>

#include <KTFoundation/Types/KTFileType.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

// One identifier and the format it must give; inputs that match no format expect unknown.
struct UTICase
{
    // Used as the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    QString uti;
    CrosswordFormat::Case expected;
};

class CrosswordFormatUTITest : public testing::TestWithParam<UTICase>
{
};

TEST_P(CrosswordFormatUTITest, MatchesIdentifiersExactly)
{
    EXPECT_EQ(CrosswordFormat::fromUTI(GetParam().uti), GetParam().expected);
}

// Two different identifiers lead to acrossLite, so going from identifier to format and back need
// not return the same identifier. "OtherCase" differs from "Native" in one capital letter and is
// unknown: identifiers are case-sensitive, unlike extensions.
INSTANTIATE_TEST_SUITE_P(Identifiers, CrosswordFormatUTITest,
    testing::Values(UTICase {"Native", u"com.fenwary.vantrel.puzzle"_s, CrosswordFormat::vantrel},
        UTICase {"OwnAcrossLite", u"com.fenwary.vantrel.acrosslite"_s, CrosswordFormat::acrossLite},
        UTICase {"PublisherAcrossLite", CrosswordFormat::defaultUTI(), CrosswordFormat::acrossLite},
        UTICase {"NYTJSON", u"com.fenwary.vantrel.nytjson"_s, CrosswordFormat::nytJSON},
        UTICase {"Uclick", u"com.fenwary.vantrel.uclickxml"_s, CrosswordFormat::uclickXML}, UTICase {"GenericData", u"public.data"_s, CrosswordFormat::unknown},
        UTICase {"OtherCase", u"com.fenwary.vantrel.Puzzle"_s, CrosswordFormat::unknown}),
    [](const testing::TestParamInfo<UTICase> &info) { return std::string(info.param.name); });

// The extension of the NYT format is "nytjson". Plain "json" stays unknown, so an ordinary JSON
// file is not taken for a puzzle by its name.
TEST(CrosswordFormatTest, ExtensionsAreMatchedLowerCased)
{
    EXPECT_EQ(CrosswordFormat::fromPathExtension(u"PUZ"_s), CrosswordFormat::acrossLite);
    EXPECT_EQ(CrosswordFormat::fromPathExtension(u"vantrel"_s), CrosswordFormat::vantrel);
    EXPECT_EQ(CrosswordFormat::fromPathExtension(QString()), CrosswordFormat::unknown);
    EXPECT_EQ(CrosswordFormat::fromPathExtension(u"json"_s), CrosswordFormat::unknown);
}

// The extension counts when the identifier is absent or unknown. With the native identifier and
// "puz" the result is vantrel, because the identifier is recognized; with "org.example.other" and
// "uclickxml" it is uclickXML.
TEST(CrosswordFormatTest, AKnownIdentifierWinsButAnUnknownOneNeverHidesTheExtension)
{
    EXPECT_EQ(CrosswordFormat::fromUTI(std::nullopt, u"nytjson"_s), CrosswordFormat::nytJSON);
    EXPECT_EQ(CrosswordFormat::fromUTI(u"com.fenwary.vantrel.puzzle"_s, u"puz"_s), CrosswordFormat::vantrel);
    EXPECT_EQ(CrosswordFormat::fromUTI(u"org.example.other"_s, u"uclickxml"_s), CrosswordFormat::uclickXML);
}

TEST(CrosswordFormatTest, ContentTypesAreComparedForEquality)
{
    // Both Across Lite content types are distinct values but lead to the same case.
    EXPECT_EQ(CrosswordFormat::fromContentType(PuzzleContentType::acrossLitePuzzle()), CrosswordFormat::acrossLite);
    EXPECT_EQ(CrosswordFormat::fromContentType(PuzzleContentType::fenwarysAcrossLite()), CrosswordFormat::acrossLite);
    EXPECT_EQ(CrosswordFormat::fromContentType(PuzzleContentType::uclickXML()), CrosswordFormat::uclickXML);
    EXPECT_EQ(CrosswordFormat::fromContentType(PuzzleContentType::data()), CrosswordFormat::unknown);
}

// The file's text is no puzzle, yet its name decides the format, and in upper case too.
TEST(CrosswordFormatTest, URLsFallBackToTheirExtension)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Sunday.PUZ"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really a puzzle");
    file.close();
    EXPECT_EQ(CrosswordFormat::fromURL(QUrl::fromLocalFile(path)), CrosswordFormat::acrossLite);
    // This file is not created: a URL whose file does not exist still gets its format from the
    // extension.
    EXPECT_EQ(CrosswordFormat::fromURL(QUrl::fromLocalFile(dir.filePath(u"missing.uclickxml"_s))), CrosswordFormat::uclickXML);
    EXPECT_EQ(CrosswordFormat::fromURL(QUrl::fromLocalFile(dir.filePath(u"notes.txt"_s))), CrosswordFormat::unknown);
}

TEST(CrosswordFormatTest, PropertiesOfEachCase)
{
    // The enumerator converts to a CrosswordFormat object, which the member functions below need.
    const CrosswordFormat unknown = CrosswordFormat::unknown;
    EXPECT_EQ(unknown.uti(), u"public.data"_s);
    EXPECT_TRUE(unknown.fileExtensions().isEmpty());
    EXPECT_EQ(unknown.utType(), PuzzleContentType::data());
    EXPECT_FALSE(unknown.isReadable());

    const CrosswordFormat acrossLite = CrosswordFormat::acrossLite;
    // The format's content type and its list of identifiers are not in step: utType() is
    // fenwarysAcrossLite, while utis() begins with the identifier of acrossLitePuzzle. Code that
    // needs one of them must not derive it from the other.
    EXPECT_EQ(acrossLite.utType(), PuzzleContentType::fenwarysAcrossLite());
    EXPECT_NE(acrossLite.utType(), PuzzleContentType::acrossLitePuzzle());
    EXPECT_EQ(acrossLite.uti(), CrosswordFormat::defaultUTI());
    EXPECT_EQ(acrossLite.utis(), (QStringList {PuzzleContentType::acrossLitePuzzle().identifier(), u"com.fenwary.vantrel.acrosslite"_s}));
    EXPECT_TRUE(acrossLite.isWritable());
    // Being readable does not imply being writable: nytJSON has a registered reader but cannot be
    // written.
    EXPECT_FALSE(CrosswordFormat(CrosswordFormat::nytJSON).isWritable());
    EXPECT_TRUE(CrosswordFormat(CrosswordFormat::uclickXML).isReadable());

    EXPECT_TRUE(CrosswordFormat::isAcrossLiteUTI(u"com.fenwary.vantrel.acrosslite"_s));
    EXPECT_TRUE(CrosswordFormat::isAcrossLiteUTI(CrosswordFormat::defaultUTI()));
    EXPECT_FALSE(CrosswordFormat::isNYTJSONUTI(u"com.fenwary.vantrel.uclickxml"_s));
    EXPECT_TRUE(CrosswordFormat::isUclickUTI(u"com.fenwary.vantrel.uclickxml"_s));
    EXPECT_TRUE(CrosswordFormat::isVantrelUTI(u"com.fenwary.vantrel.puzzle"_s));
}

// The comparison covers order as well as content, so a new readable format must be added here at
// its exact place. The generic data type stays out, since it stands for unknown.
TEST(CrosswordFormatTest, ReadableTypesStartWithTheNativeTypeAndHoldEachTypeOnce)
{
    const QList<PuzzleContentType> types = CrosswordFormat::readableUTTypes();
    EXPECT_EQ(types,
        (QList<PuzzleContentType> {PuzzleContentType::vantrelPuzzle(), PuzzleContentType::acrossLitePuzzle(), PuzzleContentType::fenwarysAcrossLite(),
            PuzzleContentType::nytJSON(), PuzzleContentType::uclickXML()}));
    EXPECT_FALSE(types.contains(PuzzleContentType::data()));
    EXPECT_EQ(CrosswordFormatUtilities::readableUTTypes(), types);
}

// Each declared type must be found again by its own identifier, which fails if two types share
// one.
TEST(PuzzleContentTypeTest, EveryPuzzleTypeHasAMimeType)
{
    for (const PuzzleContentType &type : PuzzleContentType::declaredTypes()) {
        EXPECT_TRUE(type.mimeType().startsWith(u"application/"_s)) << type.identifier().toStdString();
        EXPECT_FALSE(type.fileExtensions().isEmpty());
        EXPECT_EQ(PuzzleContentType::fromIdentifier(type.identifier()), type);
    }
    EXPECT_EQ(PuzzleContentType::fromMimeType(u"application/x-vantrel-nytjson"_s), PuzzleContentType::nytJSON());
    // The generic JSON MIME type gives no type at all, in line with the extension "json".
    EXPECT_FALSE(PuzzleContentType::fromMimeType(u"application/json"_s));
}

// The kit's file-type table (behind the MIME types the application installs for the desktop) and the
// format registry must name each of our own types with the same MIME type and extension.
TEST(PuzzleContentTypeTest, AgreesWithTheKitsFileTypeTable)
{
    for (const PuzzleContentType &type : PuzzleContentType::declaredTypes()) {
        // Types with other identifiers are skipped, as the agreement is required for our own.
        if (!type.identifier().startsWith(u"com.fenwary."_s))
            continue;
        const auto fileType = KTFileType::typeWithIdentifier(type.identifier());
        // Ends the test at once, because the lines below dereference the optional.
        ASSERT_TRUE(fileType.has_value()) << type.identifier().toStdString();
        EXPECT_EQ(fileType->preferredMIMEType(), type.mimeType()) << type.identifier().toStdString();
        // value(0) gives an empty string for an empty list, where at(0) would be out of range; a
        // missing extension then shows up as a failed comparison.
        EXPECT_EQ(fileType->preferredFilenameExtension(), type.fileExtensions().value(0)) << type.identifier().toStdString();
    }
}

TEST(PuzzleFormatReadersTest, TheModelFindsEveryForeignReader)
{
    using Format = PuzzleReaderRegistry::Format;
    EXPECT_EQ(PuzzleReaderRegistry::formatForPathExtension(u"PUZ"_s), Format::acrossLite);
    EXPECT_EQ(PuzzleReaderRegistry::preferredTypeIdentifier(Format::acrossLite), CrosswordFormat::defaultUTI());
    EXPECT_EQ(PuzzleReaderRegistry::formatForTypeIdentifier(u"com.fenwary.vantrel.acrosslite"_s), Format::acrossLite);
    EXPECT_EQ(PuzzleReaderRegistry::formatForTypeIdentifier(u"com.fenwary.vantrel.nytjson"_s), Format::nytJSON);
    EXPECT_EQ(PuzzleReaderRegistry::formatForPathExtension(u"uclickxml"_s), Format::uclickXML);

    // A test double replaced the entry: registering again restores the real reader.
    PuzzleReaderRegistry::unregisterFormat(Format::nytJSON);
    // Confirms that the entry is really gone; otherwise the checks after registerAll() would pass
    // without it doing anything.
    EXPECT_FALSE(PuzzleReaderRegistry::entry(Format::nytJSON));
    PuzzleFormatReaders::registerAll();
    ASSERT_TRUE(PuzzleReaderRegistry::entry(Format::nytJSON));
    // An entry alone is not enough: its makePuzzle must be set as well, or nothing could be read
    // through it.
    EXPECT_TRUE(PuzzleReaderRegistry::entry(Format::nytJSON)->makePuzzle);
}
