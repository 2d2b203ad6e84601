#pragma once

#include <KTWebClientCore/Calls/KTRESTCall.h>
#include <KTWebClientCore/Calls/KTWebFormParameter.h>
#include <KTWebClientCore/Encodings/KTRequestParameters.h>

#include <QList>

/**
 * A REST call posting its parameters as an application/x-www-form-urlencoded body. The body is built on the
 * first read of postData() and kept; the log text is made at every read from the current parameters, with the
 * values of redacted parameters shown as their placeholders.
 */
class KTWEBCLIENTCORE_EXPORT KTWebFormURLEncodedRequest : public KTRESTCall, public KTFormParametersProviding
{
    friend class KTHTTPRequest;

public:
    virtual QList<std::shared_ptr<KTWebFormParameter>> requestParameters() const;
    virtual void addRequestParameter(const std::shared_ptr<KTWebFormParameter> &parameter);
    virtual void addRequestParameters(const QList<std::shared_ptr<KTWebFormParameter>> &parameters);
    /** Removes every occurrence of this very parameter. */
    virtual void removeRequestParameter(const std::shared_ptr<KTWebFormParameter> &parameter);
    /** Each non-empty parameter name with the values of all parameters of that name, in list order. */
    QMap<QString, QList<QByteArray>> formParametersAsKeyValueDictionary() const override;

    std::optional<QByteArray> postData() const override;
    void setPostData(const std::optional<QByteArray> &data) override;
    QString stringForLoggingRequestContent() const override;

protected:
    explicit KTWebFormURLEncodedRequest(const QUrl &url, std::optional<double> timeoutInterval = std::nullopt);

private:
    QStringList formParameterTuples(const QList<std::shared_ptr<KTWebFormParameter>> &parameters, bool forLog) const;
    QString formParameterString(const QList<std::shared_ptr<KTWebFormParameter>> &parameters, bool forLog) const;

    QList<std::shared_ptr<KTWebFormParameter>> m_requestParameters;
};
