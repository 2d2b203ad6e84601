#pragma once

#include <KTWebClientCore/Calls/KTRPCCall.h>

/**
 * An RPC call for plain REST exchanges: a GET declaring an XML content type, whose result is the response text
 * and which succeeds when a response arrived and no error reads (the derived one included).
 */
class KTWEBCLIENTCORE_EXPORT KTRESTCall : public KTRPCCall
{
    friend class KTHTTPRequest;

public:
    /** The response text, or nothing when the response has none. */
    QVariant returnedObject() const override;
    bool succeeded() const override;

protected:
    explicit KTRESTCall(const QUrl &url, std::optional<double> timeoutInterval = std::nullopt);
};
