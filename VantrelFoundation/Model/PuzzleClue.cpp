/*
 * Renders a crossword clue for web content and for Qt's rich text, and converts it to and from
 * JSON. displayHTML() and the HTML branch of displayText() share clueHTML(), which assembles the
 * style, reworks and sanitizes the body and wraps it in a flex element. displayText() then parses
 * that result into characters and format ranges, while a clue without HTML is put together there
 * as plain characters. Numbers are stored from zero but shown and coded from one. Decoding
 * rebuilds the grid word from two cell offsets, so the context's width and direction must be set
 * before a clue is decoded.
 */
#include "PuzzleClue.h"

#include <VantrelFoundation/Model/ClueMarkupSanitizer.h>
#include <VantrelFoundation/Model/CrosswordPuzzle_p.h>
#include <VantrelFoundation/Model/JsonCoding.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <KTFoundation/Markup/KTMarkupUtilities.h>
#include <KTFoundation/Strings/KTSmartPunctuation.h>
#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTUIKit/Extensions/KTFontExtensions.h>
#include <Platform/Core/Resources/Bundle.h>

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <limits>

using namespace ModelJson;

namespace
{

QString localized(const QString &key)
{
    return platform::Bundle::forLibrary(QStringLiteral("VantrelFoundation")).localizedString(key);
}

// Typographic punctuation for the plain clue where it is shown as prose.
QString smartened(const QString &text)
{
    return ktStringBySmarteningPunctuation(text);
}

const QRegularExpression &imageTagExpression()
{
    // The word boundary keeps out longer tag names that merely begin with "img". Being a
    // function-local static, the pattern is built once, on first use.
    static const QRegularExpression expression(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    return expression;
}

const QRegularExpression &altAttributeExpression()
{
    // Group 1 holds a double-quoted value and group 2 a single-quoted one; only one of them takes
    // part in a match, so callers must find out which before reading it.
    static const QRegularExpression expression(QStringLiteral("\\balt\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"), QRegularExpression::CaseInsensitiveOption);
    return expression;
}

const QRegularExpression &depictionAltExpression()
{
    // Matches only an alternative text that breaks off right after "Depiction of ", where the
    // quote follows at once and the subject is absent.
    static const QRegularExpression expression(QStringLiteral("alt=[\"']Depiction of [\"']"));
    return expression;
}

const QRegularExpression &importantNoteExpression()
{
    static const QRegularExpression expression(QStringLiteral("^.*\\*.*puzzle has an important note.*\\*"));
    return expression;
}

const QString ImportantNoteMarker = QStringLiteral("puzzle has an important note");
// Stands in for the number separator while displayText() has its HTML parsed. It must stay free of
// markup characters and white space, so that it comes out of the parser in one piece.
const QString SeparatorToken = QStringLiteral("_com.fenwary.separator_");

// HTML text (possibly with tags and references) as the value of an attribute.
QString attributeValueFromMarkup(const QString &markup)
{
    // Tags are stripped before references are decoded: the other way round, an escaped less-than
    // sign in the clue would turn into a tag and be stripped with the words around it.
    const QString plain = ktStringWithDecodedEntitiesConvertingCarets(ktStringByStrippingHTMLTags(markup), KTCaretConversion::Convert);
    return ktStringByEscapingHTMLAttributeEntities(ktStringByTrimmingWhitespaceAndNewlines(plain));
}

// Never fetches: remote images in downloaded clues must not reach the network or the disk.
class ResourceFreeTextDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

QColor controlTextColor()
{
    // The palette needs a QGuiApplication. With a QCoreApplication, or no application object at
    // all, the cast gives null and the text is black.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::Active, QPalette::Text);
    return QColor(Qt::black);
}

[[noreturn]] void throwCorrupted(const char *key, const QString &description)
{
    throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {QString::fromLatin1(key)}, description);
}

} // namespace

// Trims the text, then delegates; the tag selects the private constructor, which stores its
// arguments untouched and which fromJSON() calls directly to keep the text as read.
PuzzleClue::PuzzleClue(QString clueText, std::optional<QString> htmlText, qint64 number, std::shared_ptr<const PuzzleWord> gridWord)
    : PuzzleClue(DecodedTag {}, crosswordpuzzle::trimmed(std::move(clueText)), std::move(htmlText), number, std::move(gridWord))
{
}

PuzzleClue::PuzzleClue(DecodedTag, QString text, std::optional<QString> htmlText, qint64 number, std::shared_ptr<const PuzzleWord> gridWord)
    : m_text(std::move(text))
    , m_htmlText(std::move(htmlText))
    , m_number(number)
    , m_gridWord(std::move(gridWord))
{
    // The direction methods and toJSON() dereference the word without testing it, so a clue must
    // always be given one.
    Q_ASSERT(m_gridWord);
}

