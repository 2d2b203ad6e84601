/*
 * Checks how extensions, MIME types and type identifiers map to one another, and how files on disk
 * are typed and compared. A parameterised table covers lookups by extension, including the generic
 * fallback and types known only to the system's MIME database. Further tests cover MIME
 * predicates, type conformance and file identity through links. The last one reads the installed
 * MIME description and compares its patterns with the built-in table, so the two have to be
 * changed together.
 */
#include <KTFoundation/Types/KTFileType.h>
#include <KTFoundation/Types/KTFileTypeUtilities.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// One table row with both expected results for an extension. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct ExtensionCase
{
    const char *name;
    QString extension;
    QString mimeType;
    QString identifier;
};

} // namespace

class KTFileTypeExtensionTest : public testing::TestWithParam<ExtensionCase>
{
};

TEST_P(KTFileTypeExtensionTest, MapsExtensionsToMimeTypesAndIdentifiers)
{
    const ExtensionCase &c = GetParam();
    EXPECT_EQ(ktMimeTypeForFileExtension(c.extension), c.mimeType);
    EXPECT_EQ(ktUTITypeForFileExtension(c.extension), c.identifier);
}

// Extensions are matched without regard to case. Empty and unknown ones share the generic pair of
// application/octet-stream and public.item, and so does "app", which gets its bundle type only
// when a real folder is examined. For a type that only the MIME database knows, the identifier is
// "org.freedesktop.mime." followed by the MIME type, so that row depends on the system database
// containing odt.
INSTANTIATE_TEST_SUITE_P(Table, KTFileTypeExtensionTest,
    testing::Values(ExtensionCase {"Png", u"png"_s, u"image/png"_s, u"public.png"_s},
        ExtensionCase {"UpperCaseJpeg", u"JPG"_s, u"image/jpeg"_s, u"public.jpeg"_s},
        ExtensionCase {"NativePuzzle", u"vantrel"_s, u"application/x-vantrel-puzzle"_s, u"com.fenwary.vantrel.puzzle"_s},
        ExtensionCase {"AcrossLite", u"puz"_s, u"application/x-across-lite-puzzle"_s, u"com.fenwary.vantrel.acrosslite"_s},
        ExtensionCase {"Empty", u""_s, u"application/octet-stream"_s, u"public.item"_s},
        ExtensionCase {"Unknown", u"qqqzz"_s, u"application/octet-stream"_s, u"public.item"_s},
        ExtensionCase {"PackageIsNoData", u"app"_s, u"application/octet-stream"_s, u"public.item"_s},
        // Known to the system's MIME database only.
        ExtensionCase {
            "FromMimeDatabase", u"odt"_s, u"application/vnd.oasis.opendocument.text"_s, u"org.freedesktop.mime.application/vnd.oasis.opendocument.text"_s}),
    [](const testing::TestParamInfo<ExtensionCase> &info) { return std::string(info.param.name); });

TEST(KTFileTypeTest, MimeTypeTests)
{
    // Only the file name's own extension counts: the dot in the folder "b.c" is ignored, and "PNG"
    // is matched despite its case.
    EXPECT_EQ(ktMimeTypeForFilename(u"/a/b.c/Puzzle.PNG"_s), u"image/png"_s);
    EXPECT_EQ(ktMimeTypeForFilename(u"README"_s), u"application/octet-stream"_s);
    // Several extensions can share a MIME type, but the reverse lookup gives just one: "jpeg"
    // here, although "JPG" maps to the same type.
    EXPECT_EQ(ktFileExtensionForMimeType(u"image/jpeg"_s), u"jpeg"_s);
    EXPECT_EQ(ktFileExtensionForMimeType(u"application/x-unknown-thing"_s), QString());
    EXPECT_TRUE(ktIsImageMimeType(u"image/tiff"_s));
    // MIME types are compared case-sensitively, unlike extensions, so callers have to pass them in
    // lower case.
    EXPECT_FALSE(ktIsImageMimeType(u"IMAGE/PNG"_s));
    EXPECT_FALSE(ktIsWebFriendlyImageMimeType(u"image/tiff"_s));
    EXPECT_FALSE(ktIsWebFriendlyImageMimeType(u"IMAGE/PNG"_s));
    // Only the registered spelling image/jpeg is meant to match; the common variant "image/jpg" is
    // not treated as an alias.
    EXPECT_FALSE(ktIsWebFriendlyImageMimeType(u"image/jpg"_s));
    EXPECT_TRUE(ktIsWebFriendlyImageMimeType(u"image/svg+xml"_s));
    EXPECT_TRUE(ktIsWildcardMimeType(u"*/*"_s));
    EXPECT_TRUE(KTFileType::conforms(u"com.fenwary.vantrel.nytjson"_s, u"public.data"_s));
    EXPECT_TRUE(KTFileType::conforms(u"com.apple.application-bundle"_s, u"com.apple.package"_s));
    // Folders and data are separate branches of the type tree, so a folder is not data.
    EXPECT_FALSE(KTFileType::conforms(u"public.folder"_s, u"public.data"_s));
}

