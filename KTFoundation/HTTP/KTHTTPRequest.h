#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <KTFoundation/HTTP/KTHTTPSessionManager.h>
#include <KTFoundation/HTTP/KTNetworkLogging.h>
#include <KTFoundation/HTTP/KTNetworkingError.h>

#include <Platform/Network/URLRequest.h>
#include <Platform/Network/URLSessionDataTask.h>

#include <QByteArray>
#include <QFuture>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class KTAuthenticationCredential;
class KTAuthenticationDelegate;
class KTPasswordRequestInfo;

/** The progress of one exchange. */
enum class KTHTTPRequestStatus : qint64 {
    notSent = 0,
    sending = 2,
    /** A response arrived, whatever its HTTP status. */
    finished = 4,
    failed = 5,
    timedOut = 6,
    canceled = 7,
};
/** The status of `rawValue`, or nothing for the raw values no status has. */
KTFOUNDATION_EXPORT std::optional<KTHTTPRequestStatus> ktHTTPRequestStatus(qint64 rawValue);

/**
 * One HTTP exchange: made for a URL, configured, sent once, and read when its completion handler runs.
 *
 * Made by requestWithURL() or make<Subclass>() and held by std::shared_ptr: the data task's completion keeps a
 * request alive while it is in flight. Every request goes through the shared session manager. Its fields belong
 * to the main thread: sending from another thread hops there, and every completion, retry, challenge answer and
 * notification happens there. Transport and HTTP failures are never thrown: they end as `status` and
 * `networkingError`, with one completion per exchange.
 *
 * Subclasses change behaviour through the virtual members; the class calls them on itself wherever it uses them.
 */
class KTFOUNDATION_EXPORT KTHTTPRequest : public KTNetworkLogging, public KTHTTPSessionDelegate, public std::enable_shared_from_this<KTHTTPRequest>
{
public:
    using CompletionHandler = std::function<void()>;
    using ChallengeResponseHandler = platform::URLAuthenticationChallengeCompletion;

    /** A request of this base class for `url`, with the default time-out. */
    static std::shared_ptr<KTHTTPRequest> requestWithURL(const QUrl &url);
    /** A request of class `T` (this class or a subclass) made with `arguments`. */
    template<typename T = KTHTTPRequest, typename... Arguments>
    static std::shared_ptr<T> make(Arguments &&...arguments)
    {
        return std::shared_ptr<T>(new T(std::forward<Arguments>(arguments)...));
    }

    ~KTHTTPRequest() override;
    KTHTTPRequest(const KTHTTPRequest &) = delete;
    KTHTTPRequest &operator=(const KTHTTPRequest &) = delete;

    // Class-wide state.
    /** Sets the user agent of requests made from now on. Safe from any thread. */
    static void setDefaultUserAgent(const QString &userAgent);
    /** The agent set last, else the kit's own with the application's home-page address. Safe from any thread. */
    static QString defaultUserAgent();
    /** The oldest TLS version of the shared session, as its raw number; TLS 1.2 (0x0303) unless set. */
    static std::uint16_t defaultTLSMinimumSupportedProtocolVersionRawValue();
    /** Read once, when the shared manager is made; values below TLS 1.2 become TLS 1.2. */
    static void setDefaultTLSMinimumSupportedProtocolVersionRawValue(std::uint16_t rawValue);
    /** The manager every request binds to unless told otherwise; made on first use, on the main thread. */
    static std::shared_ptr<KTHTTPSessionManager> defaultHTTPSessionManager();
    /** "KTNetworkingTimeoutDuration" when it holds a number, else 90 seconds. */
    static double defaultTimeoutInterval();
    /** The host whose URLs never use the shared cookies: the "KTCookieExemptHostName" setting; none when unset or empty. */
    static QString cookieExemptHostName();

