/*
 * Holds the configuration and outcome of one HTTP request and sends it through a session manager.
 * The send functions all lead to storeHandlerAndSend on the main thread, which queues
 * internalSendRequest; that checks the URL, builds a platform::URLRequest from the fields,
 * registers the task with the manager and starts it. The fields carry no lock and belong to the
 * main thread. Only the process-wide defaults for user agent and TLS minimum are guarded for use
 * from several threads. Passwords are mirrored in KTSecretsInUse for as long as the request lives.
 */
#include "KTHTTPRequest.h"

#include <KTFoundation/Authentication/KTAuthenticationCredential.h>
#include <KTFoundation/Authentication/KTAuthenticationDelegate.h>
#include <KTFoundation/HTTP/KTSecretsInUse.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Network/URLError.h>

#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <mutex>

using namespace Qt::StringLiterals;

namespace
{
// Guards s_defaultUserAgent, which is read by each new request and may be set from another thread.
std::mutex s_userAgentMutex;
std::optional<QString> s_defaultUserAgent;
std::atomic<std::uint16_t> s_defaultTLSMinimum {platform::URLSessionConfiguration::TLSProtocolVersion12};

// Which secret of a request KTSecretsInUse holds under each slot.
enum SecretSlot { BasicPassword = 0, URLPassword = 1 };
} // namespace

// Raw values 1 and 3 belong to no status and give nothing, so an unchecked number is never cast to
// the enum.
std::optional<KTHTTPRequestStatus> ktHTTPRequestStatus(qint64 rawValue)
{
    switch (rawValue) {
    case 0:
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
        return static_cast<KTHTTPRequestStatus>(rawValue);
    default:
        return std::nullopt;
    }
}

// Requests need a shared owner because sending calls shared_from_this().
std::shared_ptr<KTHTTPRequest> KTHTTPRequest::requestWithURL(const QUrl &url)
{
    return make<KTHTTPRequest>(url);
}

// The timeout and user agent are copied from the defaults here, so changing a default later does
// not affect existing requests.
KTHTTPRequest::KTHTTPRequest(const QUrl &url, std::optional<double> timeoutInterval)
    : m_url(url)
    , m_timeoutInterval(timeoutInterval.value_or(defaultTimeoutInterval()))
    , m_userAgent(defaultUserAgent())
{
    // Credentials written into the URL seed the Basic authentication fields; the setters can
    // replace them afterwards.
    if (!url.userName().isEmpty())
        m_usernameForBasicHTTPAuth = url.userName();
    if (!url.password().isEmpty())
        m_passwordForBasicHTTPAuth = url.password();
    // The name is looked for, with case, in the whole encoded address and not just in its host
    // part.
    const QString exempt = cookieExemptHostName();
    // An empty name is contained in every address, so an unset setting exempts nothing.
    m_usesSharedCookieStorage = exempt.isEmpty() || !QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)).contains(exempt);
    // The URL's password has a slot of its own because the URL keeps it even after
    // setPasswordForBasicHTTPAuth changes the other one.
    KTSecretsInUse::set(this, URLPassword, url.password());
    updateSecrets();
}

KTHTTPRequest::~KTHTTPRequest()
{
    // Entries are filed under this object's address, so they must go before that address can be
    // reused.
    KTSecretsInUse::removeOwner(this);
}

void KTHTTPRequest::updateSecrets()
{
    KTSecretsInUse::set(this, BasicPassword, m_passwordForBasicHTTPAuth.value_or(QString()));
}

void KTHTTPRequest::setDefaultUserAgent(const QString &userAgent)
{
    const std::scoped_lock lock(s_userAgentMutex);
    s_defaultUserAgent = userAgent;
}

QString KTHTTPRequest::defaultUserAgent()
{
    {
        // The inner scope releases the lock before the user defaults are read. A default set to an
        // empty string is still returned, and the request then carries no User-Agent field from
        // it.
        const std::scoped_lock lock(s_userAgentMutex);
        if (s_defaultUserAgent)
            return *s_defaultUserAgent;
    }
    const QString homePage = platform::UserDefaults::standard().stringForKey(u"KTApplicationHomePageURL"_s).value_or(QString());
    return u"Fenwary Software/KTWebClientCore (Mac OS X/iOS; "_s + homePage + u")"_s;
}

