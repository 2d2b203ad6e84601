/*
 * Walks an HTML tree and builds a string with two parallel lists of runs, one of character formats
 * and one of paragraph formats. Text enters through append(), which asks for the attributes of the
 * node it came from. Those are found by merging the CSS values declared from the root down to that
 * node and turning the result into a font and two Qt formats. Parsed styles, declared values and
 * finished attributes are cached by libxml2 node address, so the tree must not change during a
 * conversion.
 */
#include "KTHTMLConverter.h"

#include <KTWebClientCore/HTML/KTHTMLDocument.h>
#include <KTWebClientCore/XML/KTXMLItem.h>

#include <Platform/UI/Fonts/FontManager.h>

#include <QFontDatabase>
#include <QRegularExpression>

#include <libxml/tree.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

const QString FallbackFontFamily = u"Times"_s;
constexpr double DefaultFontSize = 12.0;
constexpr double TabInterval = 36.0;
// Applied to subscripts as well as superscripts.
constexpr double SuperscriptScale = 0.833333333333;

// Decides where convertItem() drops the blank at the edge of a text: beside one of these elements
// it goes, beside any other it stays.
const QStringList &blockElementNames()
{
    static const QStringList names {u"body"_s, u"p"_s, u"div"_s, u"section"_s, u"article"_s, u"header"_s, u"footer"_s, u"nav"_s, u"ul"_s, u"ol"_s, u"li"_s};
    return names;
}

// The properties a "font" shorthand sets back to "normal" before its own words are read. Size and
// family are reset separately, as they start from other values.
const QStringList &fontShorthandLonghands()
{
    static const QStringList names {u"font-style"_s, u"font-variant"_s, u"font-weight"_s, u"font-stretch"_s, u"line-height"_s, u"font-variant-alternates"_s,
        u"font-variant-caps"_s, u"font-variant-east-asian"_s, u"font-variant-emoji"_s, u"font-variant-ligatures"_s, u"font-variant-numeric"_s,
        u"font-variant-position"_s};
    return names;
}

// An item without a node is known by its own address, which is a usable key only while that
// wrapper lives.
const void *keyOf(const KTXMLItem &item)
{
    // Items are wrappers made afresh by each navigation; the node they wrap is the same within a conversion.
    return item.libXMLNode() ? static_cast<const void *>(item.libXMLNode()) : static_cast<const void *>(&item);
}

bool isText(const KTXMLItem &item)
{
    // The HTML parser gives the text of script and style elements as CDATA nodes; it is text all the same.
    const xmlNode *node = item.libXMLNode();
    return node && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE);
}

// The children the converter visits: those of item navigation and, among them, the CDATA sections it steps over,
// which hold the text of script and style elements.
KTXMLItemList visitedChildren(const KTXMLItem &item)
{
    KTXMLItemList children;
    const xmlNode *node = item.libXMLNode();
    const std::shared_ptr<KTXMLDocument> document = item.ktXMLDocument();
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_CDATA_SECTION_NODE && !KTXMLItem::nodeIsConsideredForChildren(child))
            continue;
        // Null wrappers are left out, so convertItem() can dereference each child unchecked.
        if (auto wrapped = KTXMLItem::xmlItemWithLibXMLNode(child, document))
            children.append(std::move(wrapped));
    }
    return children;
}

bool isElement(const KTXMLItem &item)
{
    const xmlNode *node = item.libXMLNode();
    return node && node->type == XML_ELEMENT_NODE;
}

bool startsWithSpaceOrTab(const QString &text)
{
    return !text.isEmpty() && (text.front() == u' ' || text.front() == u'\t');
}

bool endsWithSpaceOrTab(const QString &text)
{
    return !text.isEmpty() && (text.back() == u' ' || text.back() == u'\t');
}

// A null item counts as not being a block, so a blank beside it is kept.
bool isBlockElement(const std::shared_ptr<KTXMLItem> &item)
{
    return item && blockElementNames().contains(item->fullName());
}

