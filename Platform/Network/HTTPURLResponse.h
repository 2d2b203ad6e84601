#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <Platform/Network/URLRequest.h>

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform
{

/**
 * The status line and header fields of an HTTP answer.
 *
 * Header names arrive in one spelling whatever the server or protocol sent (HTTP/2 sends lower case): each
 * hyphen-separated word starts with a capital and goes on in lower case ("Content-Type", "Retry-After"). A field
 * the server repeated is one field, its values joined with ", ".
 */
class PLATFORMNETWORK_EXPORT HTTPURLResponse
{
public:
    HTTPURLResponse() = default;
    /** A response for `url` with `statusCode`; `headerFields` are normalised as described above. */
    HTTPURLResponse(QUrl url, int statusCode, const QList<HTTPHeaderField> &headerFields);

    const QUrl &url() const { return m_url; }
    int statusCode() const { return m_statusCode; }
    /** The fields in the order first received, names normalised. */
    const QList<HTTPHeaderField> &allHeaderFields() const { return m_headerFields; }
    /** The value of the field `name` in any letter case, or nothing. */
    std::optional<QString> valueForHTTPHeaderField(const QString &name) const;

    /** The spelling this type gives every header name: "content-TYPE" becomes "Content-Type". */
    static QString normalizedHeaderName(const QString &name);

    bool operator==(const HTTPURLResponse &) const = default;

private:
    QUrl m_url;
    int m_statusCode = 0;
    QList<HTTPHeaderField> m_headerFields;
};

} // namespace platform
