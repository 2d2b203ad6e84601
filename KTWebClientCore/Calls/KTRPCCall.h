#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <KTFoundation/HTTP/KTHTTPRequest.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

/**
 * Placeholders for parameter values the network log must not show, by parameter name, in the order they were
 * first set (a later placeholder of the same name replaces the earlier one in place).
 */
class KTWEBCLIENTCORE_EXPORT KTRedactedParameters
{
public:
    void insert(const QString &name, const QString &placeholder);
    std::optional<QString> placeholder(const QString &name) const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<QPair<QString, QString>> &entries() const { return m_entries; }
    bool operator==(const KTRedactedParameters &) const = default;

private:
    QList<QPair<QString, QString>> m_entries;
};

/**
 * A web-service call: an HTTP request that also knows its service endpoint and the remote method it invokes,
 * describes a failed call as a legacy error dictionary, labels its log events with the endpoint and method,
 * and hides chosen parameter values in what it gives the network log.
 *
 * Made with KTHTTPRequest::make<KTRPCCall>(url) and held by std::shared_ptr, as every request.
 */
class KTWEBCLIENTCORE_EXPORT KTRPCCall : public KTHTTPRequest
{
    friend class KTHTTPRequest;

public:
    virtual QUrl endpointURL() const;
    virtual void setEndpointURL(const QUrl &url);
    virtual QString methodName() const;
    virtual void setMethodName(const QString &name);
    virtual KTRedactedParameters redactedRequestParameters() const;
    virtual void setRedactedRequestParameters(const KTRedactedParameters &parameters);
    virtual KTRedactedParameters redactedResponseParameters() const;
    virtual void setRedactedResponseParameters(const KTRedactedParameters &parameters);

    virtual bool isFault() const;
    virtual std::optional<QString> faultString() const;
    virtual qint64 faultCode() const;

    /** Hides the value of the request parameter `name` behind `placeholder` in the log. */
    virtual void redactLoggingRequestParameter(const QString &name, const QString &placeholder);
    /** Hides the value of the JSON reply member `name` behind `placeholder` in the log. */
    virtual void redactLoggingResponseParameter(const QString &name, const QString &placeholder);

    /**
     * The failure as the older error dictionary: the fault's string, the fault flag and code, and, once the
     * response was read, a status outside 200 to 299. Empty when nothing failed.
     */
    virtual QVariantMap legacyErrorDictionary() const;
    /** What the call returned; nothing here. */
    virtual QVariant returnedObject() const;

    /**
     * The stored error, else a new error made from a non-empty legacy dictionary (made at every read, never
     * stored), else nothing. Completion, retries and the log all read it, so a call that finished with a
     * failing status reports the dictionary's error rather than the plain HTTP one.
     */
    std::optional<KTNetworkingError> networkingError() const override;
    void setNetworkingError(const std::optional<KTNetworkingError> &error) override;

    std::shared_ptr<KTNetworkLoggingEvent> eventForLoggingRequest() const override;
    std::shared_ptr<KTNetworkLoggingEvent> eventForLoggingResponse() const override;
    /** The base text, with the values of the redacted reply members replaced when the reply is JSON. */
    QString stringForLoggingResponseContent() const override;

protected:
    explicit KTRPCCall(const QUrl &url, std::optional<double> timeoutInterval = std::nullopt);

private:
    void addRPCDiagnostics(KTNetworkLoggingEvent &event) const;

    QUrl m_endpointURL;
    QString m_methodName;
    KTRedactedParameters m_redactedRequestParameters;
    KTRedactedParameters m_redactedResponseParameters;
};

/**
 * `text` with the value of every JSON member whose name is a key of `parameters` replaced by its placeholder,
 * greedily to the last double quote of the line. A name is used as a pattern and also matched literally, so a
 * name holding pattern characters still hides its value.
 */
KTWEBCLIENTCORE_EXPORT QString ktRedactJSONMembers(const QString &text, const KTRedactedParameters &parameters);
/** Whether a Content-Type value names JSON: "application/json" or any "+json" type, in any letter case. */
KTWEBCLIENTCORE_EXPORT bool ktContentTypeIsJSON(const QString &contentType);
