/*
 * Reads Content-Type values and multipart bodies strictly, giving nothing at the first departure
 * from the expected form instead of guessing. A small cursor type steps through header text, and
 * one parameter loop built on it serves both the Content-Type header and each part's
 * Content-Disposition. The multipart parser first takes the boundary from the header, then walks
 * the body from delimiter to delimiter, collecting parts until the closing one.
 */
#include "FormParsing.h"

namespace vantrel::test
{

namespace
{

bool isTokenCharacter(char c)
{
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || extra.contains(c);
}

struct Reader
{
    // Held by reference, so the byte array must outlive the reader; callers pass a named variable,
    // not a temporary.
    const QByteArray &text;
    qsizetype at = 0;

    bool atEnd() const { return at >= text.size(); }
    void skipWhitespace()
    {
        while (!atEnd() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
    }
    QByteArray token()
    {
        const qsizetype start = at;
        while (!atEnd() && isTokenCharacter(text[at]))
            ++at;
        return text.mid(start, at - start);
    }
    // Returns the unescaped text and leaves the cursor after the closing quote. A missing opening
    // or closing quote, a raw line break or a backslash at the very end gives nothing.
    std::optional<QByteArray> quotedString()
    {
        if (atEnd() || text[at] != '"')
            return std::nullopt;
        ++at;
        QByteArray value;
        while (!atEnd()) {
            const char c = text[at++];
            if (c == '"')
                return value;
            if (c == '\\') {
                if (atEnd())
                    return std::nullopt;
                // The character after a backslash is taken literally, so an escaped quote does not
                // end the value.
                value += text[at++];
            } else if (c == '\r' || c == '\n') {
                return std::nullopt;
            } else {
                value += c;
            }
        }
        return std::nullopt;
    }
};

std::optional<QMap<QByteArray, QByteArray>> readParameters(Reader &reader)
{
    QMap<QByteArray, QByteArray> parameters;
    while (true) {
        reader.skipWhitespace();
        if (reader.atEnd())
            return parameters;
        // This also catches leftovers of the previous value: for boundary=a=b the token read stops
        // at "a", and the second "=" is found here where ";" is required.
        if (reader.text[reader.at] != ';')
            return std::nullopt;
        ++reader.at;
        reader.skipWhitespace();
        const QByteArray name = reader.token().toLower();
        if (name.isEmpty() || reader.atEnd() || reader.text[reader.at] != '=')
            return std::nullopt;
        ++reader.at;
        std::optional<QByteArray> value;
        if (!reader.atEnd() && reader.text[reader.at] == '"') {
            value = reader.quotedString();
        } else {
            value = reader.token();
            if (value->isEmpty())
                value.reset();
        }
        if (!value)
            return std::nullopt;
        // A repeated name keeps its last value.
        parameters.insert(name, *value);
    }
}

} // namespace

std::optional<QMap<QByteArray, QByteArray>> strictContentTypeParameters(const QByteArray &contentType)
{
    Reader reader {contentType};
    reader.skipWhitespace();
    if (reader.token().isEmpty() || reader.atEnd() || contentType[reader.at] != '/')
        return std::nullopt;
    ++reader.at;
    if (reader.token().isEmpty())
        return std::nullopt;
    return readParameters(reader);
}

std::optional<QList<FormDataPart>> parseMultipartFormData(const QByteArray &contentType, const QByteArray &body)
{
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    const auto parameters = strictContentTypeParameters(contentType);
    if (!parameters || !parameters->contains("boundary") || parameters->value("boundary").isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + parameters->value("boundary");
    // No preamble is accepted: the first delimiter must be the body's first bytes.
    if (!body.startsWith(delimiter))
        return std::nullopt;
    QList<FormDataPart> parts;
    qsizetype at = delimiter.size();
    while (true) {
        // The closing delimiter must end the body exactly, so an epilogue after it or a missing
        // final line break is rejected.
        if (body.mid(at, 4) == "--\r\n" && at + 4 == body.size())
            return parts;
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        // The search includes the line break before the delimiter, because that break belongs to
        // the framing and not to the part's content.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), at);
        if (headersEnd < 0 || next < 0 || headersEnd > next)
            return std::nullopt;
        FormDataPart part;
        bool named = false;
        for (const QByteArray &line : body.mid(at, headersEnd - at).split('\n')) {
            const QByteArray field = line.endsWith('\r') ? line.chopped(1) : line;
            const qsizetype colon = field.indexOf(':');
            if (colon <= 0)
                return std::nullopt;
            const QByteArray fieldName = field.left(colon).trimmed().toLower();
            const QByteArray value = field.mid(colon + 1).trimmed();
            if (fieldName == "content-type") {
                part.contentType = value;
            } else if (fieldName == "content-disposition") {
                if (!value.startsWith("form-data"))
                    return std::nullopt;
                // A trailing ";" with no parameter after it is tolerated, as browsers and servers do.
                QByteArray rest = value.mid(9).trimmed();
                if (rest.endsWith(';'))
                    rest.chop(1);
                Reader reader {rest};
                const auto dispositionParameters = readParameters(reader);
                if (!dispositionParameters || !dispositionParameters->contains("name"))
                    return std::nullopt;
                part.name = dispositionParameters->value("name");
                if (dispositionParameters->contains("filename"))
                    part.filename = dispositionParameters->value("filename");
                named = true;
            }
        }
        // A part without a Content-Disposition header that carries a name makes the whole body
        // invalid.
        if (!named)
            return std::nullopt;
        part.content = body.mid(headersEnd + 4, next - headersEnd - 4);
        parts.append(part);
        // Skips the line break and the delimiter, so the loop again starts at the bytes that tell
        // a further part from the end.
        at = next + 2 + delimiter.size();
    }
}

} // namespace vantrel::test
