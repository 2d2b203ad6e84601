#pragma once

#include <KTWebClientCore/Calls/KTRESTCall.h>

#include <Platform/Core/PropertyList/Json.h>

/**
 * A REST call that posts one JSON value. The body is the stored one when set, else `postJSONObject` written
 * compactly at every read; the logged body shows the redacted request parameters' placeholders.
 */
class KTWEBCLIENTCORE_EXPORT KTJSONPostingCall : public KTRESTCall
{
    friend class KTHTTPRequest;

public:
    virtual std::optional<platform::Json> postJSONObject() const;
    virtual void setPostJSONObject(const std::optional<platform::Json> &object);

    /**
     * The stored body, else the JSON text of `postJSONObject`; nothing when neither is present, or when the
     * object cannot be written as a JSON document (a top level that is neither object nor array, a number that
     * is not finite).
     */
    std::optional<QByteArray> postData() const override;
    void setPostData(const std::optional<QByteArray> &data) override;
    /**
     * The body when it is an object of texts, with each redacted request parameter set to its placeholder (a
     * name the body lacks goes last); the empty text for any other body.
     */
    QString stringForLoggingRequestContent() const override;

protected:
    explicit KTJSONPostingCall(const QUrl &url, std::optional<double> timeoutInterval = std::nullopt);

private:
    std::optional<platform::Json> m_postJSONObject;
};

/** Whether the platform's writer makes a JSON document of `value`: an object or array holding only finite numbers. */
KTWEBCLIENTCORE_EXPORT bool ktIsWritableJSONDocument(const platform::Json &value);