    // Configuration.
    const QUrl &URL() const { return m_url; }
    double timeoutInterval() const { return m_timeoutInterval; }
    virtual QString httpMethod() const;
    virtual void setHttpMethod(const QString &method);
    void setHTTPMethod(const QString &method) { setHttpMethod(method); }
    virtual std::optional<QString> requestContentType() const;
    virtual void setRequestContentType(const std::optional<QString> &contentType);
    /** The body; what is sent and logged is always read through this. */
    virtual std::optional<QByteArray> postData() const;
    virtual void setPostData(const std::optional<QByteArray> &data);
    virtual QString userAgent() const;
    virtual void setUserAgent(const QString &userAgent);
    virtual bool followsRedirects() const;
    virtual void setFollowsRedirects(bool follows);
    virtual bool usesSharedCookieStorage() const;
    virtual void setUsesSharedCookieStorage(bool uses);
    virtual std::shared_ptr<KTAuthenticationDelegate> authenticationDelegate() const;
    virtual void setAuthenticationDelegate(const std::weak_ptr<KTAuthenticationDelegate> &delegate);
    virtual std::shared_ptr<KTAuthenticationCredential> authenticationCredential() const;
    virtual void setAuthenticationCredential(const std::shared_ptr<KTAuthenticationCredential> &credential);
    virtual std::optional<QString> usernameForBasicHTTPAuth() const;
    virtual void setUsernameForBasicHTTPAuth(const std::optional<QString> &user);
    virtual std::optional<QString> passwordForBasicHTTPAuth() const;
    virtual void setPasswordForBasicHTTPAuth(const std::optional<QString> &password);
    /** Extra header fields; an entry whose value is not text is kept but not sent. */
    virtual QVariantMap requestHeaders() const;
    virtual void setRequestHeaderValue(const QVariant &value, const QString &key);
    /** Merges `headers`; a new value wins over an old one of the same key. */
    virtual void addRequestHeaders(const QMap<QString, QString> &headers);
    void setPostDataFromString(const QString &text);
    /**
     * The largest response body this request accepts (the session's own bound applies too): an answer announcing
     * more is refused at once, one streaming past it stops there, and either ends as a failed exchange. None:
     * the session's bound alone.
     */
    std::optional<qint64> maximumResponseBytes() const { return m_maximumResponseBytes; }
    void setMaximumResponseBytes(std::optional<qint64> bytes) { m_maximumResponseBytes = bytes; }

    // Outcome.
    virtual KTHTTPRequestStatus status() const;
    virtual void setStatus(KTHTTPRequestStatus status);
    virtual std::shared_ptr<platform::URLSessionDataTask> sessionDataTask() const;
    virtual void setSessionDataTask(const std::shared_ptr<platform::URLSessionDataTask> &task);
    virtual bool httpResponseReceived() const;
    virtual void setHttpResponseReceived(bool received);
    virtual bool finishedReading() const;
    virtual void setFinishedReading(bool finished);
    virtual qint64 responseStatusCode() const;
    virtual void setResponseStatusCode(qint64 code);
    std::optional<KTNetworkingError> networkingError() const override;
    virtual void setNetworkingError(const std::optional<KTNetworkingError> &error);
    virtual std::optional<QByteArray> responseData() const;
    virtual std::optional<QMap<QString, QString>> responseHeaders() const;
    virtual bool canceled() const;
    bool succeeded() const override;
    /** A networking error of code 204 is present (whatever its domain). */
    bool timedOut() const;
    std::optional<QString> errorString() const;
    /** How many times the request was restarted. */
    qint64 retryCount() const { return m_retryCount; }

    /** The bound manager, binding the shared one (and becoming its delegate) when none is. */
    std::shared_ptr<KTHTTPSessionManager> httpSessionManager();
    /** Binds `manager` without touching its delegate. */
    void setHttpSessionManager(const std::shared_ptr<KTHTTPSessionManager> &manager);

    // Sending.
    /** Stores `handler`, sets `sending` and starts the exchange on the main thread. Safe from any thread. */
    virtual void sendRequestWithCompletionHandler(CompletionHandler handler);
    void send(CompletionHandler handler) { sendRequestWithCompletionHandler(std::move(handler)); }
    /**
     * Sends and finishes with the request once its completion handler ran, whatever the outcome; fails with the
     * URL error "cancelled" (a platform::ErrorException) when the request is gone before it starts.
     */
    QFuture<std::shared_ptr<KTHTTPRequest>> send();
    /** Sends, then calls `block` on a worker thread with the request, or with no request and the error. */
    void sendWithCompletionHandler(std::function<void(std::shared_ptr<KTHTTPRequest>, std::optional<platform::Error>)> block);

    virtual void internalSendRequest();
    virtual bool preflightURL() const;
    virtual platform::URLRequest requestForCurrentConfiguration() const;
    virtual void handleRequestError(long code);

