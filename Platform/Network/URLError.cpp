/*
 * Turns an error code into an Error. urlErrorDescription() picks the sentence in a switch, and
 * urlError() packs it with the domain and the number behind the enumerator; neither keeps any
 * state.
 */
#include "URLError.h"

using namespace Qt::StringLiterals;

namespace platform
{

QString urlErrorDescription(URLErrorCode code)
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // newly added code that has no sentence yet.
    switch (code) {
    case URLErrorCode::Cancelled:
        return u"The request was cancelled."_s;
    case URLErrorCode::BadURL:
        return u"The address is not valid."_s;
    case URLErrorCode::TimedOut:
        return u"The request timed out."_s;
    case URLErrorCode::UnsupportedURL:
        return u"The address uses a scheme other than http or https."_s;
    case URLErrorCode::CannotFindHost:
        return u"A server with the specified host name could not be found."_s;
    case URLErrorCode::CannotConnectToHost:
        return u"Could not connect to the server."_s;
    case URLErrorCode::NetworkConnectionLost:
        return u"The network connection was lost."_s;
    case URLErrorCode::HTTPTooManyRedirects:
        return u"Too many HTTP redirects."_s;
    case URLErrorCode::NotConnectedToInternet:
        return u"The Internet connection appears to be offline."_s;
    case URLErrorCode::CannotDecodeContentData:
        return u"The server's content could not be decoded."_s;
    case URLErrorCode::CannotParseResponse:
        return u"The server's response could not be read."_s;
    case URLErrorCode::AppTransportSecurityRequiresSecureConnection:
        return u"The server redirected a secure request to an insecure address."_s;
    case URLErrorCode::DataLengthExceedsMaximum:
        return u"The server's response is larger than allowed."_s;
    case URLErrorCode::SecureConnectionFailed:
        return u"A secure connection to the server could not be made."_s;
    case URLErrorCode::ServerCertificateHasBadDate:
        return u"The server's certificate has expired."_s;
    case URLErrorCode::ServerCertificateUntrusted:
        return u"The server's certificate is not valid for this server."_s;
    case URLErrorCode::ServerCertificateHasUnknownRoot:
        return u"The server's certificate was signed by an unknown authority."_s;
    case URLErrorCode::ServerCertificateNotYetValid:
        return u"The server's certificate is not yet valid."_s;
    case URLErrorCode::ClientCertificateRejected:
        return u"The server rejected the client certificate."_s;
    case URLErrorCode::ClientCertificateRequired:
        return u"The server requires a client certificate."_s;
    // Unknown leaves the switch and shares the sentence below with values that match no
    // enumerator, such as an arbitrary number cast to URLErrorCode.
    case URLErrorCode::Unknown:
        break;
    }
    return u"An unknown network error occurred."_s;
}

Error urlError(URLErrorCode code)
{
    // The cast yields the enumerator's own value: TimedOut becomes -1001 with "The request timed
    // out." Renumbering an enumerator therefore changes the code that callers compare against.
    return Error::withDescription(URLErrorDomain, static_cast<long>(code), urlErrorDescription(code));
}

} // namespace platform
