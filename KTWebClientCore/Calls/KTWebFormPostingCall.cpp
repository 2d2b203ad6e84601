#include "KTWebFormPostingCall.h"

#include <KTFoundation/Strings/KTStringUtilities.h>

using namespace Qt::StringLiterals;

KTWebFormPostingCall::KTWebFormPostingCall(const QUrl &url, std::optional<double> timeoutInterval)
    : KTRESTCall(url, timeoutInterval)
    , m_boundaryString(u"=fenwary-party-time-"_s + ktUniqueIdentifierString() + u"="_s)
{
    setHttpMethod(u"POST"_s);
    updateContentType();
}

void KTWebFormPostingCall::updateContentType()
{
    // The boundary begins and ends with "=", which is no token character: unquoted, a strict parser refuses the
    // header and with it the body. Quoting changes neither the boundary nor a byte of the body.
    setRequestContentType(kMultipartFormDataMimeType + u"; boundary=\""_s + boundaryString() + u"\""_s);
}

QString KTWebFormPostingCall::boundaryString() const
{
    return m_boundaryString;
}

void KTWebFormPostingCall::setBoundaryString(const QString &boundary)
{
    if (boundary == m_boundaryString)
        return;
    m_boundaryString = boundary;
    updateContentType();
}

QList<std::shared_ptr<KTWebFormMultipartSection>> KTWebFormPostingCall::multipartFormSections() const
{
    return m_multipartFormSections;
}

QString KTWebFormPostingCall::formDataLogString() const
{
    return m_formDataLogString;
}

void KTWebFormPostingCall::addMultipartFormSection(const std::shared_ptr<KTWebFormMultipartSection> &section)
{
    if (section)
        m_multipartFormSections.append(section);
}

void KTWebFormPostingCall::removeMultipartFormSection(const std::shared_ptr<KTWebFormMultipartSection> &section)
{
    m_multipartFormSections.removeAll(section);
}

void KTWebFormPostingCall::addStringFormSection(const QString &name, const std::optional<QString> &value, const std::optional<QString> &redactionPlaceholder)
{
    addMultipartFormSection(KTWebFormMultipartSection::stringSection(name, value, redactionPlaceholder));
}

void KTWebFormPostingCall::addStringFormSection(const QString &name, const std::optional<QString> &value)
{
    addMultipartFormSection(KTWebFormMultipartSection::stringSection(name, value));
}

void KTWebFormPostingCall::addFileFormSection(const QString &name, const QString &fileName, const QString &fileMIMEType, const QByteArray &fileData)
{
    addMultipartFormSection(KTWebFormMultipartSection::fileSection(name, fileName, fileMIMEType, fileData));
}

QMap<QString, QList<QByteArray>> KTWebFormPostingCall::formParametersAsKeyValueDictionary() const
{
    QMap<QString, QList<QByteArray>> parameters;
    for (const auto &section : std::as_const(m_multipartFormSections))
        parameters[section->name].append(section->content);
    return parameters;
}

std::optional<QByteArray> KTWebFormPostingCall::postData() const
{
    if (auto stored = KTRESTCall::postData())
        return stored;
    const QString boundary = boundaryString();
    const auto redacted = redactedRequestParameters();
    QByteArray body;
    QString log;
    for (const auto &section : std::as_const(m_multipartFormSections)) {
        body += section->dataForWire(boundary);
        log += section->stringForLog(boundary, redacted.placeholder(section->name));
    }
    body += "--" + boundary.toUtf8() + "--\r\n";
    // The body is built once and kept in the request: reading it is how it comes to exist, so this read
    // stores. Requests are only ever made non-const (make() news them), so the cast is sound.
    auto *self = const_cast<KTWebFormPostingCall *>(this);
    self->m_formDataLogString += log;
    self->KTRESTCall::setPostData(body);
    return body;
}

void KTWebFormPostingCall::setPostData(const std::optional<QByteArray> &data)
{
    KTRESTCall::setPostData(data);
}

QString KTWebFormPostingCall::stringForLoggingRequestContent() const
{
    (void)postData();
    return formDataLogString();
}
