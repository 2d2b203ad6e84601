/*
 * Runs markup through sanitizedClueMarkup and compares the result with an exact expected text.
 * Each row of the table goes through two checks: the first pass must give the expected string, and
 * a second pass over that result must change nothing. The separate test at the end covers
 * escapedHTMLText, which turns a whole string into text instead of keeping part of its markup.
 */
#include <VantrelFoundation/Model/ClueMarkupSanitizer.h>

#include <gtest/gtest.h>

namespace
{

// One row of the table. A new rule of the sanitizer needs just another row, since the test body is
// shared.
struct SanitizeCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores.
    const char *name;
    // UTF-16, so that Hebrew letters and the emoji's surrogate pair reach QString unchanged. The
    // text is read up to its terminating null, so a row cannot contain a null character.
    const char16_t *input;
    const char16_t *expected;
};

} // namespace

class ClueMarkupSanitizerTest : public testing::TestWithParam<SanitizeCase>
{
};

TEST_P(ClueMarkupSanitizerTest, KeepsOnlyClueMarkup)
{
    const QString input = QString::fromUtf16(GetParam().input);
    const QString sanitized = sanitizedClueMarkup(input);
    // Compared as std::string so that a failure prints readable UTF-8.
    EXPECT_EQ(sanitized.toStdString(), QString::fromUtf16(GetParam().expected).toStdString());
    // Its own result passes unchanged.
    EXPECT_EQ(sanitizedClueMarkup(sanitized).toStdString(), sanitized.toStdString());
}

// Tags come out in lower case, so <B> gives <b>. An ampersand that starts a reference stays, as in
// "&eacute;", while the one in "AT&T" becomes "&amp;"; without that distinction a second pass
// would turn "&amp;" into "&amp;amp;". Script, style and iframe elements go together with their
// content, but a link, paragraph or div loses just its tags: "<p>See <a>here</a></p>" gives "See
// here".
INSTANTIATE_TEST_SUITE_P(Markup, ClueMarkupSanitizerTest,
    testing::Values(SanitizeCase {"PlainText", u"Capital of France", u"Capital of France"},
        SanitizeCase {"InlineFormatting", u"<i>Moby-Dick</i> author, <B>briefly</B> H<sub>2</sub>O x<sup>2</sup>",
            u"<i>Moby-Dick</i> author, <b>briefly</b> H<sub>2</sub>O x<sup>2</sup>"},
        SanitizeCase {"ReferencesKept", u"Caf&eacute; &amp; bar &#233;&#x41;", u"Caf&eacute; &amp; bar &#233;&#x41;"},
        SanitizeCase {"StrayCharactersEscaped", u"1 < 2 && 3 > 2; AT&T", u"1 &lt; 2 &amp;&amp; 3 &gt; 2; AT&amp;T"},
        SanitizeCase {"NonAsciiAndRightToLeft", u"שלום <em>עולם</em> 😀", u"שלום <em>עולם</em> 😀"},
        SanitizeCase {"ScriptDroppedWithContent", u"A<script>alert('x')</script>B<SCRIPT src=//e.test/x.js></SCRIPT >C", u"ABC"},
        SanitizeCase {"StyleAndIframeDropped", u"<style>*{color:red}</style><iframe src=https://e.test></iframe>Clue", u"Clue"},
        SanitizeCase {"UnterminatedScriptDropsTheRest", u"Clue<script>alert(1)", u"Clue"},
        SanitizeCase {"EventHandlersDropped", u"<b onclick=\"alert(1)\">Bold</b><span onmouseover=alert(1) style=\"x\">S</span>", u"<b>Bold</b><span>S</span>"},
        SanitizeCase {"ImageKeepsSafeAttributes", u"<IMG SRC='https://e.test/a.png' ALT=\"A &quot;b&quot;\" width=40 onerror=alert(1) style=\"x\">",
            u"<img src=\"https://e.test/a.png\" alt=\"A &quot;b&quot;\" width=\"40\">"},
        SanitizeCase {"ImageWithDataSource", u"<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"dot\"/>",
            u"<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"dot\">"},
        SanitizeCase {"ImageWithScriptSourceDropped", u"A<img src=\"javascript:alert(1)\">B<img src=\"jav&#x09;ascript:alert(1)\">C", u"ABC"},
        SanitizeCase {"ImageWithLocalFileDropped", u"<img src=\"file:///etc/passwd\"><img src=\"data:text/html,<b>x</b>\"><img alt=x>", u""},
        // A picture's SVG is drawn as an image, never as a document: it stays, its markup escaped inside the attribute.
        SanitizeCase {"ImageWithSVGDataSource", u"<img src=\"data:image/svg+xml,<svg onload=alert(1)>\" alt=\"line art\">",
            u"<img src=\"data:image/svg+xml,&lt;svg onload=alert(1)&gt;\" alt=\"line art\">"},
        SanitizeCase {"LinksAndBlocksLoseTheirTags", u"<div><p>See <a href=\"javascript:alert(1)\">here</a></p></div>", u"See here"},
        SanitizeCase {"UnbalancedMarkupCannotCloseItsContainer", u"</span></div><b>open <i>nested</b> after", u"<b>open <i>nested</i></b> after"},
        SanitizeCase {"OpenElementsClosedAtEnd", u"<b><i>never closed", u"<b><i>never closed</i></b>"},
        SanitizeCase {"UnterminatedTagDropped", u"Clue <img src=\"https://e.test/a.png\" onerror=\"alert(1)", u"Clue "},
        SanitizeCase {"CommentsAndDoctypeDropped", u"<!DOCTYPE html><!-- <script>alert(1)</script> -->Clue<?xml x?>", u"Clue"},
        SanitizeCase {"LineBreaks", u"One<br>Two<BR/>Three<br clear=all>", u"One<br>Two<br>Three<br>"},
        SanitizeCase {
            "QuotedGreaterThanInsideAttribute", u"<img src=\"https://e.test/a.png\" alt=\"a>b\">", u"<img src=\"https://e.test/a.png\" alt=\"a&gt;b\">"}),
    [](const testing::TestParamInfo<SanitizeCase> &info) { return std::string(info.param.name); });

// Double quotes come through unescaped, unlike the angle brackets and the ampersand.
TEST(ClueMarkupSanitizerTest, EscapedHTMLTextIsText)
{
    EXPECT_EQ(escapedHTMLText(QStringLiteral("<script>alert(\"&\")</script>")), QStringLiteral("&lt;script&gt;alert(\"&amp;\")&lt;/script&gt;"));
}