    // Completion and retries.
    virtual void didFinishReading();
    virtual void callCompletionHandler();
    virtual void restartRequest();
    /** "KTNetworkingMaximumRequestRetryCount" when stored, else 20. */
    virtual qint64 maximumRequestCount() const;
    bool httpMethodIsIdempotent() const;
    /** A "Retry-After" value as seconds from now: a plain decimal number, or an HTTP date. */
    static std::optional<double> timeIntervalFromRetryAfterHeader(const QString &value);

    // Response decoding.
    /** The response field of exactly that name (the session's spelling; another letter case finds nothing). */
    virtual std::optional<QString> stringForResponseHeaderNamed(const QString &name) const;
    virtual std::optional<QString> responseContentType() const;
    std::optional<qint64> responseContentLength() const;
    virtual bool responseAssertsNonTextType() const;
    virtual std::optional<QString> responseAsStrictlyDecodedString() const;
    std::optional<QString> responseAsString() const;
    std::optional<QVariantMap> responseAsJSONDictionary() const;
    virtual std::optional<QString> postDataAsString() const;
    std::optional<QString> requestContentMIMEType() const;
    QString description();

    // Network log.
    QString stringForLoggingRequestContent() const override;
    QString stringForLoggingResponseContent() const override;
    std::shared_ptr<KTNetworkLoggingEvent> eventForLoggingRequest() const override;
    std::shared_ptr<KTNetworkLoggingEvent> eventForLoggingResponse() const override;
    virtual void addHTTPDiagnostics(KTNetworkLoggingEvent &event, KTNetworkLoggingEventPhase phase) const;

    // Challenges.
    void sessionManagerDidReceiveChallenge(KTHTTPSessionManager &manager, const std::shared_ptr<platform::URLSessionDataTask> &task,
        const platform::URLAuthenticationChallenge &challenge, ChallengeResponseHandler completion) override;
    virtual void continueWithCredential(
        const std::shared_ptr<KTAuthenticationCredential> &credential, bool userCanceled, ChallengeResponseHandler responseHandler);
    void continueWithAuthenticationInfo(const KTPasswordRequestInfo &info, ChallengeResponseHandler responseHandler);
    virtual platform::URLCredentialPersistence urlCredentialPersistence() const;
    /**
     * Whether stored credentials and the delegate may answer a challenge from `challengeURL` for a request of
     * `requestURL`: only from the request's own origin (scheme, host, port), and Basic over plain http only to a
     * loopback host.
     */
    static bool challengeMayReceiveCredentials(const QUrl &requestURL, const QUrl &challengeURL, const QString &authenticationMethod);

protected:
    /** `timeoutInterval` absent: the default time-out. */
    explicit KTHTTPRequest(const QUrl &url, std::optional<double> timeoutInterval = std::nullopt);

    void setResponseData(const std::optional<QByteArray> &data);
    void setResponseHeaders(const std::optional<QMap<QString, QString>> &headers);

private:
    void dataTaskCompleted(const std::shared_ptr<platform::URLSessionDataTask> &task, std::optional<QByteArray> data,
        std::optional<platform::HTTPURLResponse> response, std::optional<platform::Error> error);
    void storeHandlerAndSend(CompletionHandler handler);
    void updateSecrets();

    QUrl m_url;
    QString m_httpMethod = QStringLiteral("GET");
    double m_timeoutInterval = 90;
    std::optional<QString> m_requestContentType;
    std::optional<QByteArray> m_postData;
    QString m_userAgent;
    bool m_followsRedirects = true;
    bool m_usesSharedCookieStorage = true;
    std::optional<qint64> m_maximumResponseBytes;
    std::weak_ptr<KTAuthenticationDelegate> m_authenticationDelegate;
    std::shared_ptr<KTAuthenticationCredential> m_authenticationCredential;
    std::optional<QString> m_usernameForBasicHTTPAuth;
    std::optional<QString> m_passwordForBasicHTTPAuth;
    QVariantMap m_requestHeaders;
    CompletionHandler m_completionHandler;
    KTHTTPRequestStatus m_status = KTHTTPRequestStatus::notSent;
    std::shared_ptr<platform::URLSessionDataTask> m_sessionDataTask;
    qint64 m_retryCount = 0;
    bool m_httpResponseReceived = false;
    bool m_finishedReading = false;
    qint64 m_responseStatusCode = -1;
    std::optional<KTNetworkingError> m_networkingError;
    std::optional<QByteArray> m_responseData;
    std::optional<QMap<QString, QString>> m_responseHeaders;
    std::weak_ptr<KTHTTPSessionManager> m_sessionManager;
};
