/*
 * Gathers the parameters of an HTTP request into one map, for KTHTTPRequest and
 * platform::URLRequest alike. The sources are read in a fixed order: URL query, form-typed body
 * and, for a KTHTTPRequest only, the fields it offers through KTFormParametersProviding. Each step
 * writes into the same map, so the order decides which source wins for a shared key. Query and
 * body go through the same parser and arrive as texts, the offered fields as bytes.
 */
#include "KTRequestParameters.h"

#include <KTFoundation/HTTP/KTHTTPRequest.h>

#include <Platform/Core/Text/TextConverter.h>
#include <Platform/Network/URLRequest.h>

#include <QUrl>

using namespace Qt::StringLiterals;

KTFormParametersProviding::~KTFormParametersProviding() = default;

namespace
{

void addTexts(KTCombinedRequestParameters &result, const KTURLEncodedParameters &parameters)
{
    // insert() replaces a key's list instead of extending it: after the query "a=1" and the body
    // "a=2&a=3", "a" holds 2 and 3 only.
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        result.insert(it.key(), it.value());
}

void addQuery(KTCombinedRequestParameters &result, const QUrl &url)
{
    // The query must still be percent-encoded here, since the parser splits before it decodes:
    // "a=x%26y" gives the one value "x&y", while a decoded query would be cut at the "&".
    if (url.hasQuery())
        addTexts(result, keyValueDictionaryFromURLEncodedString(url.query(QUrl::FullyEncoded)));
}

std::optional<QString> contentMIMEType(const std::optional<QString> &contentType)
{
    if (!contentType)
        return std::nullopt;
    const qsizetype semicolon = contentType->indexOf(u';');
    return semicolon < 0 ? *contentType : contentType->left(semicolon);
}

} // namespace

std::optional<KTURLEncodedParameters> postDataAsDictionaryFromURLEncodedParameters(const KTHTTPRequest &request)
{
    const auto text = request.postDataAsString();
    if (!text)
        return std::nullopt;
    return keyValueDictionaryFromURLEncodedString(*text);
}

std::optional<KTURLEncodedParameters> postDataAsDictionaryFromURLEncodedParameters(const platform::URLRequest &request)
{
    const QByteArray body = request.httpBody().value_or(QByteArray());
    // Checked beforehand because fromUtf8() does not fail on bad bytes but puts replacement
    // characters in their place.
    if (!platform::TextConverter::isValidUTF8(body))
        return std::nullopt;
    return keyValueDictionaryFromURLEncodedString(QString::fromUtf8(body));
}

std::optional<KTURLEncodedParameters> responseAsDictionaryFromURLEncodedParameters(const KTHTTPRequest &request)
{
    const auto text = request.responseAsString();
    if (!text)
        return std::nullopt;
    return keyValueDictionaryFromURLEncodedString(*text);
}

KTCombinedRequestParameters ktKeyValueDictionaryFromCombinedRequestParameters(const KTHTTPRequest &request)
{
    KTCombinedRequestParameters result;
    addQuery(result, request.URL());
    if (request.requestContentMIMEType() == kApplicationWWWFormURLEncodedType) {
        if (const auto body = postDataAsDictionaryFromURLEncodedParameters(request))
            addTexts(result, *body);
    }
    if (const auto *form = dynamic_cast<const KTFormParametersProviding *>(&request)) {
        const auto fields = form->formParametersAsKeyValueDictionary();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            result.insert(it.key(), it.value());
    }
    return result;
}

KTCombinedRequestParameters ktKeyValueDictionaryFromCombinedRequestParameters(const platform::URLRequest &request)
{
    KTCombinedRequestParameters result;
    addQuery(result, request.url());
    // A missing header yields an empty optional, which equals no string, so the body is then left
    // out.
    if (contentMIMEType(request.valueForHTTPHeaderField(u"Content-Type"_s)) == kApplicationWWWFormURLEncodedType) {
        if (const auto body = postDataAsDictionaryFromURLEncodedParameters(request))
            addTexts(result, *body);
    }
    return result;
}