std::uint16_t KTHTTPRequest::defaultTLSMinimumSupportedProtocolVersionRawValue()
{
    return s_defaultTLSMinimum;
}

void KTHTTPRequest::setDefaultTLSMinimumSupportedProtocolVersionRawValue(std::uint16_t rawValue)
{
    // The maximum keeps TLS 1.2 as the floor: asking for TLS 1.1 stores TLS 1.2. The shared
    // session manager reads the value once, when it is created, so a later change does not reach
    // it.
    s_defaultTLSMinimum = std::max(rawValue, platform::URLSessionConfiguration::TLSProtocolVersion12);
}

std::shared_ptr<KTHTTPSessionManager> KTHTTPRequest::defaultHTTPSessionManager()
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    // Lives for the process and is never destroyed: requests still in flight at exit must not find it gone.
    static const auto *manager = [] {
        // This runs on the first call only, so the TLS minimum and the timeout of that moment stay
        // in the shared configuration.
        platform::URLSessionConfiguration configuration;
        configuration.setRequestCachePolicy(platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
        configuration.setTLSMinimumSupportedProtocolVersion(defaultTLSMinimumSupportedProtocolVersionRawValue());
        configuration.setTimeoutIntervalForRequest(defaultTimeoutInterval());
        return new std::shared_ptr<KTHTTPSessionManager>(std::make_shared<KTHTTPSessionManager>(configuration));
    }();
    return *manager;
}

double KTHTTPRequest::defaultTimeoutInterval()
{
    const QVariant value = platform::UserDefaults::standard().objectForKey(u"KTNetworkingTimeoutDuration"_s);
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    // QVariant would also convert text and booleans, so these types are ruled out: the number 30
    // gives 30.0, but the text "30" falls back to 90.0. A numeric value is taken as it is, zero
    // included.
    const bool numeric = value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray && value.typeId() != QMetaType::Bool;
    return value.isValid() && ok && numeric ? seconds : 90.0;
}

QString KTHTTPRequest::cookieExemptHostName()
{
    return platform::UserDefaults::standard().stringForKey(u"KTCookieExemptHostName"_s).value_or(QString());
}

// --- configuration ---------------------------------------------------------------------------------------------

QString KTHTTPRequest::httpMethod() const
{
    return m_httpMethod;
}

void KTHTTPRequest::setHttpMethod(const QString &method)
{
    m_httpMethod = method;
}

std::optional<QString> KTHTTPRequest::requestContentType() const
{
    return m_requestContentType;
}

void KTHTTPRequest::setRequestContentType(const std::optional<QString> &contentType)
{
    m_requestContentType = contentType;
}

std::optional<QByteArray> KTHTTPRequest::postData() const
{
    return m_postData;
}

void KTHTTPRequest::setPostData(const std::optional<QByteArray> &data)
{
    m_postData = data;
}

void KTHTTPRequest::setPostDataFromString(const QString &text)
{
    // The body length is counted in UTF-8 bytes: "é" is one character but gives a Content-Length
    // of 2.
    setPostData(text.toUtf8());
}

QString KTHTTPRequest::userAgent() const
{
    return m_userAgent;
}

void KTHTTPRequest::setUserAgent(const QString &userAgent)
{
    m_userAgent = userAgent;
}

bool KTHTTPRequest::followsRedirects() const
{
    return m_followsRedirects;
}

void KTHTTPRequest::setFollowsRedirects(bool follows)
{
    m_followsRedirects = follows;
}

bool KTHTTPRequest::usesSharedCookieStorage() const
{
    return m_usesSharedCookieStorage;
}

void KTHTTPRequest::setUsesSharedCookieStorage(bool uses)
{
    m_usesSharedCookieStorage = uses;
}

std::shared_ptr<KTAuthenticationDelegate> KTHTTPRequest::authenticationDelegate() const
{
    // The delegate is held weakly, so whoever sets it must keep it alive; once it is gone this
    // returns null.
    return m_authenticationDelegate.lock();
}