PuzzleClue::~PuzzleClue() = default;

QString PuzzleClue::accessibilityDescription() const
{
    const QString direction = localized(m_gridWord->isDown() ? QStringLiteral("down") : QStringLiteral("across"));
    return QString::number(displayNumber()) + u' ' + direction + QStringLiteral(", ") + m_text;
}

quint32 PuzzleClue::directionForAppleScript() const
{
    return m_gridWord->isDown() ? 0x446F776EU : 0x61587373U;
}

QString PuzzleClue::debugDescription() const
{
    return QStringLiteral("<PuzzleClue>: ") + m_text;
}

std::shared_ptr<PuzzleClue> PuzzleClue::copy() const
{
    return std::make_shared<PuzzleClue>(m_text, m_htmlText, m_number, m_gridWord);
}

QString PuzzleClue::directionalSymbol(bool include) const
{
    if (!include)
        return {};
    return localized(m_gridWord->isDown() ? QStringLiteral("d") : QStringLiteral("a"));
}

// Works on each image tag separately. For the plain clue "Capital", an alternative text "Map"
// becomes "Map" followed by the localized plain-clue note, an empty one becomes the note alone,
// and one that already reads "capital" in any letter case stays as it is. An empty plain clue
// leaves the HTML unchanged.
QString PuzzleClue::addingPlainTextToImageDescriptions(const QString &html) const
{
    const QString plain = smartened(m_text);
    if (plain.isEmpty())
        return html;
    // Escaped after the clue has been put in, because the result lands inside a quoted attribute,
    // where a quote in the clue would end the value early.
    const QString description
        = ktStringByEscapingHTMLAttributeEntities(localized(QStringLiteral("(Plain text clue: %@)")).replace(QStringLiteral("%@"), plain));

    QList<QRegularExpressionMatch> matches;
    for (auto it = imageTagExpression().globalMatch(html); it.hasNext();)
        matches.append(it.next());

    // From the last match to the first, so earlier ranges stay valid.
    QString result = html;
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        QString tag = match->captured(0);
        const QRegularExpressionMatch alt = altAttributeExpression().match(tag);
        if (alt.hasMatch()) {
            // A start of -1 means the group took no part in the match. Testing the start rather
            // than the text keeps an empty double-quoted value in group 1.
            const int group = alt.capturedStart(1) >= 0 ? 1 : 2;
            const QString value = ktStringByTrimmingWhitespaceAndNewlines(alt.captured(group));
            if (value.compare(plain, Qt::CaseInsensitive) != 0) {
                const QString newValue = value.isEmpty() ? description : value + u' ' + description;
                tag.replace(alt.capturedStart(group), alt.capturedLength(group), newValue);
            }
        } else {
            // Position 4 is just behind "<img", so the new attribute precedes whatever attributes
            // the tag already has.
            tag.insert(4, QStringLiteral(" alt=\"") + description + u'"');
        }
        result.replace(match->capturedStart(0), match->capturedLength(0), tag);
    }
    return result;
}

QString PuzzleClue::displayHTML(const QFont &font, bool includeDirectionalSymbol, const QString &numberClueSeparator, const QString &additionalCSSProperties,
    bool /*forPrinting*/, bool /*isHighlighted*/, bool forMainClueArea) const
{
    return clueHTML(font, includeDirectionalSymbol, numberClueSeparator, additionalCSSProperties, forMainClueArea, StyleTarget::webContent);
}