// Treats the characters as a set and strips any mix of them from both ends. Text made up of
// nothing else comes out empty, as the two positions stop when they meet.
QString trimmedOf(const QString &text, const QString &characters)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && characters.contains(text.at(from)))
        ++from;
    while (to > from && characters.contains(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

double roundedToHundredths(double value)
{
    return std::round(value * 100.0) / 100.0;
}

std::optional<QFont> fontNamed(const QString &family, double size)
{
    // Only a family the desktop's font database lists counts; Qt would otherwise substitute any font silently.
    // Generic names find nothing, even where the font configuration lists them as families of their own.
    static const QStringList generic {
        u"serif"_s, u"sans-serif"_s, u"sans serif"_s, u"sans"_s, u"monospace"_s, u"mono"_s, u"cursive"_s, u"fantasy"_s, u"system-ui"_s};
    if (generic.contains(family.toLower()))
        return std::nullopt;
    const QStringList families = QFontDatabase::families();
    for (const QString &known : families) {
        // The match ignores case, but the font is made with the database's own spelling of the
        // family.
        if (known.compare(family, Qt::CaseInsensitive) == 0) {
            QFont font(known);
            font.setPointSizeF(size);
            return font;
        }
    }
    return std::nullopt;
}

} // namespace

// A new property needs this bound, the loop in declaredCSSPropertyValues() and the switch in
// cssPropertyValue() extended together.
std::optional<CSSPropertyID> ktCSSPropertyID(int rawValue)
{
    if (rawValue < 0 || rawValue > 6)
        return std::nullopt;
    return CSSPropertyID(rawValue);
}

KTHTMLConverter::KTHTMLConverter(const KTHTMLDocument &document, bool appKitCompatibilityMode)
    : m_document(document)
    , m_appKitCompatibilityMode(appKitCompatibilityMode)
{
}

// Drops everything an earlier run left behind, so a second call starts afresh instead of adding to
// the first result. Without a root item the result is an empty string.
platform::AttributedString KTHTMLConverter::convert()
{
    m_effectiveAttributesCache.clear();
    m_effectiveCSSPropertyValuesCache.clear();
    m_effectiveStylePropertyCache.clear();
    m_currentAttributedString = platform::AttributedString();
    m_lastElementWasLineBreak = false;
    if (const auto root = m_document.rootItem())
        convertItem(root);
    return m_currentAttributedString;
}

void KTHTMLConverter::append(const QString &text, const KTXMLItem &attributesOf)
{
    if (text.isEmpty())
        return;
    const qsizetype start = m_currentAttributedString.string.size();
    m_currentAttributedString.string += text;
    // Has to run before the paragraph is read: it fills the cache entry, and without it the lookup
    // below would give a default-constructed format.
    const QTextCharFormat character = effectiveAttributes(attributesOf);
    const QTextBlockFormat paragraph = m_effectiveAttributesCache.value(keyOf(attributesOf)).paragraph;
    // Neighbouring text of equal attributes extends the last run rather than adding one per text node.
    auto &runs = m_currentAttributedString.runs;
    if (!runs.isEmpty() && runs.last().start + runs.last().length == start && runs.last().format == character)
        runs.last().length += int(text.size());
    else
        m_currentAttributedString.addRun(start, text.size(), character);
    // Paragraph runs are merged apart from character runs. Plain "ab" followed by bold "cd" in one
    // paragraph style gives two character runs of length 2 but a single paragraph run of length 4.
    auto &paragraphs = m_currentAttributedString.paragraphRuns;
    if (!paragraphs.isEmpty() && paragraphs.last().start + paragraphs.last().length == start && paragraphs.last().format == paragraph)
        paragraphs.last().length += int(text.size());
    else
        m_currentAttributedString.addParagraphRun(start, text.size(), paragraph);
}

// Converts one node and, by recursion, what is below it. A text node loses the blanks at its edges
// here; the loop of its parent element puts one back where the neighbour is not a block.
void KTHTMLConverter::convertItem(const std::shared_ptr<KTXMLItem> &item)
{
    if (!item || !item->libXMLNode())
        return;
    if (isText(*item)) {
        // Only spaces and tabs separate words: "  one \t two " becomes "one two", while a line
        // break stays inside its word. Text of blanks alone appends nothing at this point.
        static const QRegularExpression spacesAndTabs(u"[ \\t]"_s);
        const QStringList words = item->innerText().split(spacesAndTabs, Qt::SkipEmptyParts);
        append(words.join(u' '), *item);
        return;
    }
    if (!isElement(*item))
        return;
    m_lastElementWasLineBreak = false;
    const QString name = item->fullName();
    if (name == u"br"_s) {
        append(u"\n"_s, *item);
        // Left set on return, so that a blank opening the next text is dropped: "a<br> b" gives
        // "a", a line break and "b".
        m_lastElementWasLineBreak = true;
        return;
    }
    if (name == u"img"_s)
        return;
    // A paragraph is framed by a line break on each side, both in its own attributes, so two
    // paragraphs in a row have two breaks between them.
    const bool paragraph = name == u"p"_s;
    if (paragraph)
        append(u"\n"_s, *item);
    const auto children = visitedChildren(*item);
    for (const auto &child : children) {
        const bool text = isText(*child);
        const QString childText = text ? child->innerText() : QString();
        // The node before the text decides, or the parent when the text comes first. In "<p>
        // a</p>" the blank is dropped, as p is a block; in "<b> a</b>" it is kept. It takes the
        // text node's own attributes and so shares the format of the words after it.
        if (!m_lastElementWasLineBreak && text && startsWithSpaceOrTab(childText)) {
            auto neighbour = child->previousSibling();
            if (!neighbour)
                neighbour = child->parent();
            if (!isBlockElement(neighbour))
                append(u" "_s, *child);
        }
        // Cleared after the test above but before the child is converted, so that a br inside the
        // child can set it for the next sibling.
        m_lastElementWasLineBreak = false;
        convertItem(child);
        // The mirror case looks at the node after the text: in "one <b>two</b>" the text is
        // trimmed to "one", and the blank before the b element is added back here.
        if (text && endsWithSpaceOrTab(childText)) {
            auto neighbour = child->nextSibling();
            if (!neighbour)
                neighbour = child->parent();
            if (!isBlockElement(neighbour))
                append(u" "_s, *child);
        }
    }
    if (paragraph)
        append(u"\n"_s, *item);
}

// Reads the element's style attribute into a map of trimmed names and values, with the "font"
// shorthand spread over its longhands. The map is cached even when empty, since cssPropertyValue()
// asks for several properties of the same node in turn.
QMap<QString, QString> KTHTMLConverter::parsedStyle(const KTXMLItem &item)
{
    const void *key = keyOf(item);
    if (const auto found = m_effectiveStylePropertyCache.constFind(key); found != m_effectiveStylePropertyCache.constEnd())
        return found.value();
    QMap<QString, QString> style;
    if (const auto attribute = item.attributeValueForKey(u"style"_s)) {
        for (const QString &piece : attribute->split(u';')) {
            const QStringList parts = piece.split(u':');
            // A declaration needs exactly one colon; pieces with none, such as the empty one after
            // a final semicolon, or with several are skipped. When a name is repeated, the later
            // value stays.
            if (parts.size() == 2)
                style.insert(parts.at(0).trimmed(), parts.at(1).trimmed());
        }
    }
    // For example, "italic bold 12px/30px Georgia, serif" gives style italic, weight bold, size
    // 12px, line height 30px and the family list "Georgia, serif". The resets come first, so
    // whatever the shorthand leaves unsaid returns to its starting value.
    if (style.contains(u"font"_s)) {
        const QString value = style.value(u"font"_s).trimmed();
        for (const QString &longhand : fontShorthandLonghands())
            style.insert(longhand, u"normal"_s);
        style.insert(u"font-size"_s, u"medium"_s);
        style.insert(u"font-family"_s, FallbackFontFamily);
        // A single word can hold no size and family pair, so both keep the values just set.
        if (value.split(u' ').size() == 1) {
            style.insert(u"font-variant-caps"_s, value.contains(u"small-caps"_s) ? u"small-caps"_s : u"normal"_s);
        } else {
            if (value.contains(u"oblique"_s) || value.contains(u"italic"_s))
                style.insert(u"font-style"_s, u"italic"_s);
            if (value.contains(u"bold"_s))
                style.insert(u"font-weight"_s, u"bold"_s);
            static const QRegularExpression whitespace(u"\\s+"_s);
            const QStringList words = value.split(whitespace, Qt::SkipEmptyParts);
            for (const QString &word : words) {
                // isDigit() also accepts the digits of other scripts, hence the ASCII test. The
                // first such word is taken as the size, and the loop stops so that later words
                // cannot replace it.
                if (!word.isEmpty() && word.front().isDigit() && word.front().unicode() < 128) {
                    const QStringList sizes = word.split(u'/');
                    style.insert(u"font-size"_s, sizes.at(0));
                    if (sizes.size() > 1)
                        style.insert(u"line-height"_s, sizes.at(1));
                    break;
                }
            }
            QString family;
            qsizetype quoted = -1;
            qsizetype comma = -1;
            // Looks for where the family list begins: at the first word opening with a quote, else
            // at the first word ending in a comma, else at the last word. In '12px "Open Sans",
            // Arial' the quoted word has index 1, so the family is '"Open Sans", Arial'.
            for (qsizetype i = 0; i < words.size(); ++i) {
                if (quoted < 0 && (words.at(i).startsWith(u'\'') || words.at(i).startsWith(u'"')))
                    quoted = i;
                if (comma < 0 && words.at(i).endsWith(u','))
                    comma = i;
            }
            if (quoted >= 0)
                family = words.mid(quoted).join(u' ');
            else if (comma >= 0)
                family = words.mid(comma).join(u' ');
            else if (!words.isEmpty())
                family = words.last();
            style.insert(u"font-family"_s, family);
        }
    }
    m_effectiveStylePropertyCache.insert(key, style);
    return style;
}

std::optional<QString> KTHTMLConverter::styleProperty(const QString &name, const KTXMLItem &item)
{
    const QMap<QString, QString> style = parsedStyle(item);
    if (const auto found = style.constFind(name); found != style.constEnd())
        return found.value();
    return std::nullopt;
}

// The value this element declares itself, without inheritance. The style attribute goes before the
// meaning of the tag: a plain b element gives 700, but one styled "font-weight: normal" gives
// normal.
std::optional<QString> KTHTMLConverter::cssPropertyValue(CSSPropertyID property, const KTXMLItem &item)
{
    const QString name = item.fullName();
    switch (property) {
    case CSSPropertyID::fontFamily:
        return styleProperty(u"font-family"_s, item);
    case CSSPropertyID::fontSize:
        return styleProperty(u"font-size"_s, item);
    case CSSPropertyID::fontWeight:
        if (const auto value = styleProperty(u"font-weight"_s, item))
            return value;
        return name == u"strong"_s || name == u"b"_s ? std::optional<QString>(u"700"_s) : std::nullopt;
    case CSSPropertyID::fontStyle:
        if (const auto value = styleProperty(u"font-style"_s, item))
            return value;
        return name == u"em"_s || name == u"i"_s ? std::optional<QString>(u"italic"_s) : std::nullopt;
    case CSSPropertyID::lineHeight:
        return styleProperty(u"line-height"_s, item);
    case CSSPropertyID::textDecorationLine:
        if (const auto value = styleProperty(u"text-decoration-line"_s, item))
            return value;
        if (name == u"s"_s)
            return u"line-through"_s;
        return name == u"u"_s ? std::optional<QString>(u"underline"_s) : std::nullopt;
    case CSSPropertyID::verticalAlign:
        if (const auto value = styleProperty(u"vertical-align"_s, item))
            return value;
        if (name == u"sup"_s)
            return u"super"_s;
        return name == u"sub"_s ? std::optional<QString>(u"sub"_s) : std::nullopt;
    }
    return std::nullopt;
}

QMap<CSSPropertyID, QString> KTHTMLConverter::declaredCSSPropertyValues(const KTXMLItem &item)
{
    // Text nodes declare nothing themselves; what applies to them comes from their ancestors.
    if (!isElement(item))
        return {};
    const void *key = keyOf(item);
    if (const auto found = m_effectiveCSSPropertyValuesCache.constFind(key); found != m_effectiveCSSPropertyValuesCache.constEnd())
        return found.value();
    QMap<CSSPropertyID, QString> values;
    for (int raw = 0; raw <= 6; ++raw) {
        if (const auto value = cssPropertyValue(CSSPropertyID(raw), item))
            values.insert(CSSPropertyID(raw), *value);
    }
    m_effectiveCSSPropertyValuesCache.insert(key, values);
    return values;
}

QMap<CSSPropertyID, QString> KTHTMLConverter::inheritedCSSPropertyValues(const KTXMLItem &item)
{
    // Iterative up the ancestors: the chain is as deep as the document's nesting.
    QList<std::shared_ptr<KTXMLItem>> ancestors;
    for (auto parent = item.parent(); parent && parent->libXMLNode(); parent = parent->parent())
        ancestors.prepend(parent);
    // Inserting a map replaces the keys already present, so going from the outermost ancestor
    // inwards lets the nearest declaration win. A span styled "font-style: normal" inside an i
    // element ends up normal. Each property is passed down this way, vertical-align included,
    // which is how the text inside sup learns that it is raised.
    QMap<CSSPropertyID, QString> values;
    for (const auto &ancestor : std::as_const(ancestors))
        values.insert(declaredCSSPropertyValues(*ancestor));
    values.insert(declaredCSSPropertyValues(item));
    return values;
}

// Turns a CSS line height into an absolute one. At font size 16, "1.5", "1.5em", "150%" and "18pt"
// all give 24, while "20px" gives 20 whatever the font size.
std::optional<double> KTHTMLConverter::lineHeight(const QString &value, double fontSize)
{
    const QString text = value.trimmed().toLower();
    qsizetype end = 0;
    while (end < text.size() && (text.at(end).isDigit() || text.at(end) == u'.'))
        ++end;
    bool ok = false;
    const double number = text.left(end).toDouble(&ok);
    // "normal" has no leading digits and fails to parse; zero is refused as well. In both cases
    // the caller sets no line height.
    if (!ok || !(number > 0))
        return std::nullopt;
    const QString unit = text.mid(end);
    if (unit.isEmpty() || unit == u"em"_s)
        return number * fontSize;
    if (unit == u"%"_s)
        return number / 100.0 * fontSize;
    if (unit == u"px"_s)
        return number;
    if (unit == u"pt"_s)
        return number * 96.0 / 72.0;
    return std::nullopt;
}

// Works out both formats of a node and stores them as one cache entry. The size has to be final,
// with any reduction for super- or subscript, before the fonts and the line height are derived
// from it.
void KTHTMLConverter::computeAttributes(const KTXMLItem &item)
{
    const QMap<CSSPropertyID, QString> values = inheritedCSSPropertyValues(item);

    double size = DefaultFontSize;
    if (const auto found = values.constFind(CSSPropertyID::fontSize); found != values.constEnd()) {
        const bool points = found.value().endsWith(u"pt"_s);
        static const QString digitsAndPoint = u"0123456789."_s;
        QString number = found.value();
        // Strips whatever surrounds the number: "18pt" leaves 18, which becomes 18 * 96 / 72 = 24,
        // and "16px" leaves 16. "medium" leaves nothing, fails to parse and keeps the default of
        // 12.
        while (!number.isEmpty() && !digitsAndPoint.contains(number.front()))
            number.remove(0, 1);
        while (!number.isEmpty() && !digitsAndPoint.contains(number.back()))
            number.chop(1);
        bool ok = false;
        const qlonglong whole = number.toLongLong(&ok);
        if (ok)
            size = points ? double(whole) * 96.0 / 72.0 : double(whole);
    }

    std::optional<int> superscript;
    const QString verticalAlign = values.value(CSSPropertyID::verticalAlign);
    if (verticalAlign == u"super"_s || verticalAlign == u"sub"_s) {
        superscript = verticalAlign == u"super"_s ? 1 : -1;
        // The rounding evens out the inexact factor: 12 scales to 9.999999999996 and becomes 10.
        size = roundedToHundredths(size * SuperscriptScale);
    }

    // Stays empty when no decoration is declared. A declared "none" gives the pair 0, 0 instead,
    // which switches both lines off explicitly.
    std::optional<std::pair<int, int>> decoration;
    if (values.contains(CSSPropertyID::textDecorationLine)) {
        static const QRegularExpression whitespace(u"\\s+"_s);
        const QStringList words = values.value(CSSPropertyID::textDecorationLine).split(whitespace, Qt::SkipEmptyParts);
        decoration = std::pair(words.contains(u"line-through"_s) ? 1 : 0, words.contains(u"underline"_s) ? 1 : 0);
    }

    // Used only if neither a requested family nor the fallback family is in the font database.
    QFont font = platform::FontManager::systemFont(size);
    QStringList families = values.value(CSSPropertyID::fontFamily, FallbackFontFamily).split(u',');
    // Added at the end, so the fallback is tried after the families the style asks for.
    families.append(FallbackFontFamily);
    for (const QString &candidate : std::as_const(families)) {
        // Blanks go first: in ' "Open Sans"' the leading one would otherwise shield the quote from
        // being stripped.
        const QString family = trimmedOf(trimmedOf(candidate, u" \t"_s), u"'\""_s);
        if (const auto found = fontNamed(family, size)) {
            font = *found;
            break;
        }
    }
    const QString weight = values.value(CSSPropertyID::fontWeight);
    bool weightIsNumber = false;
    const qlonglong weightNumber = weight.toLongLong(&weightIsNumber);
    // Takes "bold", "bolder" and numbers from 700 up; 600 stays regular. With no weight declared
    // the string is empty and neither test holds.
    if ((weightIsNumber && weightNumber >= 700) || weight.startsWith(u"bold"_s))
        font = platform::FontManager::convertFontToHaveTrait(font, platform::FontTrait::Bold);
    const QString style = values.value(CSSPropertyID::fontStyle);
    if (style == u"italic"_s || style == u"oblique"_s)
        font = platform::FontManager::convertFontToHaveTrait(font, platform::FontTrait::Italic);
    // A kerning of 0 turns pair kerning off.
    font.setKerning(false);

    QTextBlockFormat paragraph;
    paragraph.setAlignment(Qt::AlignLeading);
    paragraph.setTabPositions({});
    paragraph.setLayoutDirection(Qt::LeftToRight);
    // QTextBlockFormat has no field for a repeating tab interval, so it is carried as a custom
    // property beside an empty list of tab stops.
    paragraph.setProperty(platform::AttributedString::TabIntervalProperty, TabInterval);
    // Compatibility mode leaves line heights out altogether. Otherwise relative ones use the
    // reduced size: a superscript at 12 with line height 1.5 gets 10 * 1.5 = 15.
    if (!m_appKitCompatibilityMode && values.contains(CSSPropertyID::lineHeight)) {
        if (const auto height = lineHeight(values.value(CSSPropertyID::lineHeight), size))
            paragraph.setLineHeight(*height, QTextBlockFormat::FixedHeight);
    }

    QTextCharFormat character;
    character.setFont(font, QTextCharFormat::FontPropertiesAll);
    // Must follow setFont(), which with FontPropertiesAll writes the font's own underline and
    // strike-out over whatever was set before.
    if (decoration) {
        character.setFontStrikeOut(decoration->first == 1);
        character.setFontUnderline(decoration->second == 1);
    }
    if (superscript) {
        // The size is already reduced; Qt's own super- and subscript alignment would shrink it once more when
        // drawing, so the text is raised or lowered by a baseline offset instead.
        character.setProperty(SuperscriptProperty, *superscript);
        character.setBaselineOffset(*superscript > 0 ? 33.0 : -20.0);
    }
    // A zero stroke width draws no outline (Qt would draw a zero-width pen as a one-pixel line): no text outline
    // is set, only the width kept.
    character.setProperty(StrokeWidthProperty, 0.0);
    m_effectiveAttributesCache.insert(keyOf(item), Attributes {character, paragraph});
}

// Attributes are computed once per node; each further request, through whichever wrapper of that
// node, is answered from the cache.
QTextCharFormat KTHTMLConverter::effectiveAttributes(const KTXMLItem &item)
{
    const void *key = keyOf(item);
    if (!m_effectiveAttributesCache.contains(key))
        computeAttributes(item);
    return m_effectiveAttributesCache.value(key).character;
}

QTextBlockFormat KTHTMLConverter::paragraphStyle(const KTXMLItem &item)
{
    // Called for its side effect of filling the cache entry read below; the character format it
    // returns is not needed.
    effectiveAttributes(item);
    return m_effectiveAttributesCache.value(keyOf(item)).paragraph;
}