void KTHTTPRequest::setAuthenticationDelegate(const std::weak_ptr<KTAuthenticationDelegate> &delegate)
{
    m_authenticationDelegate = delegate;
}

std::shared_ptr<KTAuthenticationCredential> KTHTTPRequest::authenticationCredential() const
{
    return m_authenticationCredential;
}

void KTHTTPRequest::setAuthenticationCredential(const std::shared_ptr<KTAuthenticationCredential> &credential)
{
    m_authenticationCredential = credential;
}

std::optional<QString> KTHTTPRequest::usernameForBasicHTTPAuth() const
{
    return m_usernameForBasicHTTPAuth;
}

void KTHTTPRequest::setUsernameForBasicHTTPAuth(const std::optional<QString> &user)
{
    m_usernameForBasicHTTPAuth = user;
}

std::optional<QString> KTHTTPRequest::passwordForBasicHTTPAuth() const
{
    return m_passwordForBasicHTTPAuth;
}

void KTHTTPRequest::setPasswordForBasicHTTPAuth(const std::optional<QString> &password)
{
    m_passwordForBasicHTTPAuth = password;
    // Must follow the assignment, because updateSecrets() reads the field to replace the password
    // registered before.
    updateSecrets();
}

QVariantMap KTHTTPRequest::requestHeaders() const
{
    return m_requestHeaders;
}

void KTHTTPRequest::setRequestHeaderValue(const QVariant &value, const QString &key)
{
    // A later value replaces an earlier one for the same key, but keys are compared with case, so
    // "Accept" and "accept" are two entries. Values that are not strings are stored here yet left
    // out when the request is built.
    m_requestHeaders.insert(key, value);
}

void KTHTTPRequest::addRequestHeaders(const QMap<QString, QString> &headers)
{
    // Merges into the existing headers; keys not named in the argument keep their values.
    for (auto it = headers.begin(); it != headers.end(); ++it)
        m_requestHeaders.insert(it.key(), it.value());
}

// --- outcome ---------------------------------------------------------------------------------------------------

KTHTTPRequestStatus KTHTTPRequest::status() const
{
    return m_status;
}

void KTHTTPRequest::setStatus(KTHTTPRequestStatus status)
{
    m_status = status;
}

std::shared_ptr<platform::URLSessionDataTask> KTHTTPRequest::sessionDataTask() const
{
    return m_sessionDataTask;
}

void KTHTTPRequest::setSessionDataTask(const std::shared_ptr<platform::URLSessionDataTask> &task)
{
    m_sessionDataTask = task;
}

bool KTHTTPRequest::httpResponseReceived() const
{
    return m_httpResponseReceived;
}

void KTHTTPRequest::setHttpResponseReceived(bool received)
{
    m_httpResponseReceived = received;
}

bool KTHTTPRequest::finishedReading() const
{
    return m_finishedReading;
}

void KTHTTPRequest::setFinishedReading(bool finished)
{
    m_finishedReading = finished;
}

qint64 KTHTTPRequest::responseStatusCode() const
{
    return m_responseStatusCode;
}

void KTHTTPRequest::setResponseStatusCode(qint64 code)
{
    m_responseStatusCode = code;
}

std::optional<KTNetworkingError> KTHTTPRequest::networkingError() const
{
    return m_networkingError;
}

void KTHTTPRequest::setNetworkingError(const std::optional<KTNetworkingError> &error)
{
    m_networkingError = error;
}

std::optional<QByteArray> KTHTTPRequest::responseData() const
{
    return m_responseData;
}

void KTHTTPRequest::setResponseData(const std::optional<QByteArray> &data)
{
    m_responseData = data;
}

std::optional<QMap<QString, QString>> KTHTTPRequest::responseHeaders() const
{
    return m_responseHeaders;
}

void KTHTTPRequest::setResponseHeaders(const std::optional<QMap<QString, QString>> &headers)
{
    m_responseHeaders = headers;
}

bool KTHTTPRequest::canceled() const
{
    return status() == KTHTTPRequestStatus::canceled;
}

bool KTHTTPRequest::succeeded() const
{
    return status() == KTHTTPRequestStatus::finished;
}

