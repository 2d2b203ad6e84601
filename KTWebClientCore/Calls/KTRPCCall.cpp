/*
 * Adds an endpoint, a method name, fault reporting and log redaction to an HTTP request. A failure
 * travels from the fault methods and the status code into legacyErrorDictionary, and
 * networkingError turns a non-empty dictionary into an error when none is stored. For the log,
 * addRPCDiagnostics labels both the request and the response event, and a JSON reply passes
 * through ktRedactJSONMembers. The code reads its own state through the virtual accessors, so a
 * subclass that overrides one changes these results too.
 */
#include "KTRPCCall.h"

#include <KTWebClientCore/KTWebClientCoreBundle.h>

#include <Platform/Core/Text/Regex.h>

#include <vector>

using namespace Qt::StringLiterals;

// Searching before appending keeps names unique. The comparison is case-sensitive, so "Token" and
// "token" are two entries.
void KTRedactedParameters::insert(const QString &name, const QString &placeholder)
{
    for (auto &entry : m_entries) {
        if (entry.first == name) {
            entry.second = placeholder;
            return;
        }
    }
    m_entries.append({name, placeholder});
}

// An absent name gives nothing, which differs from a name stored with an empty placeholder.
std::optional<QString> KTRedactedParameters::placeholder(const QString &name) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == name)
            return entry.second;
    }
    return std::nullopt;
}

KTRPCCall::KTRPCCall(const QUrl &url, std::optional<double> timeoutInterval)
    : KTHTTPRequest(url, timeoutInterval)
    , m_endpointURL(url)
{
}

QUrl KTRPCCall::endpointURL() const
{
    return m_endpointURL;
}

// Changes only the endpoint the call reports, which the constructor set to the request's URL; the
// URL handed to the base class is not touched here.
void KTRPCCall::setEndpointURL(const QUrl &url)
{
    m_endpointURL = url;
}

QString KTRPCCall::methodName() const
{
    return m_methodName;
}

void KTRPCCall::setMethodName(const QString &name)
{
    m_methodName = name;
}

KTRedactedParameters KTRPCCall::redactedRequestParameters() const
{
    return m_redactedRequestParameters;
}

void KTRPCCall::setRedactedRequestParameters(const KTRedactedParameters &parameters)
{
    m_redactedRequestParameters = parameters;
}

KTRedactedParameters KTRPCCall::redactedResponseParameters() const
{
    return m_redactedResponseParameters;
}

void KTRPCCall::setRedactedResponseParameters(const KTRedactedParameters &parameters)
{
    m_redactedResponseParameters = parameters;
}

// The base call knows no faults. A subclass that reports them overrides this together with
// faultString and faultCode, since legacyErrorDictionary reads the code only when this returns
// true.
bool KTRPCCall::isFault() const
{
    return false;
}

std::optional<QString> KTRPCCall::faultString() const
{
    return std::nullopt;
}

qint64 KTRPCCall::faultCode() const
{
    return 0;
}

// The getter returns a copy, so the changed list has to be written back; without the setter call
// the new placeholder would be lost.
void KTRPCCall::redactLoggingRequestParameter(const QString &name, const QString &placeholder)
{
    auto parameters = redactedRequestParameters();
    parameters.insert(name, placeholder);
    setRedactedRequestParameters(parameters);
}

void KTRPCCall::redactLoggingResponseParameter(const QString &name, const QString &placeholder)
{
    auto parameters = redactedResponseParameters();
    parameters.insert(name, placeholder);
    setRedactedResponseParameters(parameters);
}

QVariantMap KTRPCCall::legacyErrorDictionary() const
{
    QVariantMap dictionary;
    // Added whether or not isFault is true, so a fault string alone makes the dictionary non-empty
    // and the call a failed one.
    if (const auto text = faultString())
        dictionary.insert(QKErrorFaultString, *text);
    if (isFault()) {
        dictionary.insert(QKErrorFault, u"1"_s);
        dictionary.insert(QKErrorFaultCode, qlonglong(faultCode()));
    }
    const qint64 code = responseStatusCode();
    // The status is not judged until reading has finished. 299 passes and 300 counts as a failure.
    if (finishedReading() && (code < 200 || code > 299)) {
        // Replaces the "1" a fault may have put under the same key; the fault's code and string
        // stay beside the status.
        dictionary.insert(QKErrorFault, true);
        dictionary.insert(QKErrorStatusCode, qlonglong(code));
    }
    return dictionary;
}

