#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <Platform/Network/HTTPURLResponse.h>

#include <QString>

#include <functional>
#include <optional>

namespace platform
{

/** Authentication methods of a protection space. A scheme without a constant keeps its own name as its method. */
inline const QString URLAuthenticationMethodDefault = QStringLiteral("NSURLAuthenticationMethodDefault");
inline const QString URLAuthenticationMethodHTTPBasic = QStringLiteral("NSURLAuthenticationMethodHTTPBasic");
inline const QString URLAuthenticationMethodHTTPDigest = QStringLiteral("NSURLAuthenticationMethodHTTPDigest");
inline const QString URLAuthenticationMethodNegotiate = QStringLiteral("NSURLAuthenticationMethodNegotiate");
inline const QString URLAuthenticationMethodNTLM = QStringLiteral("NSURLAuthenticationMethodNTLM");
inline const QString URLAuthenticationMethodServerTrust = QStringLiteral("NSURLAuthenticationMethodServerTrust");
inline const QString URLAuthenticationMethodClientCertificate = QStringLiteral("NSURLAuthenticationMethodClientCertificate");

/** Where a challenge came from: the URL's scheme, host and port, the server's realm and the method it asked for. */
struct URLProtectionSpace
{
    QString protocol;
    QString host;
    int port = -1;
    QString realm;
    QString authenticationMethod;

    bool operator==(const URLProtectionSpace &) const = default;
};

/** How long a credential given to a session is kept. Every kind lasts at most for the session's life, in memory. */
enum class URLCredentialPersistence {
    None = 0,
    ForSession = 1,
    Permanent = 2,
    Synchronizable = 3,
};

/** A user name and password for a challenge. */
struct URLCredential
{
    QString user;
    QString password;
    URLCredentialPersistence persistence = URLCredentialPersistence::ForSession;

    bool operator==(const URLCredential &) const = default;
};

/** A server's request for credentials while a task runs. */
struct URLAuthenticationChallenge
{
    URLProtectionSpace protectionSpace;
    /** How many earlier challenges of this protection space the same task already answered. */
    int previousFailureCount = 0;
    /** The answer that carried the challenge (a 401). */
    HTTPURLResponse failureResponse;

    bool operator==(const URLAuthenticationChallenge &) const = default;
};

/** A delegate's answer to a challenge. */
enum class URLSessionAuthChallengeDisposition {
    /** Send again with the given credential; without one, the 401 is the task's answer. */
    UseCredential = 0,
    /** Use the session's own credential for the space once, else the 401 is the task's answer. */
    PerformDefaultHandling = 1,
    /** End the task as cancelled. */
    CancelAuthenticationChallenge = 2,
    /** The 401 is the task's answer. */
    RejectProtectionSpace = 3,
};

using URLAuthenticationChallengeCompletion = std::function<void(URLSessionAuthChallengeDisposition, std::optional<URLCredential>)>;

} // namespace platform
