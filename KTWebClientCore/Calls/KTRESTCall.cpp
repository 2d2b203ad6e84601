/*
 * Sets up a plain GET and judges its success through networkingError, which the RPC call derives
 * from a failing status, such as 404.
 */
#include "KTRESTCall.h"

using namespace Qt::StringLiterals;

KTRESTCall::KTRESTCall(const QUrl &url, std::optional<double> timeoutInterval)
    : KTRPCCall(url, timeoutInterval)
{
    setHttpMethod(u"GET"_s);
    setRequestContentType(u"application/xml"_s);
}

QVariant KTRESTCall::returnedObject() const
{
    if (const auto text = responseAsString())
        return *text;
    return QVariant();
}

bool KTRESTCall::succeeded() const
{
    return httpResponseReceived() && !networkingError();
}
