/*
 * Writes a solving step as compact text and reads it back, alone or inside JSON. Writing goes from
 * the step to each action, which appends its code and, for the kinds over squares, a parameter
 * list whose values are escaped. Reading runs in the opposite order: the text is cut at the
 * separators first and values are unescaped last, so an escaped separator can't split anything.
 * The two directions have to change together, because stored text must keep its meaning. Errors
 * are raised while one action is parsed; the step's text reader skips such an action, whereas the
 * JSON reader lets the error reach its caller.
 */
#include "SolvingStep.h"

#include <KTFoundation/Errors/KTDecodingError.h>
#include <VantrelFoundation/Model/JsonCoding.h>

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

using namespace ModelJson;

namespace
{

constexpr QChar EscapeCharacter = u'\\';

// Defined for the four kinds that isParameterKind() accepts. appendShorthandDescription() returns
// early for the other kinds, so they don't get here.
QChar codeLetter(SolvingStep::Action::Kind kind)
{
    switch (kind) {
    case SolvingStep::Action::Kind::change:
        return u'e';
    case SolvingStep::Action::Kind::check:
        return u'c';
    case SolvingStep::Action::Kind::reveal:
        return u's';
    case SolvingStep::Action::Kind::foundEntry:
        return u'f';
    default:
        break;
    }
    // Reaching this point is undefined behaviour in a release build, so a new kind with parameters
    // needs its own case above.
    Q_UNREACHABLE();
    return {};
}

bool isParameterKind(SolvingStep::Action::Kind kind)
{
    return kind == SolvingStep::Action::Kind::change || kind == SolvingStep::Action::Kind::check || kind == SolvingStep::Action::Kind::reveal
        || kind == SolvingStep::Action::Kind::foundEntry;
}

// Characters that would split a value or be lost: the separators of the form and control characters (a
// piece holding one is not readable at all).
bool needsEscape(QChar c)
{
    // "/" and ")" need no escape: a position is cut off at ":" before its slash is looked for, and
    // just one ")" is removed, at the very end of the list.
    const char16_t u = c.unicode();
    return u < 0x20 || u == u',' || u == u':' || u == u';';
}

// Lowercase digits give -1 on purpose: the writer emits uppercase, so a stored "\2c" stays three
// ordinary characters.
int upperHexDigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The character a backslash at `i` stands for when it begins one of the escapes the writer makes (two
// uppercase hexadecimal digits naming an escaped character or the backslash), else nothing. Texts stored
// before the escape existed hold backslashes as themselves: only these exact forms are taken as escapes.
std::optional<QChar> escapedCharacterAt(QStringView text, qsizetype i)
{
    // Both digits must lie inside the text; the size test runs before they are read, so a
    // backslash among the last two characters is plain text.
    if (text[i] != EscapeCharacter || i + 2 >= text.size())
        return std::nullopt;
    const int high = upperHexDigitValue(text[i + 1]);
    const int low = upperHexDigitValue(text[i + 2]);
    if (high < 0 || low < 0)
        return std::nullopt;
    // "\2C" gives 2 * 16 + 12 = 44, the comma, and is accepted. "\41" gives 65, the letter A,
    // which the writer never escapes, so it is left as text.
    const QChar c(char16_t(high * 16 + low));
    if (!needsEscape(c) && c != EscapeCharacter)
        return std::nullopt;
    return c;
}

void appendInteger(QString &out, qint64 number)
{
    // The longest result is 20 units, a minus sign and 19 digits. Digits are filled in from the
    // back, since the division yields the lowest one first.
    char16_t buffer[24];
    char16_t *end = buffer + std::size(buffer);
    char16_t *p = end;
    // Work in unsigned so the most negative number has a magnitude too.
    quint64 magnitude = number < 0 ? quint64(0) - quint64(number) : quint64(number);
    // The body runs at least once, so zero is written as "0" and not as nothing.
    do {
        *--p = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0)
        *--p = u'-';
    out.append(reinterpret_cast<const QChar *>(p), end - p);
}

// A value that already looks like an escape survives the round trip: the three characters \2C are
// written as \5C2C, and unescapedValue() turns \5C back into the backslash and copies 2C as it
// stands.
void appendEscapedValue(QString &out, const QString &value)
{
    const auto special = [](QChar c) { return needsEscape(c) || c == EscapeCharacter; };
    if (std::none_of(value.cbegin(), value.cend(), special)) {
        out.append(value);
        return;
    }
    static constexpr char16_t hexDigits[] = u"0123456789ABCDEF";
    const auto appendEscape = [&out](QChar c) {
        out.append(EscapeCharacter);
        // The shift yields a valid index because the highest character escaped is the backslash,
        // 0x5C; a wider needsEscape() reaching 0x100 would run past the table.
        out.append(QChar(hexDigits[c.unicode() >> 4]));
        out.append(QChar(hexDigits[c.unicode() & 0xF]));
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash stays itself unless what follows it would read as an escape (hexadecimal digits are
        // never escaped, so the value's own next characters are what the reader will see).
        if (needsEscape(c) || (c == EscapeCharacter && escapedCharacterAt(value, i)))
            appendEscape(c);
        else
            out.append(c);
    }
}

// Turns the writer's escapes back into their characters; any other backslash is the character itself.
QString unescapedValue(QStringView text)
{
    if (!text.contains(EscapeCharacter))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const std::optional<QChar> escaped = escapedCharacterAt(text, i)) {
            result.append(*escaped);
            // Together with the loop's own increment this passes all three characters. The
            // restored backslash is not looked at again, otherwise "\5C2C" would end up as a
            // comma.
            i += 2;
            continue;
        }
        result.append(text[i]);
    }
    return result;
}

// A signed decimal: an optional "+" or "-", then one or more ASCII digits, nothing else, no overflow.
std::optional<qint64> parseInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    // Covers both the empty text and a lone sign.
    if (i == text.size())
        return std::nullopt;
    quint64 magnitude = 0;
    // The negative range reaches one further than the positive one, so the limit depends on the
    // sign.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        const quint64 digit = u - u'0';
        // Tests before multiplying, so the magnitude can't wrap. For a positive number at
        // 922337203685477580, a next digit 7 passes (the bound is equal), while 8 lowers the bound
        // to 922337203685477579 and is refused.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The smallest number is returned directly because its magnitude doesn't fit in qint64 and so
    // can't be negated there.
    if (negative)
        return magnitude == quint64(std::numeric_limits<qint64>::max()) + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

// Being marked as not returning lets parsePosition() end in this call without a return value.
[[noreturn]] void throwCorrupted(const QString &description)
{
    throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, description);
}

