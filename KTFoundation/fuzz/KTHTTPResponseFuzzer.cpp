// Feeds what a server might send through the HTTP request's read side: the input up to the first blank line is a
// header block ("Name: value" lines, named as the URL session names them; a status line, having no colon, is
// skipped), the rest the body. Also feeds the whole input, as text, to the URL string utilities. Nothing may crash,
// hang or read out of bounds.
#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/Strings/KTURLStringUtilities.h>

#include <Platform/Network/HTTPURLResponse.h>

#include <cstddef>
#include <cstdint>

namespace
{
class FuzzedRequest : public KTHTTPRequest
{
public:
    FuzzedRequest()
        : KTHTTPRequest(QUrl(QStringLiteral("https://fuzz.example/")), 30.0)
    {
    }
    void answer(const QByteArray &input)
    {
        const qsizetype end = input.indexOf("\r\n\r\n");
        const QByteArray head = end < 0 ? input : input.left(end);
        QList<platform::HTTPHeaderField> fields;
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                fields.append({QString::fromLatin1(line.left(colon)), QString::fromLatin1(line.mid(colon + 1).trimmed())});
        }
        const platform::HTTPURLResponse response(URL(), 200, fields);
        QMap<QString, QString> headers;
        for (const auto &[name, value] : response.allHeaderFields())
            headers.insert(name, value);
        setResponseHeaders(headers);
        setResponseData(end < 0 ? QByteArray() : input.mid(end + 4));
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    auto request = KTHTTPRequest::make<FuzzedRequest>();
    request->answer(input);
    (void)request->responseContentLength();
    if (const auto retryAfter = request->stringForResponseHeaderNamed(QStringLiteral("Retry-After")))
        (void)KTHTTPRequest::timeIntervalFromRetryAfterHeader(*retryAfter);
    (void)request->responseAssertsNonTextType();
    (void)request->responseAsStrictlyDecodedString();
    (void)request->responseAsString();
    (void)request->responseAsJSONDictionary();
    (void)request->stringForLoggingResponseContent();

    const QString text = QString::fromUtf8(input);
    (void)ktQueryParametersFromURLString(text);
    (void)ktURLStringRequiringHTTPSIfNeeded(text);
    return 0;
}
