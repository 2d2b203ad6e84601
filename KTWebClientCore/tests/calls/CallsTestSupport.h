#pragma once

// Helpers of the web-call tests: calls whose response a test sets directly, and sending a call to its end.

#include <KTFoundation/HTTP/KTHTTPRequest.h>

#include <LoopbackHTTPServer.h>

#include <QMap>

#include <memory>

namespace callstest
{

using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;
using vantrel::test::waitUntil;

/** A call of class `Base` whose response headers and body a test fills in without a server. */
template<typename Base>
class Answered : public Base
{
public:
    explicit Answered(const QUrl &url)
        : Base(url)
    {
    }
    void answer(qint64 status, const QByteArray &body, const QString &contentType)
    {
        this->setHttpResponseReceived(true);
        this->setResponseStatusCode(status);
        this->setResponseHeaders(QMap<QString, QString> {{QStringLiteral("Content-Type"), contentType}});
        this->setResponseData(body);
        this->setFinishedReading(true);
    }
};

/** Sends `request` and waits (bounded) for its completion; answers whether it completed. */
inline bool sendAndWait(const std::shared_ptr<KTHTTPRequest> &request)
{
    auto done = std::make_shared<bool>(false);
    request->send([done] { *done = true; });
    return waitUntil([&] { return *done; });
}

} // namespace callstest