GridPosition parsePosition(QStringView text)
{
    const qsizetype slash = text.indexOf(u'/');
    // Exactly one slash is required: "3/0" is column 3, row 0, while "3" and "1/2/3" are refused.
    // Signed numbers pass, and no check against a grid's size happens here.
    if (slash >= 0 && text.indexOf(u'/', slash + 1) < 0) {
        const auto column = parseInteger(text.first(slash));
        const auto row = parseInteger(text.sliced(slash + 1));
        if (column && row)
            return GridPosition {*column, *row};
    }
    throwCorrupted(QStringLiteral("Malformed position: ") + text);
}

QList<SolvingStep::ActionParameter> parseParameters(QStringView rest)
{
    if (!rest.startsWith(u"@("))
        throwCorrupted(QStringLiteral("Malformed position argument string"));
    QStringView inner = rest.sliced(2);
    // A missing closing parenthesis is accepted.
    if (inner.endsWith(u')'))
        inner.chop(1);
    QList<SolvingStep::ActionParameter> parameters;
    // "@()" is a valid empty list, the form written for a check or reveal of no squares.
    if (inner.isEmpty())
        return parameters;
    parameters.reserve(inner.count(u',') + 1);
    qsizetype start = 0;
    // Each round handles one piece, including an empty one: "3/0," leaves an empty last piece,
    // which parsePosition() rejects, and with it the whole action.
    while (true) {
        const qsizetype comma = inner.indexOf(u',', start);
        const QStringView piece = inner.sliced(start, (comma < 0 ? inner.size() : comma) - start);
        const qsizetype colon = piece.indexOf(u':');
        SolvingStep::ActionParameter parameter;
        if (colon < 0) {
            // Without a colon the value stays absent, whereas "3/0:" yields an empty value. Both
            // forms are written back as they were read.
            parameter.gridPosition = parsePosition(piece);
        } else {
            parameter.gridPosition = parsePosition(piece.first(colon));
            QStringView value = piece.sliced(colon + 1);
            // Parts after a second ":" are dropped.
            const qsizetype secondColon = value.indexOf(u':');
            if (secondColon >= 0)
                value = value.first(secondColon);
            // Unescaping must come after the cuts at "," and ":", or a restored separator would be
            // taken for a real one.
            parameter.value = unescapedValue(value);
        }
        parameters.append(std::move(parameter));
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return parameters;
}

// True when the text's first user-perceived character is exactly its first code unit.
bool firstCharacterIsSingleUnit(QStringView text)
{
    if (text.size() < 2 || text[1].unicode() < 0x300)
        return true; // nothing below U+0300 extends a preceding character
    // An "e" followed by the combining accent U+0301 has its first boundary at 2, so it is not the
    // code letter "e".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), text.size());
    return finder.toNextBoundary() == 1;
}

} // namespace