QString PuzzleClue::clueHTML(const QFont &font, bool includeDirectionalSymbol, const QString &numberClueSeparator, const QString &additionalCSSProperties,
    bool forMainClueArea, StyleTarget target) const
{
    const QString symbol = directionalSymbol(includeDirectionalSymbol);
    // Nothing is inserted between the caller's CSS and the font family, so non-empty additional
    // properties must end with their own semicolon.
    QString style = additionalCSSProperties + QStringLiteral(" font-family: ");
    if (target == StyleTarget::webContent) {
        // Web content knows the system font as "-apple-system" and other faces by their PostScript names.
        const auto css = ktCssProperties(font);
        style += css.value(QStringLiteral("font-family"), QStringLiteral("-apple-system")) + u';';
        if (!forMainClueArea)
            style += QStringLiteral(" font-size: ") + css.value(QStringLiteral("font-size")) + u';';
    } else {
        // Qt's rich text knows neither name: it takes the family the font resolves to, and sizes in points
        // where web content's pixel is a point.
        // Written unquoted: Qt's style parser reads entity-escaped quotes literally. Family names are words,
        // spaces and hyphens; anything else could end the declaration.
        QString family = platform::FontManager::familyName(font).value_or(font.family());
        family.removeIf([](QChar c) { return !(c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.'); });
        style += family + u';';
        // A font sized in pixels reports a point size of -1, which leads to the pixel branch
        // below.
        if (!forMainClueArea && font.pointSizeF() > 0)
            style += QStringLiteral(" font-size: ") + ktShortestDecimalWithFraction(font.pointSizeF()) + QStringLiteral("pt;");
        else if (!forMainClueArea)
            style += QStringLiteral(" font-size: ") + QString::number(font.pixelSize()) + QStringLiteral("px;");
    }

    // Plain text is text, never markup.
    const QString source = m_htmlText.value_or(m_text);
    QString body = m_htmlText ? *m_htmlText : escapedHTMLText(m_text);

    if (body.contains(ImportantNoteMarker)) {
        const QStringList pieces = body.split(u'*', Qt::SkipEmptyParts);
        // Three non-empty pieces mean text, note and picture, as in "Bird*This puzzle has an
        // important note*" followed by an image. With nothing before the first asterisk only two
        // pieces remain, and the note is cut out instead.
        if (pieces.size() == 3 && pieces[1].contains(ImportantNoteMarker)) {
            // The text before the note becomes the alternative text of the picture after it.
            body = pieces[2];
            body.replace(depictionAltExpression(), QStringLiteral("alt=\"") + attributeValueFromMarkup(pieces[0]) + u'"');
        } else {
            // The greedy pattern removes everything from the start of the text through the last
            // asterisk on that line, so "*This puzzle has an important note* Bird" leaves " Bird".
            body.remove(importantNoteExpression());
        }
    }
    // Done before sanitizing, so that the rewritten image tags pass through the same filter as the
    // rest of the body.
    body = addingPlainTextToImageDescriptions(body);
    // Clue markup comes from downloaded files: keep only what a clue legitimately carries.
    body = sanitizedClueMarkup(body);
    // HTML would show a newline as a mere space.
    body.replace(u'\n', QStringLiteral("<br>"));

    // Looks at the clue as stored, not at the body, so the alignment does not depend on what
    // sanitizing kept.
    const QString align = source.contains(QStringLiteral("<img")) ? QStringLiteral("center") : QStringLiteral("baseline");
    const QString cluePart = QStringLiteral("<span class='clueNumber'>") + QString::number(displayNumber()) + symbol
        + QStringLiteral(".</span><span class='clueNumberSpacer'>") + numberClueSeparator + QStringLiteral("</span><span class='clueText'>") + body
        + QStringLiteral("</span>");
    const QString escapedStyle = ktStringByEscapingHTMLAttributeEntities(style);
    if (forMainClueArea)
        return QStringLiteral("<div class='clue' style='display: flex; align-items: ") + align + QStringLiteral("; ") + escapedStyle + QStringLiteral("'>")
            + cluePart + QStringLiteral("</div>");
    return QStringLiteral("<span class='clue' style='display: flex; align-items: ") + align + QStringLiteral("; background-color: transparent; ") + escapedStyle
        + QStringLiteral("'>") + cluePart + QStringLiteral("</span>");
}

PuzzleClue::DisplayText PuzzleClue::displayText(const QFont &font, bool includeDirectionalSymbol, const QString &numberClueSeparator,
    const QString &additionalCSSProperties, bool /*forPrinting*/, bool /*isHighlighted*/, bool forMainClueArea) const
{
    DisplayText result;
    if (m_htmlText) {
        // The token takes the separator's place until parsing is over; a tab or a run of spaces
        // put in directly would be collapsed as HTML white space.
        QString html = clueHTML(font, includeDirectionalSymbol, SeparatorToken, additionalCSSProperties, forMainClueArea, StyleTarget::qtRichText);
        html.replace(u'\n', QStringLiteral("<br>"));
        // Flex layout is not part of the CSS that Qt's rich text supports.
        html.remove(QStringLiteral("display: flex;"));

        ResourceFreeTextDocument document;
        document.setDefaultFont(font);
        document.setHtml(html);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.isValid())
                    continue;
                QString text = fragment.text();
                // Must come before the range is recorded, since the swap changes the length: with
                // two spaces as separator, "1.", the token and "Bird" become 8 characters, and the
                // range covers exactly those 8.
                ktReplaceOccurrencesOfString(text, SeparatorToken, numberClueSeparator);
                QTextCharFormat format = fragment.charFormat();
                format.clearProperty(QTextFormat::FontKerning);
                format.clearProperty(QTextFormat::FontLetterSpacing);
                format.clearProperty(QTextFormat::FontLetterSpacingType);
                format.clearProperty(QTextFormat::TextOutline);
                // The range starts at the current end of the text, so it has to be appended before
                // the fragment's characters are.
                result.formats.append(QTextLayout::FormatRange {int(result.text.size()), int(text.size()), format});
                result.text += text;
            }
            if (block.next().isValid())
                result.text += u'\n';
        }
        if (result.text.endsWith(u'\n'))
            result.text.chop(1);
    } else {
        // The clue numbered 11, going down, with a single space as separator, reads "12d. Text"
        // where the localized symbol is "d". No HTML is involved, so the additional CSS has no
        // effect here.
        result.text = QString::number(displayNumber()) + directionalSymbol(includeDirectionalSymbol) + u'.' + numberClueSeparator + smartened(m_text);
        QTextCharFormat format;
        format.setFont(font);
        result.formats.append(QTextLayout::FormatRange {0, int(result.text.size()), format});
    }
    const QColor color = controlTextColor();
    for (QTextLayout::FormatRange &range : result.formats) {
        // Chopping the final newline can leave a range reaching past the end. One starting at 5
        // with length 4 in a text of 8 characters is cut to 3, and ranges left without characters
        // are dropped below.
        range.length = std::min<int>(range.length, int(result.text.size()) - range.start);
        range.format.setForeground(color);
    }
    result.formats.removeIf([](const QTextLayout::FormatRange &range) { return range.length <= 0; });
    return result;
}

