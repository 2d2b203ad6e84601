// SVG in the image class: sniffing, drawing through fromData(), and the dark line-art test with its thresholds,
// CSS forms, embedded content and hostile documents.

#include <KTUIKit/Images/KTImage.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace
{

// One text and whether it must be taken for SVG; the name becomes the test's name.
struct SniffCase
{
    const char *name;
    QByteArray data;
    bool isSVG;
};

class SVGSniffing : public ::testing::TestWithParam<SniffCase>
{
};

TEST_P(SVGSniffing, LooksAtTheStartOfTheText)
{
    EXPECT_EQ(KTImage::dataIsSVG(GetParam().data), GetParam().isSVG);
}

// The four bytes of the tag and 1019 spaces make 1023, so a window of 1024 bytes ends after the
// first half of the character. The window is then not valid UTF-8, and the answer is no in spite
// of the opening tag.
QByteArray cutInsideACharacter()
{
    // 1023 ASCII bytes and then a two-byte character whose second byte lies past the window.
    QByteArray data = "<svg" + QByteArray(1019, ' ');
    data += "\xc3\xa9 more text";
    return data;
}

// Leading spaces and letter case don't matter, and four bytes are the least that can match. An XML
// declaration alone isn't enough: an svg element must follow it, and one nested inside HTML
// doesn't count.
INSTANTIATE_TEST_SUITE_P(Texts, SVGSniffing,
    ::testing::Values(SniffCase {"UpperCaseAfterSpaces", "  \n <SVG width='1'/>", true},
        SniffCase {"XMLDeclarationThenSVG", "<?xml version='1.0'?>\n<!-- c -->\n<svg/>", true},
        SniffCase {"XMLDeclarationThenHTML", "<?xml version='1.0'?><html/>", false}, SniffCase {"ThreeBytes", "<sv", false},
        SniffCase {"FourBytes", "<svg", true}, SniffCase {"CharacterCutAtTheWindow", cutInsideACharacter(), false},
        SniffCase {"InvalidUTF8", "<svg \xff\xfe>", false}, SniffCase {"HTML", "<html><svg/></html>", false},
        SniffCase {"PNG", QByteArray("\x89PNG\r\n\x1a\n", 8), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SVGImage, FromDataDrawsSVGAtItsOwnOrAGivenSize)
{
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='8'><rect width='12' height='8' fill='#f00'/></svg>";
    const auto image = KTImage::fromData(svg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSizeF(12, 8));
    // The rectangle fills the drawing, so the middle pixel shows whether anything was painted at
    // all.
    EXPECT_EQ(image->firstCGImage().pixelColor(6, 4).red(), 255);
    const auto sized = KTImage::imageFromSVGData(svg, QSizeF(24, 16));
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->size(), QSizeF(24, 16));
    // A size of zero counts as no size given, and the drawing falls back to its own 12 by 8.
    EXPECT_EQ(KTImage::imageFromSVGData(svg, QSizeF(0, 0))->size(), QSizeF(12, 8));
}

// At four bytes a pixel the first drawing would need 40 GB. The second document is tiny and
// becomes too large, 1.6 GB, through the size asked for, so the document's own size and the
// requested one are both covered.
TEST(SVGImage, ADrawingTooLargeToAllocateGivesNoImage)
{
    EXPECT_FALSE(KTImage::fromData("<svg xmlns='http://www.w3.org/2000/svg' width='100000' height='100000'/>"));
    EXPECT_FALSE(KTImage::imageFromSVGData("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", QSizeF(20000, 20000)));
}

struct LineArtCase
{
    const char *name;
    QByteArray svg;
    // True where nothing visible in the document is light or coloured.
    bool dark;
};

class DarkLineArt : public ::testing::TestWithParam<LineArtCase>
{
};

// One unsuitable paint is enough to make the whole answer false. Paints that can't be understood,
// embedded content and documents that don't parse also answer false, while paints that show
// nothing are passed over.
TEST_P(DarkLineArt, JudgesEveryPaint)
{
    EXPECT_EQ(KTImage::svgDataIsDarkLineArt(GetParam().svg), GetParam().dark);
}

// Supplies the namespace and the root element, so a case spells out just the part it is about.
QByteArray svgWith(const QByteArray &inside, const QByteArray &rootAttributes = {})
{
    return "<svg xmlns='http://www.w3.org/2000/svg' " + rootAttributes + ">" + inside + "</svg>";
}

// A fill, a stroke and a none that pass together, so in the cases that append something the
// appended element decides the answer.
const QByteArray blackPaints = "<path fill='#000'/><path stroke='black'/><path fill='none'/>";

// The first pairs sit on either side of the two limits. A grey of 63 (#3f) passes and 64 (#40)
// fails; a spread between channels of 25 (#190000) passes and 26 (#1a0000) fails, although both
// reds are dark enough. A reference to a gradient isn't judged itself, but its fallback colour is,
// and so are the gradient's stops wherever they stand. Alpha matters only at zero:
// half-transparent black is still judged, and passes.
INSTANTIATE_TEST_SUITE_P(Documents, DarkLineArt,
    ::testing::Values(LineArtCase {"BlackAndNone", svgWith(blackPaints), true},
        LineArtCase {"StopColorJustBelowTheLimit", svgWith(blackPaints + "<stop stop-color='#3f3f3f'/>"), true},
        LineArtCase {"StopColorJustAboveTheLimit", svgWith(blackPaints + "<stop stop-color='#404040'/>"), false},
        LineArtCase {"SpreadJustBelowTheLimit", svgWith("<path fill='#190000'/>"), true},
        LineArtCase {"SpreadJustAboveTheLimit", svgWith("<path fill='#1a0000'/>"), false},
        LineArtCase {"ImportantInAStyleAttribute", svgWith("<path style='fill:#111 !important; stroke-width:2'/>"), true},
        LineArtCase {"StyleSheetPercentages", svgWith("<style>.a{fill:rgb(10%,10%,10%)}</style><path class='a'/>"), true},
        LineArtCase {"StyleSheetInCDATA", svgWith("<style><![CDATA[ .a { stroke: #fff } ]]></style>"), false},
        LineArtCase {"UnrecognisedColourName", svgWith("<style>.a{fill:gray}</style>"), false},
        LineArtCase {"URLWithFallback", svgWith("<path fill='url(#grad) #000'/>"), true},
        LineArtCase {"URLWithLightFallback", svgWith("<path fill='url(#grad) #eee'/>"), false},
        LineArtCase {"URLAloneIsSkipped", svgWith("<path fill='url(#grad)'/>"), true},
        LineArtCase {"GradientStopsJudgedOnTheirOwn",
            svgWith("<linearGradient id='grad'><stop stop-color='#ff0000'/></linearGradient><path fill='url(#grad)'/>"), false},
        LineArtCase {"FullyTransparentIsSkipped", svgWith("<path fill='rgba(255,0,0,0)'/>"), true},
        LineArtCase {"SlashSeparatedAlpha", svgWith("<path fill='rgb(0 0 0 / 0.5)'/>"), true},
        LineArtCase {"EightDigitsTransparent", svgWith("<path fill='#ffffff00'/>"), true}, LineArtCase {"BadHex", svgWith("<path fill='#12345'/>"), false},
        LineArtCase {"NotANumber", svgWith("<path fill='rgb(a,0,0)'/>"), false},
        LineArtCase {"EmbeddedImage", svgWith(blackPaints + "<g><image href='x.png'/></g>"), false},
        LineArtCase {"ForeignObject", svgWith("<foreignObject><div/></foreignObject>"), false},
        LineArtCase {"NamespacedRoot", "<svg:svg xmlns:svg='http://www.w3.org/2000/svg'><svg:path fill='#000'/></svg:svg>", true},
        LineArtCase {"HTMLRoot", "<html><path fill='#000'/></html>", false}, LineArtCase {"NoPaintAtAll", svgWith("<path d='M0 0L1 1'/>"), true},
        LineArtCase {"NotWellFormed", svgWith("<path fill='#000'>"), false}, LineArtCase {"NotXML", "just text", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DarkLineArtHostileDocuments, AnEntityBombIsRefusedQuickly)
{
    QByteArray bomb = "<?xml version='1.0'?>\n<!DOCTYPE svg [\n<!ENTITY a0 'dark dark dark dark dark dark dark dark dark dark'>\n";
    // Each level names the one below it ten times. The 49 bytes of a0 would grow by a factor of
    // ten over ten levels, to about 490 GB.
    for (int level = 1; level <= 10; ++level)
        bomb += "<!ENTITY a" + QByteArray::number(level) + " '" + QByteArray("&a" + QByteArray::number(level - 1) + ";").repeated(10) + "'>\n";
    // The single reference in the style sheet is what would set off the expansion; the
    // declarations alone stay small.
    bomb += "]>\n<svg xmlns='http://www.w3.org/2000/svg'><style>&a10;</style></svg>";
    QElapsedTimer timer;
    // Started after the document is built, so just the judging is timed.
    timer.start();
    EXPECT_FALSE(KTImage::svgDataIsDarkLineArt(bomb));
    // A generous bound: expanding the entities fully would take minutes and gigabytes.
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(DarkLineArtHostileDocuments, ExternalEntitiesAreNeverLoaded)
{
    // Were the entity read from the disk, the light colour in the file would make the answer false.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(u"paint.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#ffffff");
    // Closing writes the colour out. Were it still buffered, a parser that did load the entity
    // could find the file empty, and the test would pass without proving anything.
    file.close();
    const QByteArray external = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY e SYSTEM '" + QUrl::fromLocalFile(file.fileName()).toEncoded()
        + "'>]><svg xmlns='http://www.w3.org/2000/svg'><style>.a{fill:&e;}</style></svg>";
    // The reference left unresolved adds no colour to judge and doesn't make the document count as
    // broken, so the answer stays true.
    EXPECT_TRUE(KTImage::svgDataIsDarkLineArt(external));
}

} // namespace