// The value is set even when empty, so the colon is still written.
SolvingStep::Action SolvingStep::Action::change(GridPosition position, const QString &value)
{
    return withParameters(Kind::change, {ActionParameter {position, value}});
}

SolvingStep::Action SolvingStep::Action::foundEntry(GridPosition position, const QString &value)
{
    return withParameters(Kind::foundEntry, {ActionParameter {position, value}});
}

// Order and duplicates are kept as given, and the absent values mean no colon is written.
SolvingStep::Action SolvingStep::Action::check(const QList<GridPosition> &positions)
{
    QList<ActionParameter> parameters;
    parameters.reserve(positions.size());
    for (const GridPosition &position : positions)
        parameters.append(ActionParameter {position, std::nullopt});
    return withParameters(Kind::check, std::move(parameters));
}

SolvingStep::Action SolvingStep::Action::reveal(const QList<GridPosition> &positions)
{
    QList<ActionParameter> parameters;
    parameters.reserve(positions.size());
    for (const GridPosition &position : positions)
        parameters.append(ActionParameter {position, std::nullopt});
    return withParameters(Kind::reveal, std::move(parameters));
}

// The kind is checked by an assertion, which release builds normally leave out. Parameters given
// to another kind would be held in memory but missing from the shorthand.
SolvingStep::Action SolvingStep::Action::withParameters(Kind kind, QList<ActionParameter> parameters)
{
    Q_ASSERT(isParameterKind(kind));
    Action action(kind);
    action.m_parameters = std::move(parameters);
    return action;
}

// The text is written back without escaping. Pieces cut by fromShorthand() contain no ";", so they
// join into a step again unchanged.
SolvingStep::Action SolvingStep::Action::unknown(const QString &text)
{
    Action action(Kind::unknown);
    action.m_unknownText = text;
    return action;
}

bool SolvingStep::Action::hasParameters() const
{
    return isParameterKind(m_kind);
}

const QSet<QChar> &SolvingStep::Action::retiredNavigationActionCodes()
{
    static const QSet<QChar> codes {u'j', u'['};
    return codes;
}

void SolvingStep::Action::appendShorthandDescription(QString &out) const
{
    switch (m_kind) {
    case Kind::unknown:
        out.append(m_unknownText);
        return;
    case Kind::stopTimer:
        out.append(u'\\');
        return;
    case Kind::startTimer:
        out.append(u'/');
        return;
    case Kind::resetTimer:
        out.append(u"/0");
        return;
    case Kind::reset:
        out.append(u'x');
        return;
    // These four kinds share the list form below, for example "c@(1/2,2/2)" for a check of two
    // squares.
    case Kind::change:
    case Kind::check:
    case Kind::reveal:
    case Kind::foundEntry:
        break;
    }
    out.append(codeLetter(m_kind));
    out.append(u"@(");
    bool first = true;
    for (const ActionParameter &parameter : m_parameters) {
        if (!first)
            out.append(u',');
        first = false;
        appendInteger(out, parameter.gridPosition.column);
        out.append(u'/');
        appendInteger(out, parameter.gridPosition.row);
        if (parameter.value) {
            out.append(u':');
            appendEscapedValue(out, *parameter.value);
        }
    }
    out.append(u')');
}

QString SolvingStep::Action::shorthandDescription() const
{
    QString out;
    appendShorthandDescription(out);
    return out;
}

SolvingStep::Action SolvingStep::Action::fromShorthandDescription(const QString &text)
{
    if (text.isEmpty())
        throwCorrupted(QStringLiteral("Empty shorthand string"));
    const char16_t first = text[0].unicode();
    const bool isCode = first == u'e' || first == u's' || first == u'c' || first == u'f' || first == u'x' || first == u'/' || first == u'\\';
    // Text with an unfamiliar start is preserved instead of refused. Once a code letter is
    // recognised, though, a malformed parameter list throws.
    if (!isCode || !firstCharacterIsSingleUnit(text))
        return unknown(text);
    const QStringView rest = QStringView(text).sliced(1);
    switch (first) {
    case u'e':
        return withParameters(Kind::change, parseParameters(rest));
    case u's':
        return withParameters(Kind::reveal, parseParameters(rest));
    case u'c':
        return withParameters(Kind::check, parseParameters(rest));
    case u'f':
        return withParameters(Kind::foundEntry, parseParameters(rest));
    // Anything after "x" is ignored, so such text is written back as plain "x".
    case u'x':
        return reset();
    case u'/':
        // The rest must be exactly "0" to mean a reset; "/" and also "/5" start the timer.
        return rest == QStringView(u"0") ? resetTimer() : startTimer();
    // Given the test above, the backslash is the one code left here, and what follows it is
    // ignored.
    default:
        return stopTimer();
    }
}

