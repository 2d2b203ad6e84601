#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <Platform/Network/URLRequest.h>

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace platform
{

/**
 * The settings a URL session is made with. A session copies them when it is created.
 */
class PLATFORMNETWORK_EXPORT URLSessionConfiguration
{
public:
    /** TLS 1.2, the oldest version any session offers. */
    static constexpr std::uint16_t TLSProtocolVersion12 = 0x0303;
    /** TLS 1.3. */
    static constexpr std::uint16_t TLSProtocolVersion13 = 0x0304;
    /** The bound of an answer's body unless a configuration or task sets another: 64 MB. */
    static constexpr qint64 DefaultMaximumResponseBytes = 64 * 1024 * 1024;

    static URLSessionConfiguration defaultSessionConfiguration() { return {}; }

    /** Seconds without a byte moving before a task whose request names no time-out ends; 60 unless set. */
    double timeoutIntervalForRequest() const { return m_timeoutIntervalForRequest; }
    void setTimeoutIntervalForRequest(double seconds) { m_timeoutIntervalForRequest = seconds; }

    URLRequestCachePolicy requestCachePolicy() const { return m_requestCachePolicy; }
    void setRequestCachePolicy(URLRequestCachePolicy policy) { m_requestCachePolicy = policy; }

    /**
     * The oldest TLS version the session accepts, as the raw protocol number (0x0303 is TLS 1.2). Anything below
     * TLS 1.2 is raised to TLS 1.2; 0x0304 and above ask for TLS 1.3 or later.
     */
    std::uint16_t tlsMinimumSupportedProtocolVersion() const { return m_tlsMinimum; }
    void setTLSMinimumSupportedProtocolVersion(std::uint16_t version) { m_tlsMinimum = version < TLSProtocolVersion12 ? TLSProtocolVersion12 : version; }

    /** Whether tasks use the process-wide cookie jar at all (a request can still turn it off for itself). */
    bool httpShouldSetCookies() const { return m_httpShouldSetCookies; }
    void setHTTPShouldSetCookies(bool set) { m_httpShouldSetCookies = set; }

    /** The largest body a task accepts before it ends with URLErrorCode::DataLengthExceedsMaximum. */
    qint64 maximumResponseBytes() const { return m_maximumResponseBytes; }
    void setMaximumResponseBytes(qint64 bytes) { m_maximumResponseBytes = bytes; }

    /**
     * Certificates (PEM) trusted besides the system's. Only tests set this, to trust the certificate authority of
     * their loopback server.
     */
    const QList<QByteArray> &additionalTrustedCertificatesForTesting() const { return m_additionalTrustedCertificates; }
    void setAdditionalTrustedCertificatesForTesting(QList<QByteArray> pemCertificates) { m_additionalTrustedCertificates = std::move(pemCertificates); }

private:
    double m_timeoutIntervalForRequest = 60.0;
    URLRequestCachePolicy m_requestCachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
    std::uint16_t m_tlsMinimum = TLSProtocolVersion12;
    bool m_httpShouldSetCookies = true;
    qint64 m_maximumResponseBytes = DefaultMaximumResponseBytes;
    QList<QByteArray> m_additionalTrustedCertificates;
};

} // namespace platform
