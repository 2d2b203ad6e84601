#include "KTJSONPostingCall.h"

#include <QMap>

#include <cmath>

using namespace Qt::StringLiterals;

KTJSONPostingCall::KTJSONPostingCall(const QUrl &url, std::optional<double> timeoutInterval)
    : KTRESTCall(url, timeoutInterval)
{
    setHttpMethod(u"POST"_s);
    // The content type stays the REST call's; the header added here goes out after it and so is the one sent.
    addRequestHeaders({{u"Content-Type"_s, u"application/json; charset=utf-8"_s}});
}

std::optional<platform::Json> KTJSONPostingCall::postJSONObject() const
{
    return m_postJSONObject;
}

void KTJSONPostingCall::setPostJSONObject(const std::optional<platform::Json> &object)
{
    m_postJSONObject = object;
}

namespace
{

bool holdsOnlyFiniteNumbers(const platform::Json &value)
{
    if (value.is_number_float())
        return std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto &element : value) {
            if (!holdsOnlyFiniteNumbers(element))
                return false;
        }
    }
    return true;
}

} // namespace

bool ktIsWritableJSONDocument(const platform::Json &value)
{
    // The writer would put "null" for a number that is not finite: a body other than the one asked for.
    return value.is_structured() && holdsOnlyFiniteNumbers(value);
}

std::optional<QByteArray> KTJSONPostingCall::postData() const
{
    if (auto stored = KTRESTCall::postData())
        return stored;
    const auto object = postJSONObject();
    if (!object || !ktIsWritableJSONDocument(*object))
        return std::nullopt;
    return platform::serializeJson(*object);
}

void KTJSONPostingCall::setPostData(const std::optional<QByteArray> &data)
{
    KTRESTCall::setPostData(data);
}

QString KTJSONPostingCall::stringForLoggingRequestContent() const
{
    const auto body = postData();
    if (!body)
        return QString();
    auto parsed = platform::parseJson(*body);
    if (!parsed || !parsed->is_object())
        return QString();
    for (const auto &element : parsed->items()) {
        if (!element.value().is_string())
            return QString();
    }
    const KTRedactedParameters redacted = redactedRequestParameters();
    for (const auto &[name, placeholder] : redacted.entries())
        platform::setJsonValue(*parsed, platform::toJsonKey(name), placeholder);
    return QString::fromUtf8(platform::serializeJson(*parsed));
}