Json PuzzleClue::toJSON(const CrosswordCodingContext *context) const
{
    Json json = Json::object();
    // Added as unsigned because signed overflow is undefined: the largest number wraps to the
    // smallest, a value fromJSON() refuses.
    json["num"] = qint64(quint64(m_number) + 1);
    json["text"] = fromQString(m_text);
    json["html"] = m_htmlText ? fromQString(*m_htmlText) : Json(nullptr);
    if (!context)
        throw PuzzleClueError(PuzzleClueError::Code::missingContextError);
    json["start"] = m_gridWord->startingSquare().cellOffset(context->gridWidth);
    json["end"] = m_gridWord->endingSquare().cellOffset(context->gridWidth);
    return json;
}

std::shared_ptr<PuzzleClue> PuzzleClue::fromJSON(const Json &json, CrosswordCodingContext *context)
{
    const qint64 shownNumber = decodeMember(json, "num", decodeInt64);
    // Subtracting 1 from the smallest value, as done below, would overflow.
    if (shownNumber == std::numeric_limits<qint64>::min())
        throwCorrupted("num", QStringLiteral("Clue number out of range."));
    QString text = decodeMember(json, "text", decodeString);
    std::optional<QString> html;
    // A missing, null or non-string member counts as no HTML. HTML equal to the text is dropped
    // too, so the clue is then displayed as plain text.
    if (const Json *member = optionalMember(json, "html"); member && member->is_string()) {
        html = decodeString(*member);
        if (*html == text)
            html.reset();
    }
    if (!context)
        throw PuzzleClueError(PuzzleClueError::Code::missingContextError);
    const qint64 start = decodeMember(json, "start", decodeInt64);
    const qint64 end = decodeMember(json, "end", decodeInt64);

    const qint64 width = context->gridWidth;
    // The width is a divisor below, so zero must be refused before any offset is split into column
    // and row.
    if (width <= 0)
        throwCorrupted("start", QStringLiteral("Grid width %1 cannot place a clue.").arg(width));
    const bool isDown = context->clueDirection == PuzzleFocusDirection::down;
    qint64 span = 0;
    qint64 length = 0;
    // A down word is measured in rows, an across word in columns, both ends included. In a grid 15
    // wide, start 32 is column 2 of row 2: across to 36 gives 6 - 2 + 1 = 5 squares, down to 77
    // gives 5 - 2 + 1 = 4.
    if (__builtin_sub_overflow(isDown ? end / width : end % width, isDown ? start / width : start % width, &span) || __builtin_add_overflow(span, 1, &length))
        throwCorrupted("end", QStringLiteral("Clue length out of range."));

    const qint64 number = shownNumber - 1;
    auto word = std::make_shared<const PuzzleWord>(GridPosition {start % width, start / width}, length, context->clueDirection, number, context->nextClueIndex);
    // Advances only once the word exists, so a clue rejected by the checks above uses up no index.
    context->nextClueIndex += 1;
    // The tagged constructor is private, which puts it out of reach of std::make_shared.
    return std::shared_ptr<PuzzleClue>(new PuzzleClue(DecodedTag {}, std::move(text), std::move(html), number, std::move(word)));
}
