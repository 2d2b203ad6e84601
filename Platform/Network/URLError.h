#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <Platform/Core/Errors/Error.h>

namespace platform
{

/** The domain of every transport failure a URL session reports. */
inline const QString URLErrorDomain = QStringLiteral("NSURLErrorDomain");
/** The lower-level network domain some callers also test; this session reports its failures in URLErrorDomain. */
inline const QString NetworkErrorDomain = QStringLiteral("kCFErrorDomainCFNetwork");

/** The codes of URLErrorDomain this session reports. */
enum class URLErrorCode : long {
    Unknown = -1,
    Cancelled = -999,
    BadURL = -1000,
    TimedOut = -1001,
    UnsupportedURL = -1002,
    CannotFindHost = -1003,
    CannotConnectToHost = -1004,
    NetworkConnectionLost = -1005,
    HTTPTooManyRedirects = -1007,
    NotConnectedToInternet = -1009,
    CannotDecodeContentData = -1016,
    /** A secure request was redirected to a plain http address, which this session never follows. */
    AppTransportSecurityRequiresSecureConnection = -1022,
    CannotParseResponse = -1017,
    DataLengthExceedsMaximum = -1103,
    SecureConnectionFailed = -1200,
    ServerCertificateHasBadDate = -1201,
    ServerCertificateUntrusted = -1202,
    ServerCertificateHasUnknownRoot = -1203,
    ServerCertificateNotYetValid = -1204,
    ClientCertificateRejected = -1205,
    ClientCertificateRequired = -1206,
};

/**
 * The error of `code` in URLErrorDomain. Its description is a fixed sentence of the code: it never names the
 * URL, whose user information or query may hold a secret.
 */
PLATFORMNETWORK_EXPORT Error urlError(URLErrorCode code);
/** The fixed sentence of `code`. */
PLATFORMNETWORK_EXPORT QString urlErrorDescription(URLErrorCode code);

} // namespace platform