SolvingStep::SolvingStep(Action action)
    : m_actions {std::move(action)}
{
}

SolvingStep::SolvingStep(QList<Action> actions)
    : m_actions(std::move(actions))
{
}

SolvingStep::SolvingStep(std::initializer_list<Action> actions)
    : m_actions(actions)
{
}

// The three timer questions are independent: a step "/0;/" both resets and starts the timer. They
// don't tell the order of the actions, which callers have to take from the list.
bool SolvingStep::startsTimer() const
{
    return std::any_of(m_actions.cbegin(), m_actions.cend(), [](const Action &action) { return action.kind() == Action::Kind::startTimer; });
}

bool SolvingStep::stopsTimer() const
{
    return std::any_of(m_actions.cbegin(), m_actions.cend(), [](const Action &action) { return action.kind() == Action::Kind::stopTimer; });
}

bool SolvingStep::resetsTimer() const
{
    return std::any_of(m_actions.cbegin(), m_actions.cend(), [](const Action &action) { return action.kind() == Action::Kind::resetTimer; });
}

// The serial number is not part of this text. A step without actions gives the empty text, which
// fromShorthand() reads as nothing, not as an empty step.
QString SolvingStep::shorthandDescription() const
{
    QString out;
    bool first = true;
    for (const Action &action : m_actions) {
        if (!first)
            out.append(u';');
        first = false;
        action.appendShorthandDescription(out);
    }
    return out;
}

std::optional<SolvingStep> SolvingStep::fromShorthand(QStringView text)
{
    QList<Action> actions;
    qsizetype start = 0;
    // A start equal to the size is still allowed and yields an empty piece, which is skipped; the
    // following start lies past the end and stops the loop.
    while (start <= text.size()) {
        const qsizetype semicolon = text.indexOf(u';', start);
        const qsizetype end = semicolon < 0 ? text.size() : semicolon;
        const QStringView piece = text.sliced(start, end - start);
        // Has to advance before the checks below, since their "continue" would otherwise repeat
        // the same piece forever.
        start = end + 1;
        if (piece.isEmpty())
            continue;
        // Stored pieces are read as JSON string literals, and a raw control character makes such a literal
        // invalid; keep skipping those pieces so stored texts read as they always have.
        if (std::any_of(piece.cbegin(), piece.cend(), [](QChar c) { return c.unicode() < 0x20; }))
            continue;
        // Errors are caught per piece, so "e@(bad);/" still gives a step with the start action.
        try {
            actions.append(Action::fromShorthandDescription(piece.toString()));
        } catch (const KTDecodingError &) {
            // An unreadable piece is skipped; the caller only learns when no piece is readable.
        }
    }
    // Unknown actions count as readable, so a text of "j" alone gives a step.
    if (actions.isEmpty())
        return std::nullopt;
    return SolvingStep(std::move(actions));
}

void nlohmann::adl_serializer<SolvingStep::Action>::to_json(Json &json, const SolvingStep::Action &action)
{
    json = fromQString(action.shorthandDescription());
}

// Unlike fromShorthand(), a malformed action is an error here and is not skipped.
SolvingStep::Action nlohmann::adl_serializer<SolvingStep::Action>::from_json(const Json &json)
{
    return SolvingStep::Action::fromShorthandDescription(decodeString(json));
}

void to_json(Json &json, const SolvingStep &step)
{
    // Each action is its own array element, so nothing is joined or split at ";" in this form.
    Json actions = Json::array();
    for (const SolvingStep::Action &action : step.actions())
        actions.push_back(fromQString(action.shorthandDescription()));
    json = Json::object();
    json["a"] = std::move(actions);
    // The key is left out when there is no number, which the reader takes as absent.
    if (step.serverSerialNumber())
        json["s"] = *step.serverSerialNumber();
}

void from_json(const Json &json, SolvingStep &step)
{
    // An empty array is accepted and gives a step without actions.
    QList<SolvingStep::Action> actions = decodeMember(json, "a", [](const Json &array) {
        QList<SolvingStep::Action> decoded;
        decoded.reserve(qsizetype(decodeArray(array).size()));
        qsizetype index = 0;
        for (const Json &element : array) {
            decoded.append(nested(indexComponent(index++), [&] { return SolvingStep::Action::fromShorthandDescription(decodeString(element)); }));
        }
        return decoded;
    });
    std::optional<quint64> serial;
    if (const Json *member = optionalMember(json, "s"))
        serial = nested(QStringLiteral("s"), [&] { return decodeUInt64(*member); });
    // The target is replaced after both members have been decoded, so a failure leaves it
    // untouched. The serial number is set afterwards because the constructor doesn't take one.
    step = SolvingStep(std::move(actions));
    step.setServerSerialNumber(serial);
}
