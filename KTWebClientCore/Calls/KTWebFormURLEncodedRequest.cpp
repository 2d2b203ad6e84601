/*
 * Posts an ordered list of parameters as a URL-encoded body. Body and log text come from the same
 * tuple builder, where a flag turns on shortening and redaction for the log. A stored body is
 * returned as it is, so parameters have to be in place before the first read of postData(); later
 * changes reach the log text and the dictionary but not that body.
 */
#include "KTWebFormURLEncodedRequest.h"

#include <KTWebClientCore/Encodings/KTWebEncodings.h>

using namespace Qt::StringLiterals;

KTWebFormURLEncodedRequest::KTWebFormURLEncodedRequest(const QUrl &url, std::optional<double> timeoutInterval)
    : KTRESTCall(url, timeoutInterval)
{
    setHttpMethod(u"POST"_s);
    setRequestContentType(u"application/x-www-form-urlencoded"_s);
}

QList<std::shared_ptr<KTWebFormParameter>> KTWebFormURLEncodedRequest::requestParameters() const
{
    return m_requestParameters;
}

void KTWebFormURLEncodedRequest::addRequestParameter(const std::shared_ptr<KTWebFormParameter> &parameter)
{
    // Null pointers are stopped here, which lets the loops over the list dereference each entry
    // unchecked.
    if (parameter)
        m_requestParameters.append(parameter);
}

void KTWebFormURLEncodedRequest::addRequestParameters(const QList<std::shared_ptr<KTWebFormParameter>> &parameters)
{
    for (const auto &parameter : parameters)
        addRequestParameter(parameter);
}

void KTWebFormURLEncodedRequest::removeRequestParameter(const std::shared_ptr<KTWebFormParameter> &parameter)
{
    m_requestParameters.removeAll(parameter);
}

QMap<QString, QList<QByteArray>> KTWebFormURLEncodedRequest::formParametersAsKeyValueDictionary() const
{
    QMap<QString, QList<QByteArray>> parameters;
    for (const auto &parameter : std::as_const(m_requestParameters)) {
        // Nameless parameters are missing from the dictionary, though the body still carries each
        // of them as "=".
        if (!parameter->parameterName.isEmpty())
            parameters[parameter->parameterName].append(parameter->parameterValue);
    }
    return parameters;
}

QStringList KTWebFormURLEncodedRequest::formParameterTuples(const QList<std::shared_ptr<KTWebFormParameter>> &parameters, bool forLog) const
{
    // The call's redactions are asked for only when logging; the body is built with a
    // default-constructed set.
    const auto redacted = forLog ? redactedRequestParameters() : KTRedactedParameters();
    QStringList tuples;
    for (const auto &parameter : parameters) {
        const QString form = parameter->keyValueStringForWebFormURLRequest(forLog);
        const auto placeholder = redacted.placeholder(parameter->parameterName);
        // A nameless parameter has already shrunk to "=" and has no value left to hide. The
        // placeholder goes in unencoded, so it reads in the log as it was written.
        if (placeholder && form != u"="_s)
            tuples.append(stringEncodedForWWWFormURLEncoding(parameter->parameterName) + u'=' + *placeholder);
        else
            tuples.append(form);
    }
    return tuples;
}

QString KTWebFormURLEncodedRequest::formParameterString(const QList<std::shared_ptr<KTWebFormParameter>> &parameters, bool forLog) const
{
    return formParameterTuples(parameters, forLog).join(u'&');
}

std::optional<QByteArray> KTWebFormURLEncodedRequest::postData() const
{
    // Covers both a body kept by an earlier read and one given through setPostData(); either wins
    // over the parameter list.
    if (auto stored = KTRESTCall::postData())
        return stored;
    const QByteArray body = formParameterString(m_requestParameters, false).toUtf8();
    // Built once and kept in the request, as the multipart body is; requests are only ever made non-const.
    const_cast<KTWebFormURLEncodedRequest *>(this)->KTRESTCall::setPostData(body);
    return body;
}

void KTWebFormURLEncodedRequest::setPostData(const std::optional<QByteArray> &data)
{
    KTRESTCall::setPostData(data);
}

QString KTWebFormURLEncodedRequest::stringForLoggingRequestContent() const
{
    // Works from the list and leaves the stored body alone, so logging before the first postData()
    // does not fix the body early.
    return formParameterString(m_requestParameters, true);
}