bool KTHTTPRequest::timedOut() const
{
    const auto error = networkingError();
    // Without a networking error this is false, so a request that has not finished does not count
    // as timed out.
    return error && error->code() == KTNetworkingErrorCodeTimedOut;
}

std::optional<QString> KTHTTPRequest::errorString() const
{
    const auto error = networkingError();
    if (!error)
        return std::nullopt;
    return error->localizedDescription();
}

std::shared_ptr<KTHTTPSessionManager> KTHTTPRequest::httpSessionManager()
{
    // A manager that is already bound is returned untouched, and its delegate is not changed.
    if (auto bound = m_sessionManager.lock())
        return bound;
    auto manager = defaultHTTPSessionManager();
    // The shared manager has one delegate slot, which the request bound last takes over. That is
    // why internalSendRequest also registers each task with its own request.
    manager->setDelegate(std::weak_ptr<KTHTTPSessionDelegate>(shared_from_this()));
    m_sessionManager = manager;
    return manager;
}

void KTHTTPRequest::setHttpSessionManager(const std::shared_ptr<KTHTTPSessionManager> &manager)
{
    // Only a weak reference is kept: the caller must hold on to the manager, or the next
    // httpSessionManager() call falls back to the shared one.
    m_sessionManager = manager;
}

// --- sending ---------------------------------------------------------------------------------------------------

void KTHTTPRequest::sendRequestWithCompletionHandler(CompletionHandler handler)
{
    // The request's fields belong to the main thread: a send from elsewhere hands over there first.
    if (platform::MainQueue::isMainThread()) {
        storeHandlerAndSend(std::move(handler));
        return;
    }
    // The captured shared pointer keeps the request alive until the hand-over has run. The lambda
    // is mutable so that the handler can be moved on rather than copied.
    platform::MainQueue::async([self = shared_from_this(), handler = std::move(handler)]() mutable { self->storeHandlerAndSend(std::move(handler)); });
}

void KTHTTPRequest::storeHandlerAndSend(CompletionHandler handler)
{
    m_completionHandler = std::move(handler);
    setStatus(KTHTTPRequestStatus::sending);
    // The status changes at once but the work waits for a later turn of the main queue, even when
    // called on the main thread. An early failure such as a missing host is therefore not reported
    // while the caller is still inside its send call.
    platform::MainQueue::async([self = shared_from_this()] { self->internalSendRequest(); });
}

QFuture<std::shared_ptr<KTHTTPRequest>> KTHTTPRequest::send()
{
    // QPromise cannot be copied, so a shared pointer lets the queued lambda and the completion
    // handler refer to the same one.
    auto promise = std::make_shared<QPromise<std::shared_ptr<KTHTTPRequest>>>();
    promise->start();
    QFuture<std::shared_ptr<KTHTTPRequest>> future = promise->future();
    // The weak capture means that a queued send does not keep the request alive. If its last owner
    // lets go before the main queue gets here, the future fails with an error instead of staying
    // unfinished.
    platform::MainQueue::async([weak = weak_from_this(), promise] {
        const auto self = weak.lock();
        if (!self) {
            promise->setException(std::make_exception_ptr(platform::ErrorException(platform::Error(platform::URLErrorDomain, -999))));
            promise->finish();
            return;
        }
        // The request keeps its handler after it ran, and the promise holds the request as its result: the handler
        // lets go of the promise once it is finished, so the two do not keep each other alive.
        auto slot = std::make_shared<std::shared_ptr<QPromise<std::shared_ptr<KTHTTPRequest>>>>(promise);
        // The handler is stored in the request itself, so capturing the request strongly would
        // make it own itself and never be freed.
        self->sendRequestWithCompletionHandler([weak, slot] {
            // The exchange empties the slot, so a second run of the handler finds null and does
            // not finish the promise twice.
            if (const auto finishing = std::exchange(*slot, nullptr)) {
                finishing->addResult(weak.lock());
                finishing->finish();
            }
        });
    });
    return future;
}

