#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace platform
{

/** How a request may use cached answers. This session keeps no cache, so every policy loads from the network. */
enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

/** One header field as set or received: a name and its value. */
using HTTPHeaderField = std::pair<QString, QString>;

/**
 * What a URL session task sends: the URL, the method, header fields, a body and the task's limits.
 *
 * Header fields keep the order and spelling they were set in and are looked up without regard to case; setting a
 * field replaces every field of that name.
 */
class PLATFORMNETWORK_EXPORT URLRequest
{
public:
    URLRequest() = default;
    explicit URLRequest(QUrl url, URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy, double timeoutInterval = 60.0);

    const QUrl &url() const { return m_url; }
    void setUrl(QUrl url) { m_url = std::move(url); }

    /** The method, "GET" unless set. */
    const QString &httpMethod() const { return m_httpMethod; }
    void setHTTPMethod(QString method) { m_httpMethod = std::move(method); }

    const QList<HTTPHeaderField> &allHTTPHeaderFields() const { return m_headerFields; }
    /** The value of the field named `name` in any letter case, or nothing. */
    std::optional<QString> valueForHTTPHeaderField(const QString &name) const;
    /** Sets the field `name`, replacing every field of that name; nothing removes it. */
    void setValueForHTTPHeaderField(const std::optional<QString> &value, const QString &name);
    /** Appends `value` to the field `name` (joined with ", ") or adds the field. */
    void addValueForHTTPHeaderField(const QString &value, const QString &name);

    const std::optional<QByteArray> &httpBody() const { return m_httpBody; }
    void setHTTPBody(std::optional<QByteArray> body) { m_httpBody = std::move(body); }

    /** Seconds without a byte moving before the task ends with a time-out; 0 or less uses the session's. */
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }

    URLRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(URLRequestCachePolicy policy) { m_cachePolicy = policy; }

    /** Whether the process-wide cookie jar adds its cookies and keeps the answer's; true unless set. */
    bool httpShouldHandleCookies() const { return m_httpShouldHandleCookies; }
    void setHTTPShouldHandleCookies(bool handle) { m_httpShouldHandleCookies = handle; }

    bool operator==(const URLRequest &) const = default;

private:
    QUrl m_url;
    QString m_httpMethod = QStringLiteral("GET");
    QList<HTTPHeaderField> m_headerFields;
    std::optional<QByteArray> m_httpBody;
    double m_timeoutInterval = 60.0;
    URLRequestCachePolicy m_cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
    bool m_httpShouldHandleCookies = true;
};

} // namespace platform
