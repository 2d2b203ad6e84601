/*
 * Rewrites clue HTML in one forward pass, copying out only what it recognises. A single object
 * holds the read position, the output and a stack of the elements written but not yet closed.
 * Plain text is copied or escaped directly, while a "<" goes to a tag parser that reads the name
 * and attributes before deciding whether to write the tag, skip it or skip its content too. Tags
 * are written anew from the parsed name rather than copied from the input, and the stack keeps the
 * output balanced. A separate helper escapes plain text and shares none of this state.
 */
#include "ClueMarkupSanitizer.h"

#include <KTFoundation/Markup/KTMarkupUtilities.h>

#include <QList>

namespace
{

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiAlphanumeric(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

// Narrower than QChar::isSpace(): a no-break space, for example, does not end a tag or attribute
// name.
bool isHTMLSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The comparison is case-sensitive and the lists are lower case, so callers must pass names
// already lowered.
bool isOneOf(QStringView name, std::initializer_list<QStringView> names)
{
    for (const QStringView candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

bool isFormattingElement(QStringView name)
{
    return isOneOf(name, {u"b", u"strong", u"i", u"em", u"u", u"s", u"strike", u"del", u"ins", u"sub", u"sup", u"small", u"big", u"tt", u"code", u"span"});
}

// Elements whose content is no text to show, or is script: they go with everything inside them.
bool isDroppedWithContent(QStringView name)
{
    return isOneOf(name,
        {u"script", u"style", u"iframe", u"object", u"embed", u"applet", u"svg", u"math", u"template", u"noscript", u"noembed", u"noframes", u"frameset",
            u"textarea", u"title", u"xmp", u"head"});
}

// "&name;", "&#123;" or "&#x1F;" starting at `from`: length of the reference, or 0.
qsizetype characterReferenceLength(const QString &text, qsizetype from)
{
    qsizetype i = from + 1;
    const qsizetype n = text.size();
    if (i < n && text[i] == u'#') {
        ++i;
        const bool hex = i < n && (text[i] == u'x' || text[i] == u'X');
        if (hex)
            ++i;
        // At least one digit must follow the prefix: "&#x;" returns 0 and its "&" is then escaped
        // as text.
        const qsizetype digitsStart = i;
        while (i < n
            && (hex ? (text[i].isDigit() && text[i].unicode() < 128) || (text[i].toLower() >= u'a' && text[i].toLower() <= u'f')
                    : (text[i] >= u'0' && text[i] <= u'9')))
            ++i;
        if (i == digitsStart)
            return 0;
    } else {
        const qsizetype nameStart = i;
        while (i < n && isAsciiAlphanumeric(text[i]))
            ++i;
        if (i == nameStart || !isAsciiLetter(text[nameStart]))
            return 0;
    }
    // The semicolon is required and counted. "&amp;" at offset 0 stops with i at 4 and returns 5;
    // "&amp" without it returns 0.
    return i < n && text[i] == u';' ? i + 1 - from : 0;
}

// The name is lower case; the value is kept as written, with its character references undecoded
// until writeImage() needs it. It stays empty when the attribute has no "=".
struct Attribute
{
    QString name;
    QString value;
};

struct Tag
{
    QString name; // lower case
    bool closing = false;
    QList<Attribute> attributes;
};

class Sanitizer
{
public:
    explicit Sanitizer(const QString &html)
        : m_in(html)
    {
        m_out.reserve(html.size());
    }

    QString run()
    {
        const qsizetype n = m_in.size();
        while (m_pos < n) {
            const QChar c = m_in[m_pos];
            if (c == u'<') {
                markup();
            } else if (c == u'>') {
                m_out += QStringLiteral("&gt;");
                ++m_pos;
            } else if (c == u'&') {
                const qsizetype length = characterReferenceLength(m_in, m_pos);
                if (length > 0) {
                    m_out += QStringView(m_in).sliced(m_pos, length);
                    m_pos += length;
                } else {
                    m_out += QStringLiteral("&amp;");
                    ++m_pos;
                }
            } else {
                m_out += c;
                ++m_pos;
            }
        }
        // Closes from the innermost outwards: "<b><i>x" ends with "</i></b>".
        while (!m_open.isEmpty())
            m_out += QStringLiteral("</") + m_open.takeLast() + u'>';
        return m_out;
    }

private:
    // A missing terminator consumes the rest of the input, so the caller's loop then ends.
    void skipPast(QStringView terminator)
    {
        const qsizetype end = m_in.indexOf(terminator, m_pos);
        m_pos = end < 0 ? m_in.size() : end + terminator.size();
    }

    void markup()
    {
        const QStringView rest = QStringView(m_in).sliced(m_pos);
        // Comments must be tested before the general "<!" case, which stops at the first ">":
        // "<!-- a > b -->" would otherwise leave " b --" behind as text.
        if (rest.startsWith(u"<!--")) {
            m_pos += 4;
            skipPast(u"-->");
            return;
        }
        if (rest.size() >= 2 && (rest[1] == u'!' || rest[1] == u'?')) {
            skipPast(u">");
            return;
        }
        const bool closing = rest.size() >= 2 && rest[1] == u'/';
        const qsizetype nameStart = closing ? 2 : 1;
        // A letter must follow "<" or "</", so "a < b" and "</3" keep their "<" as escaped text.
        if (rest.size() <= nameStart || !isAsciiLetter(rest[nameStart])) {
            // Not a tag: the "<" is text.
            m_out += QStringLiteral("&lt;");
            ++m_pos;
            return;
        }
        m_pos += nameStart;
        Tag tag;
        tag.closing = closing;
        const qsizetype n = m_in.size();
        while (m_pos < n && !isHTMLSpace(m_in[m_pos]) && m_in[m_pos] != u'/' && m_in[m_pos] != u'>')
            tag.name += m_in[m_pos++].toLower();
        // Closing tags are read through here as well, so that a ">" inside a quoted value does not
        // end them early. On false the position is at the end of the input, and run() only has the
        // open elements left to close.
        if (!readAttributes(tag))
            return; // an unterminated tag ends the markup
        if (tag.closing)
            closeElement(tag.name);
        else
            openElement(tag);
    }

    // Reads attributes up to and past the closing ">"; false when the text ends first.
    bool readAttributes(Tag &tag)
    {
        const qsizetype n = m_in.size();
        while (true) {
            // A slash counts as a separator, so "<br/>" and "<br>" parse alike.
            while (m_pos < n && (isHTMLSpace(m_in[m_pos]) || m_in[m_pos] == u'/'))
                ++m_pos;
            if (m_pos >= n) {
                return false;
            }
            if (m_in[m_pos] == u'>') {
                ++m_pos;
                return true;
            }
            // Each round consumes at least one character, even when the name is empty: for "=x"
            // the "=" and the value are read, then the nameless attribute is discarded below.
            Attribute attribute;
            while (m_pos < n && !isHTMLSpace(m_in[m_pos]) && m_in[m_pos] != u'=' && m_in[m_pos] != u'>' && m_in[m_pos] != u'/')
                attribute.name += m_in[m_pos++].toLower();
            while (m_pos < n && isHTMLSpace(m_in[m_pos]))
                ++m_pos;
            if (m_pos < n && m_in[m_pos] == u'=') {
                ++m_pos;
                while (m_pos < n && isHTMLSpace(m_in[m_pos]))
                    ++m_pos;
                if (m_pos < n && (m_in[m_pos] == u'"' || m_in[m_pos] == u'\'')) {
                    const QChar quote = m_in[m_pos++];
                    const qsizetype end = m_in.indexOf(quote, m_pos);
                    if (end < 0) {
                        m_pos = n;
                        return false;
                    }
                    attribute.value = m_in.sliced(m_pos, end - m_pos);
                    m_pos = end + 1;
                } else {
                    const qsizetype start = m_pos;
                    while (m_pos < n && !isHTMLSpace(m_in[m_pos]) && m_in[m_pos] != u'>')
                        ++m_pos;
                    attribute.value = m_in.sliced(start, m_pos - start);
                }
            }
            if (!attribute.name.isEmpty())
                tag.attributes.append(std::move(attribute));
        }
    }

    void openElement(const Tag &tag)
    {
        if (isDroppedWithContent(tag.name)) {
            // Everything up to the element's own closing tag goes, whatever it looks like.
            const QString closing = QStringLiteral("</") + tag.name;
            qsizetype search = m_pos;
            while (true) {
                const qsizetype end = m_in.indexOf(closing, search, Qt::CaseInsensitive);
                if (end < 0) {
                    m_pos = m_in.size();
                    return;
                }
                const qsizetype after = end + closing.size();
                // The name must end here, or "</titles>" would count as the end of a title
                // element. At the end of the input the match also counts, and skipPast() then
                // consumes what is left.
                if (after >= m_in.size() || isHTMLSpace(m_in[after]) || m_in[after] == u'>' || m_in[after] == u'/') {
                    m_pos = end;
                    skipPast(u">");
                    return;
                }
                search = after;
            }
        }
        // br and img have no closing tag, so neither is put on the stack.
        if (tag.name == u"br") {
            m_out += QStringLiteral("<br>");
            return;
        }
        if (tag.name == u"img") {
            writeImage(tag);
            return;
        }
        // Only the name is written, which drops the attributes. For a name not handled above or
        // here nothing is written, and the text inside is still read by run().
        if (isFormattingElement(tag.name)) {
            m_out += u'<' + tag.name + u'>';
            m_open.append(tag.name);
        }
    }

    // Also closes whatever was opened inside the element: "<b><i>x</b>y</i>" becomes
    // "<b><i>x</i></b>y", where the late "</i>" finds nothing open and is ignored.
    void closeElement(const QString &name)
    {
        const qsizetype index = m_open.lastIndexOf(name);
        if (index < 0)
            return;
        while (m_open.size() > index)
            m_out += QStringLiteral("</") + m_open.takeLast() + u'>';
    }

    static bool isAllowedImageSource(const QString &decoded)
    {
        // Trimming and lowering serve the comparison only; writeImage() writes the decoded text
        // itself. Relative addresses match no prefix and are refused.
        const QString source = decoded.trimmed().toLower();
        if (source.startsWith(QStringLiteral("http://")) || source.startsWith(QStringLiteral("https://")))
            return true;
        // An SVG shown as a picture never runs script or loads anything (browsers draw it as a static image; the
        // clue tables draw it through the checked SVG raster), and clue pictures are often SVG line art.
        for (const char *type : {"data:image/png", "data:image/gif", "data:image/jpeg", "data:image/jpg", "data:image/webp", "data:image/svg+xml"}) {
            if (source.startsWith(QLatin1String(type)))
                return true;
        }
        return false;
    }

    void writeImage(const Tag &tag)
    {
        QString attributes;
        bool hasSource = false;
        QStringList seen;
        for (const Attribute &attribute : tag.attributes) {
            if (seen.contains(attribute.name))
                continue; // the first of repeated attributes counts, as browsers read them
            // Recorded before the value is checked, so a rejected first width still hides a later
            // valid one.
            seen.append(attribute.name);
            // Decoded before the source check, so a scheme spelled with character references is
            // judged by what it stands for, and before the escaping below, so existing references
            // are not escaped twice.
            const QString decoded = ktStringWithDecodedEntitiesConvertingCarets(attribute.value, KTCaretConversion::Convert);
            if (attribute.name == u"src") {
                // A refused source drops the whole image, its alt text included.
                if (!isAllowedImageSource(decoded))
                    return;
                hasSource = true;
            } else if (attribute.name == u"width" || attribute.name == u"height") {
                bool isNumber = false;
                // Accepts whole non-negative numbers only: "120" passes, while "50%" and "-5" lose
                // the attribute but keep the image.
                decoded.trimmed().toUInt(&isNumber);
                if (!isNumber)
                    continue;
            } else if (attribute.name != u"alt" && attribute.name != u"title") {
                continue;
            }
            attributes += u' ' + attribute.name + QStringLiteral("=\"") + ktStringByEscapingHTMLAttributeEntities(decoded) + u'"';
        }
        if (hasSource)
            m_out += QStringLiteral("<img") + attributes + u'>';
    }

    // A reference, not a copy: the string must outlive the sanitizer.
    const QString &m_in;
    qsizetype m_pos = 0;
    QString m_out;
    // Names of the formatting elements written and still open, outermost first. An entry is added
    // only with its opening tag and removed only with its closing tag.
    QStringList m_open;
};

} // namespace

QString sanitizedClueMarkup(const QString &html)
{
    return Sanitizer(html).run();
}

// Quotes stay as they are, so the result suits element content but not attribute values. Existing
// references are escaped again: "&amp;" becomes "&amp;amp;".
QString escapedHTMLText(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}