// The block runs on a thread of the global pool, not on the caller's, and must hand over to the
// main thread before touching the request's fields.
void KTHTTPRequest::sendWithCompletionHandler(std::function<void(std::shared_ptr<KTHTTPRequest>, std::optional<platform::Error>)> block)
{
    // One continuation on the pool reads the outcome, failure included. A failure handler given the pool would take
    // it as a QObject context and run on the main thread, through Qt's hand-over that races with the pool thread.
    send().then(QThreadPool::globalInstance(), [block](QFuture<std::shared_ptr<KTHTTPRequest>> sent) {
        std::shared_ptr<KTHTTPRequest> request;
        std::optional<platform::Error> error;
        try {
            // result() rethrows the exception stored in the promise. In that case request stays
            // null and error is set.
            request = sent.result();
        } catch (const platform::ErrorException &exception) {
            error = exception.error();
        }
        block(std::move(request), std::move(error));
    });
}

bool KTHTTPRequest::preflightURL() const
{
    return !URL().host().isEmpty();
}

void KTHTTPRequest::handleRequestError(long code)
{
    setStatus(KTHTTPRequestStatus::failed);
    setNetworkingError(KTNetworkingError::networkingErrorWithCode(code));
    // Comes last so that the status and the error are already in place when the end of the request
    // is handled.
    didFinishReading();
}

platform::URLRequest KTHTTPRequest::requestForCurrentConfiguration() const
{
    platform::URLRequest request(URL(), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, timeoutInterval());
    request.setHTTPMethod(httpMethod());
    // A body that is set but empty still sends a Content-Length of 0, while an unset one adds
    // neither body nor field.
    if (const auto body = postData()) {
        request.setHTTPBody(*body);
        request.setValueForHTTPHeaderField(QString::number(body->size()), u"Content-Length"_s);
    }
    if (const QString agent = userAgent(); !agent.isEmpty())
        request.setValueForHTTPHeaderField(agent, u"User-Agent"_s);
    if (const auto contentType = requestContentType())
        request.setValueForHTTPHeaderField(*contentType, u"Content-Type"_s);
    const QVariantMap headers = requestHeaders();
    // The caller's own headers are applied after the fixed ones above, so moving this loop would
    // change which value is set last for a shared name. A number such as QVariant(5) is skipped;
    // it has to be given as the text "5".
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            request.setValueForHTTPHeaderField(it.value().toString(), it.key());
    }
    request.setHTTPShouldHandleCookies(usesSharedCookieStorage());
    return request;
}

void KTHTTPRequest::internalSendRequest()
{
    setStatus(KTHTTPRequestStatus::sending);
    // A failed check ends the request before a session manager is bound or a task is created.
    if (!preflightURL()) {
        handleRequestError(KTNetworkingErrorCodeNoHost);
        return;
    }
    // This is a snapshot of the configuration; setters called from here on do not alter what is
    // sent.
    const platform::URLRequest request = requestForCurrentConfiguration();
    const auto manager = httpSessionManager();
    // Read once so that the manager's setting and the task's registration below agree.
    const bool follows = followsRedirects();
    manager->setFollowsRedirects(follows);

    // The completion lambda holds this pointer, which keeps the request alive while the task is
    // under way even if the caller has dropped it.
    const auto self = shared_from_this();
    // The completion lambda needs the task, which exists only after dataTask() returns, so it gets
    // a holder that is filled in afterwards. The holder is weak so that the task and its own
    // handler do not keep each other alive.
    auto taskHolder = std::make_shared<std::weak_ptr<platform::URLSessionDataTask>>();
    const auto task = manager->session().dataTask(request, [self, taskHolder](auto data, auto response, auto error) {
        self->dataTaskCompleted(taskHolder->lock(), std::move(data), std::move(response), std::move(error));
    });
    *taskHolder = task;
    // This task's redirects and challenges are this request's, whatever other requests do meanwhile.
    manager->registerTask(task, std::weak_ptr<KTHTTPSessionDelegate>(self), follows);
    setSessionDataTask(task);
    // The limit is set before the start so that it covers the response from its first byte.
    if (m_maximumResponseBytes)
        task->setMaximumResponseBytes(*m_maximumResponseBytes);
    // The task does not run until resumed, so the holder, the registration and the response limit
    // must all be in place by this point.
    task->resume();
    ktPostNetworkLoggingNotification(KTNetworkRequestSentNotification, self);
}