QVariant KTRPCCall::returnedObject() const
{
    return QVariant();
}

// An override of legacyErrorDictionary must not read this method: with no stored error, the two
// would call each other without end.
std::optional<KTNetworkingError> KTRPCCall::networkingError() const
{
    if (auto stored = KTHTTPRequest::networkingError())
        return stored;
    const QVariantMap dictionary = legacyErrorDictionary();
    if (dictionary.isEmpty())
        return std::nullopt;
    return KTNetworkingError::errorWithLegacyErrorDictionary(dictionary);
}

void KTRPCCall::setNetworkingError(const std::optional<KTNetworkingError> &error)
{
    KTHTTPRequest::setNetworkingError(error);
}

void KTRPCCall::addRPCDiagnostics(KTNetworkLoggingEvent &event) const
{
    event.addDiagnostic(std::make_shared<KTNetworkEventDiagnostic>(
        KTNetworkLoggingDiagnosticName::rpcEndpointURL, KTWebClientCoreLocalizedString(u"API Endpoint URL"_s), QVariant(endpointURL())));
    event.addDiagnostic(std::make_shared<KTNetworkEventDiagnostic>(
        KTNetworkLoggingDiagnosticName::rpcMethodName, KTWebClientCoreLocalizedString(u"Method"_s), QVariant(methodName())));
}

std::shared_ptr<KTNetworkLoggingEvent> KTRPCCall::eventForLoggingRequest() const
{
    auto event = KTHTTPRequest::eventForLoggingRequest();
    addRPCDiagnostics(*event);
    return event;
}

std::shared_ptr<KTNetworkLoggingEvent> KTRPCCall::eventForLoggingResponse() const
{
    auto event = KTHTTPRequest::eventForLoggingResponse();
    addRPCDiagnostics(*event);
    return event;
}

QString KTRPCCall::stringForLoggingResponseContent() const
{
    const QString text = KTHTTPRequest::stringForLoggingResponseContent();
    const auto parameters = redactedResponseParameters();
    if (parameters.isEmpty())
        return text;
    const auto contentType = stringForResponseHeaderNamed(u"Content-Type"_s);
    if (!contentType || !ktContentTypeIsJSON(*contentType))
        return text;
    return ktRedactJSONMembers(text, parameters);
}

bool ktContentTypeIsJSON(const QString &contentType)
{
    // Media types are case-insensitive, and problem reports and other structured types end in "+json".
    const QString lowered = contentType.toLower();
    if (lowered.contains(u"application/json"_s))
        return true;
    // Parameters are cut off first, since the suffix must end the text: "application/problem+json;
    // charset=utf-8" is tested as "application/problem+json".
    const QString mediaType = lowered.section(u';', 0, 0).trimmed();
    return mediaType.endsWith(u"+json"_s);
}

namespace
{

// The pattern must have a capture group, because only the range of group 1 is replaced and the
// name and quotes around it stay.
QString replaceMemberValues(const QString &text, const platform::Regex &regex, const QString &placeholder)
{
    QString result = text;
    const std::vector<platform::RegexMatch> found = regex.matches(text);
    // From the last match back, so a replacement of another length leaves the earlier ranges where they were.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const platform::TextRange value = it->rangeAt(1);
        if (value.isFound())
            result.replace(value.location, value.length, placeholder);
    }
    return result;
}

} // namespace

// Each name works on the text the previous ones left. Since the match is greedy, hiding "token"
// behind *** in {"token": "a", "user": "b"} on one line gives {"token": "***"}, and the second
// member goes too.
QString ktRedactJSONMembers(const QString &text, const KTRedactedParameters &parameters)
{
    QString result = text;
    for (const auto &[name, placeholder] : parameters.entries()) {
        // The name is a pattern for callers that rely on that; it is also matched as it stands, so a name
        // holding "(" or "[" cannot leave its value visible.
        const QString tail = u"\":\\s*\"(.*)\""_s;
        // A name that is not a valid pattern, such as "a(", yields no regex here and is left to
        // the literal pass.
        if (const auto asPattern = platform::Regex::make(u"\""_s + name + tail))
            result = replaceMemberValues(result, *asPattern, placeholder);
        const QString literal = platform::Regex::escapedPattern(name);
        // A name with nothing to escape would only repeat the first pass, so the second is
        // skipped.
        if (literal != name) {
            if (const auto asLiteral = platform::Regex::make(u"\""_s + literal + tail))
                result = replaceMemberValues(result, *asLiteral, placeholder);
        }
    }
    return result;
}