TEST(KTFileTypeTest, IdentifiersAndIdentitiesOfFiles)
{
    QTemporaryDir dir;
    const QString a = dir.path() + u"/a.puz"_s;
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QDir().mkpath(dir.path() + u"/Tool.app"_s);
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(dir.path() + u"/hard.puz"_s).constData()), 0);
    ASSERT_TRUE(QFile::link(a, dir.path() + u"/soft"_s));

    const QUrl url = QUrl::fromLocalFile(a);
    EXPECT_EQ(typeIdentifier(url), u"com.fenwary.vantrel.acrosslite"_s);
    EXPECT_EQ(typeIdentifier(QUrl::fromLocalFile(dir.path())), u"public.folder"_s);
    EXPECT_EQ(typeIdentifier(QUrl::fromLocalFile(dir.path() + u"/Tool.app"_s)), u"com.apple.application-bundle"_s);
    const QUrl missing = QUrl::fromLocalFile(dir.path() + u"/missing1"_s);
    const QUrl missing2 = QUrl::fromLocalFile(dir.path() + u"/missing2"_s);
    // Neither file exists, so neither has a type identifier, and two absent identifiers count as a
    // match. File identity below follows the opposite rule: two missing files are not the same
    // file.
    EXPECT_TRUE(hasMatchingTypeIdentifier(missing, missing2));
    EXPECT_FALSE(hasMatchingTypeIdentifier(url, missing));

    // A hard link shares the inode and a symbolic link is followed to its target, so both count as
    // the same file although the paths differ.
    EXPECT_TRUE(hasMatchingFileResourceIdentifier(url, QUrl::fromLocalFile(dir.path() + u"/hard.puz"_s)));
    EXPECT_TRUE(hasMatchingFileResourceIdentifier(url, QUrl::fromLocalFile(dir.path() + u"/soft"_s)));
    EXPECT_FALSE(hasMatchingFileResourceIdentifier(url, QUrl::fromLocalFile(dir.path() + u"/Tool.app"_s)));
    EXPECT_FALSE(hasMatchingFileResourceIdentifier(missing, missing2));
}

// The MIME description the application installs must say what the kit's table says.
TEST(KTFileTypeTest, SharedMimeInfoFileMatchesTheTable)
{
    QFile xml(QDir::cleanPath(QStringLiteral(VANTREL_TEST_DATA_DIR "/../../Types/Resources/vantrel-puzzle-types.xml")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    QString current;
    int globs = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        // Glob elements are nested inside their mime-type element, so current always holds the
        // type that the next pattern belongs to.
        if (reader.name() == u"mime-type"_s)
            current = reader.attributes().value(u"type"_s).toString();
        if (reader.name() == u"glob"_s) {
            const QString pattern = reader.attributes().value(u"pattern"_s).toString();
            ASSERT_TRUE(pattern.startsWith(u"*."_s));
            // mid(2) drops the leading "*.", so a pattern such as "*.puz" is looked up as "puz".
            EXPECT_EQ(ktMimeTypeForFileExtension(pattern.mid(2)), current);
            ++globs;
        }
    }
    // The reader also reports its end after a parse error, so without this check a damaged file
    // could look like a short one.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // The exact count keeps the test from passing when no patterns were read. It has to be updated
    // whenever a pattern is added or removed.
    EXPECT_EQ(globs, 4);
}
