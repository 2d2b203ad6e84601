// The read side of KTHTTPRequest: header look-up, the response as text or JSON, the description and what the
// request gives the network log.

#include "KTHTTPRequest.h"

#include <KTFoundation/Encodings/KTDataUtilities.h>
#include <KTFoundation/HTTP/KTNetworkLogRedaction.h>
#include <KTFoundation/HTTP/KTSecretsInUse.h>
#include <KTFoundation/System/KTFoundationBundle.h>

#include <Platform/Core/PropertyList/Json.h>
#include <Platform/Core/Text/TextConverter.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

// Turns what a request and its response hold into forms that callers and the network log can read.
// Header look-ups and body accessors yield nullopt when their source is absent, and the typed
// readers build on them. Strict decoding is the centre: it gives text or nothing, so
// responseAsString() can fall back to Latin-1 while the log falls back to a hex dump. The two
// event makers take that log content, add the networking error and let addHTTPDiagnostics() attach
// the details of the phase. No decoded result is kept, so each call decodes the body again.
std::optional<QString> strictUTF8(const QByteArray &bytes)
{
    // The check has to come first: fromUtf8() reports no error and puts replacement characters
    // where the bytes are malformed.
    if (!platform::TextConverter::isValidUTF8(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

// QMap iterates in key order, so the same headers print the same way each time. An empty map still
// prints both braces, with an empty line between them.
QString mapDescription(const QMap<QString, QString> &map)
{
    QStringList lines;
    for (auto it = map.begin(); it != map.end(); ++it)
        lines.append(u"    \""_s + it.key() + u"\" = \""_s + it.value() + u"\";"_s);
    return u"{\n"_s + lines.join(u'\n') + u"\n}"_s;
}

QString variantMapDescription(const QVariantMap &map)
{
    QStringList lines;
    // A value that QVariant cannot turn into a string prints as an empty one, but its key still
    // shows.
    for (auto it = map.begin(); it != map.end(); ++it)
        lines.append(u"    \""_s + it.key() + u"\" = \""_s + it.value().toString() + u"\";"_s);
    return u"{\n"_s + lines.join(u'\n') + u"\n}"_s;
}

/** Bytes the log shows as a dump: the secrets held now are replaced first, since the log can only redact text. */
QString redactedHexDump(const QByteArray &data)
{
    return ktDescriptionAsHexDump(ktRedactSecretsInBytes(data, KTSecretsInUse::all()));
}

// Keeps an absent body apart from an empty one: "nil" against "0 bytes".
QString dataDescription(const std::optional<QByteArray> &data)
{
    return data ? QString::number(data->size()) + u" bytes"_s : u"nil"_s;
}

} // namespace

// The result is nullopt both when there are no response headers at all and when this one is
// missing; a header present with an empty value gives an empty string.
std::optional<QString> KTHTTPRequest::stringForResponseHeaderNamed(const QString &name) const
{
    const auto headers = responseHeaders();
    if (!headers)
        return std::nullopt;
    const auto found = headers->constFind(name);
    if (found == headers->constEnd())
        return std::nullopt;
    return found.value();
}

std::optional<QString> KTHTTPRequest::responseContentType() const
{
    return stringForResponseHeaderNamed(u"Content-Type"_s);
}

// The text must be an optional sign and digits, so "12 bytes" gives nullopt. A sign is let
// through, so "-5" comes back as -5 and callers cannot assume a length of zero or more.
std::optional<qint64> KTHTTPRequest::responseContentLength() const
{
    static const QRegularExpression digits(u"^[+-]?[0-9]+$"_s);
    const auto text = stringForResponseHeaderNamed(u"Content-Length"_s);
    if (!text || !digits.match(*text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 length = text->toLongLong(&ok);
    // Digits alone do not prove a usable number: a value past the range of qint64 fails the
    // conversion and gives nullopt.
    return ok ? std::optional(length) : std::nullopt;
}

// True when the declared type is one the log should dump even if its bytes happen to decode as
// text. A missing header asserts nothing and gives false.
bool KTHTTPRequest::responseAssertsNonTextType() const
{
    static const QSet<QString> types {u"application/octet-stream"_s, u"application/pdf"_s, u"application/zip"_s};
    static const QStringList prefixes {u"image/"_s, u"audio/"_s, u"video/"_s, u"font/"_s};
    const auto contentType = responseContentType();
    if (!contentType)
        return false;
    QString first;
    // Takes the first non-empty piece between semicolons, so "; Image/PNG; q=1" yields "
    // Image/PNG", which becomes "image/png" below and matches the "image/" prefix.
    for (const QString &piece : contentType->split(u';')) {
        if (!piece.isEmpty()) {
            first = piece;
            break;
        }
    }
    first = first.trimmed().toLower();
    return types.contains(first) || std::any_of(prefixes.begin(), prefixes.end(), [&](const QString &prefix) { return first.startsWith(prefix); });
}

// Tries the charset the response declares, then UTF-8. An unknown charset name, or bytes that do
// not fit the declared one, is no failure by itself; the result is nullopt when there is no body
// or when UTF-8 fails as well.
std::optional<QString> KTHTTPRequest::responseAsStrictlyDecodedString() const
{
    const auto data = responseData();
    if (!data)
        return std::nullopt;
    if (const auto contentType = stringForResponseHeaderNamed(u"Content-Type"_s)) {
        const qsizetype marker = contentType->indexOf(u"charset="_s, 0, Qt::CaseInsensitive);
        if (marker >= 0) {
            // The 8 is the length of "charset=". From text/html; charset="ISO-8859-1"; a=b this
            // leaves "ISO-8859-1"; a=b, the scan cuts it at the semicolon, and the two loops strip
            // the quotes to leave ISO-8859-1.
            QString name = contentType->mid(marker + 8);
            // A scan, not a regular expression: this runs for every answer the network log shows, and compiling one
            // each time was most of the cost of building a log event.
            const auto end = std::find_if(name.cbegin(), name.cend(), [](QChar c) { return c == u';' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
            name.truncate(end - name.cbegin());
            while (!name.isEmpty() && (name.front() == u'"' || name.front() == u'\''))
                name.remove(0, 1);
            while (!name.isEmpty() && (name.back() == u'"' || name.back() == u'\''))
                name.chop(1);
            if (!name.isEmpty()) {
                if (const auto encoding = platform::TextEncoding::fromIANAName(name)) {
                    if (auto text = platform::TextConverter::decode(*data, *encoding, platform::TextConverter::Strictness::Strict))
                        return text;
                }
            }
        }
    }
    return strictUTF8(*data);
}

// Gives text for every body that exists, so nullopt here means no data and never a decoding
// failure.
std::optional<QString> KTHTTPRequest::responseAsString() const
{
    const auto data = responseData();
    if (!data)
        return std::nullopt;
    if (auto text = responseAsStrictlyDecodedString())
        return text;
    // Latin-1 maps each byte to one character and so cannot fail, though bytes in another encoding
    // come out as the wrong letters.
    return QString::fromLatin1(*data);
}

// Accepts a JSON object at the top level and nothing else: an array, a bare value, an empty body
// or malformed JSON gives nullopt. An empty object gives an empty map, which callers can tell
// apart from failure.
std::optional<QVariantMap> KTHTTPRequest::responseAsJSONDictionary() const
{
    const auto data = responseData();
    if (!data || data->isEmpty())
        return std::nullopt;
    const auto json = platform::parseJson(*data);
    if (!json || !json->is_object())
        return std::nullopt;
    return platform::jsonToVariant(*json).toMap();
}

// Unlike the response, the request body is tried as UTF-8 alone; the charset in its content type
// is not consulted.
std::optional<QString> KTHTTPRequest::postDataAsString() const
{
    const auto body = postData();
    if (!body)
        return std::nullopt;
    return strictUTF8(*body);
}

std::optional<QString> KTHTTPRequest::requestContentMIMEType() const
{
    const auto contentType = requestContentType();
    if (!contentType)
        return std::nullopt;
    const qsizetype semicolon = contentType->indexOf(u';');
    // "application/json; charset=utf-8" gives "application/json". Letter case and any space before
    // the semicolon stay as they were, so compare with care.
    return semicolon < 0 ? *contentType : contentType->left(semicolon);
}

// Bodies appear by size alone, which keeps the text short whatever was sent or received.
QString KTHTTPRequest::description()
{
    const auto manager = httpSessionManager();
    const auto headers = responseHeaders();
    return u"["_s + QString::number(quintptr(this), 16) + u"] HTTP "_s + httpMethod() + u" for URL "_s + QString::fromUtf8(URL().toEncoded(QUrl::FullyEncoded))
        + u", implemented by HTTP session manager <KTHTTPSessionManager: 0x"_s + QString::number(quintptr(manager.get()), 16) + u">"_s
        + u"\nRequest Headers: "_s + variantMapDescription(requestHeaders()) + u"\nRequest Data: "_s + dataDescription(postData()) + u"\nResponse Code: "_s
        + QString::number(responseStatusCode()) + u"\nResponse Headers: "_s + (headers ? mapDescription(*headers) : u"nil"_s) + u"\nResponse Data: "_s
        + dataDescription(responseData());
}

// Text wins over a dump, and it is returned with no redaction applied at this point. A body that
// is not valid UTF-8 is dumped, and an absent one gives an empty string.
QString KTHTTPRequest::stringForLoggingRequestContent() const
{
    if (const auto text = postDataAsString(); text && !text->isEmpty())
        return *text;
    // An empty body is no text, and nothing to dump either.
    if (const auto body = postData(); body && !body->isEmpty())
        return redactedHexDump(*body);
    return QString();
}

QString KTHTTPRequest::stringForLoggingResponseContent() const
{
    // Folds "no body", "not decodable" and "empty" into one empty string; the test on the data
    // below tells them apart.
    const QString text = responseAsStrictlyDecodedString().value_or(QString());
    const auto data = responseData();
    // The session hands over an empty body for an answer without one: that logs as empty text, not as a dump.
    if (data && !data->isEmpty() && (responseAssertsNonTextType() || text.isEmpty()))
        return redactedHexDump(*data);
    return text;
}

std::shared_ptr<KTNetworkLoggingEvent> KTHTTPRequest::eventForLoggingRequest() const
{
    auto event = std::make_shared<KTNetworkLoggingEvent>(KTNetworkLoggingEventPhase::request, stringForLoggingRequestContent(), networkingError());
    addHTTPDiagnostics(*event, KTNetworkLoggingEventPhase::request);
    return event;
}

std::shared_ptr<KTNetworkLoggingEvent> KTHTTPRequest::eventForLoggingResponse() const
{
    auto event = std::make_shared<KTNetworkLoggingEvent>(KTNetworkLoggingEventPhase::response, stringForLoggingResponseContent(), networkingError());
    addHTTPDiagnostics(*event, KTNetworkLoggingEventPhase::response);
    return event;
}

// The URL goes into both phases, the method into the request and the status code into the
// response. A phase other than these two would get the URL alone.
void KTHTTPRequest::addHTTPDiagnostics(KTNetworkLoggingEvent &event, KTNetworkLoggingEventPhase phase) const
{
    event.addDiagnostic(
        std::make_shared<KTNetworkEventDiagnostic>(KTNetworkLoggingDiagnosticName::requestURL, KTFoundationLocalizedString(u"Request URL"_s), QVariant(URL())));
    if (phase == KTNetworkLoggingEventPhase::request)
        event.addDiagnostic(std::make_shared<KTNetworkEventDiagnostic>(
            KTNetworkLoggingDiagnosticName::httpMethod, KTFoundationLocalizedString(u"Method"_s), QVariant(httpMethod())));
    else if (phase == KTNetworkLoggingEventPhase::response)
        event.addDiagnostic(std::make_shared<KTNetworkEventDiagnostic>(
            KTNetworkLoggingDiagnosticName::statusCode, KTFoundationLocalizedString(u"Status Code"_s), QVariant(qlonglong(responseStatusCode()))));
}
