/*
 * Runs HTTP and HTTPS data tasks over one QNetworkAccessManager per session, deciding redirects,
 * login challenges, size limits and idle time-outs here instead of in Qt. resume() queues start(),
 * which enters the task in the session's running set; startAttempt() then sends the current
 * request. attemptFinished() sorts the outcome: a followed redirect or an answered challenge leads
 * to another startAttempt(), anything else ends the task. Each attempt has its own generation
 * number, and callbacks holding an older one do nothing. finish() closes the task, takes it out of
 * the running set and runs the completion at most once.
 */
#include "URLSession.h"

#include <Platform/Core/Dates/Clock.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/Network/Logging.h>
#include <Platform/Network/URLSessionDelegate.h>
#include <Platform/Network/URLSession_p.h>

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QSslCertificate>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

// The count is compared before each hop, so 16 redirects are followed and the 17th redirect answer
// ends the task with HTTPTooManyRedirects.
constexpr int MaximumRedirects = 16;

// Loopback servers (the tests' among them) are always reached directly; everything else as the desktop's
// environment says.
class ProxyFactory final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// One jar for the process, kept in memory: cookies of one launch never reach the next.
QNetworkCookieJar *sharedCookieJar()
{
    // Made on first use and never deleted, so sessions can share it whatever order they are
    // destroyed in.
    static QNetworkCookieJar *jar = new QNetworkCookieJar;
    return jar;
}

// Checked for the request's own URL and for redirect targets, because QNetworkAccessManager would
// also serve other schemes such as file: and data:.
bool isHTTPScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

// A carriage return or line feed inside a name or value would end the header line early and turn
// the rest into further header lines.
bool hasLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

QNetworkRequest networkRequestFor(const URLSessionPrivate &session, const URLRequest &request, const std::optional<URLCredential> &credential)
{
    // Qt would answer a challenge from the URL's user information on its own; the session answers challenges itself.
    QNetworkRequest result(request.url().adjusted(QUrl::RemoveUserInfo));
    for (const auto &[name, value] : request.allHTTPHeaderFields()) {
        // Such a field is left out without an error; the rest of the request is still sent.
        if (name.isEmpty() || hasLineBreak(name) || hasLineBreak(value))
            continue;
        result.setRawHeader(name.toLatin1(), value.toUtf8());
    }
    // Set after the caller's fields because setRawHeader() overwrites: the credential from a
    // challenge takes the place of an Authorization field in the request. User "ann" with password
    // "pw" is joined to "ann:pw" and sent as "Basic YW5uOnB3".
    if (credential) {
        const QByteArray pair = credential->user.toUtf8() + ':' + credential->password.toUtf8();
        result.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }
    // Qt hands back the redirect answer itself instead of following it, which is what lets
    // handleRedirect() ask the delegate and apply its own rules.
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    result.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Either the session or the single request can switch cookies off. Both attributes are needed:
    // one stops the shared jar from adding cookies, the other stops the answer's cookies from
    // being stored.
    if (!session.configuration.httpShouldSetCookies() || !request.httpShouldHandleCookies()) {
        result.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        result.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    // Zero switches Qt's own transfer time-out off, leaving the task's idle timer as the one clock
    // that can end a silent request.
    result.setTransferTimeout(0);
    result.setSslConfiguration(session.sslConfiguration);
    return result;
}

QList<HTTPHeaderField> headerFieldsOf(const QNetworkReply &reply)
{
    QList<HTTPHeaderField> fields;
    // Latin-1 maps every byte to one character, so no header byte can make the conversion fail.
    for (const auto &[name, value] : reply.rawHeaderPairs())
        fields.append({QString::fromLatin1(name), QString::fromLatin1(value)});
    return fields;
}

} // namespace

URLSessionDelegate::~URLSessionDelegate() = default;

// Follows the proposed request unchanged. An override has to call the completion in the end, since
// the next attempt starts only from there.
void URLSessionDelegate::willPerformHTTPRedirection(URLSession &, const std::shared_ptr<URLSessionDataTask> &, const HTTPURLResponse &,
    const URLRequest &newRequest, std::function<void(std::optional<URLRequest>)> completion)
{
    completion(newRequest);
}

// Leaves the choice to the session: a credential stored for the protection space is tried,
// otherwise the 401 becomes the answer.
void URLSessionDelegate::didReceiveChallenge(
    URLSession &, const std::shared_ptr<URLSessionDataTask> &, const URLAuthenticationChallenge &, URLAuthenticationChallengeCompletion completion)
{
    completion(URLSessionAuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
}

// Names the failure of a reply that attemptFinished() did not accept as an HTTP answer. The
// recorded certificate errors matter only when the TLS handshake failed.
URLErrorCode urlErrorCodeForNetworkError(QNetworkReply::NetworkError error, const QList<QSslError> &sslErrors)
{
    switch (error) {
    // Reached when Qt reports no error although the reply carries no HTTP status.
    case QNetworkReply::NoError:
        return URLErrorCode::Unknown;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return URLErrorCode::CannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return URLErrorCode::NetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return URLErrorCode::CannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return URLErrorCode::TimedOut;
    case QNetworkReply::OperationCanceledError:
        return URLErrorCode::Cancelled;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return URLErrorCode::NotConnectedToInternet;
    case QNetworkReply::TooManyRedirectsError:
        return URLErrorCode::HTTPTooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
        return URLErrorCode::AppTransportSecurityRequiresSecureConnection;
    case QNetworkReply::ProtocolUnknownError:
        return URLErrorCode::UnsupportedURL;
    case QNetworkReply::SslHandshakeFailedError: {
        // The most telling error of the chain decides.
        static constexpr std::pair<QSslError::SslError, URLErrorCode> order[] = {
            {QSslError::HostNameMismatch, URLErrorCode::ServerCertificateUntrusted},
            {QSslError::CertificateExpired, URLErrorCode::ServerCertificateHasBadDate},
            {QSslError::CertificateNotYetValid, URLErrorCode::ServerCertificateNotYetValid},
            {QSslError::SelfSignedCertificate, URLErrorCode::ServerCertificateHasUnknownRoot},
            {QSslError::SelfSignedCertificateInChain, URLErrorCode::ServerCertificateHasUnknownRoot},
            {QSslError::UnableToGetLocalIssuerCertificate, URLErrorCode::ServerCertificateHasUnknownRoot},
            {QSslError::UnableToGetIssuerCertificate, URLErrorCode::ServerCertificateHasUnknownRoot},
            {QSslError::UnableToVerifyFirstCertificate, URLErrorCode::ServerCertificateHasUnknownRoot},
        };
        // Plain members, not a structured binding: clang before 16 cannot capture a binding in the lambda.
        for (const auto &entry : order) {
            // The table's order decides, not the order in which Qt reported the errors: a
            // self-signed certificate that also has the wrong host name gives
            // ServerCertificateUntrusted, because HostNameMismatch stands first.
            if (std::any_of(sslErrors.begin(), sslErrors.end(), [&](const QSslError &e) { return e.error() == entry.first; }))
                return entry.second;
        }
        // A handshake can fail without any certificate error, for example when the two sides share
        // no protocol version. Certificate errors that are not in the table count as untrusted.
        return sslErrors.isEmpty() ? URLErrorCode::SecureConnectionFailed : URLErrorCode::ServerCertificateUntrusted;
    }
    // An invalid operation gets here only without an HTTP status; with one, attemptFinished()
    // takes it as an answer.
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return URLErrorCode::CannotParseResponse;
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::UnknownProxyError:
        return URLErrorCode::NetworkConnectionLost;
    default:
        // Content and server errors that came without an HTTP status.
        return URLErrorCode::CannotParseResponse;
    }
}

// Works on the text alone and resolves nothing: "[::1]" loses its brackets and parses as an
// address, while a name that merely resolves to this machine does not count.
bool isLoopbackHost(const QString &host)
{
    QString name = host.toLower();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    if (name == u"localhost"_s || name.endsWith(u".localhost"_s))
        return true;
    // Text that is not an address literal gives a null QHostAddress, hence the check before
    // isLoopback().
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

// Under https a URL with port 443 written out and one without a port match; http and https on the
// same host do not. Redirects use this to decide which secrets may go along.
bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && effectivePort(a) == effectivePort(b);
}

int effectivePort(const QUrl &url)
{
    if (url.port() != -1)
        return url.port();
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https"_s)
        return 443;
    if (scheme == u"http"_s)
        return 80;
    return -1;
}

// Builds the key under which failures are counted and credentials are stored, so equal servers
// must give equal values: the scheme is lowered and the port filled in. The header `Basic
// realm="Staff area"` gives the HTTPBasic method and the realm "Staff area"; a blank header gives
// nothing.
std::optional<URLProtectionSpace> protectionSpaceForChallenge(const QUrl &url, const QString &wwwAuthenticate)
{
    const QString header = wwwAuthenticate.trimmed();
    if (header.isEmpty())
        return std::nullopt;
    // A header without a space is a scheme alone and leaves the realm empty.
    const qsizetype schemeEnd = header.indexOf(u' ');
    const QString scheme = schemeEnd < 0 ? header : header.left(schemeEnd);
    const QString parameters = schemeEnd < 0 ? QString() : header.mid(schemeEnd + 1);

    URLProtectionSpace space;
    space.protocol = url.scheme().toLower();
    space.host = url.host();
    space.port = effectivePort(url);
    if (scheme.compare(u"Basic"_s, Qt::CaseInsensitive) == 0)
        space.authenticationMethod = URLAuthenticationMethodHTTPBasic;
    else if (scheme.compare(u"Digest"_s, Qt::CaseInsensitive) == 0)
        space.authenticationMethod = URLAuthenticationMethodHTTPDigest;
    else if (scheme.compare(u"Negotiate"_s, Qt::CaseInsensitive) == 0)
        space.authenticationMethod = URLAuthenticationMethodNegotiate;
    else if (scheme.compare(u"NTLM"_s, Qt::CaseInsensitive) == 0)
        space.authenticationMethod = URLAuthenticationMethodNTLM;
    else
        space.authenticationMethod = scheme;

    // realm="…" (quoted, with backslash escapes) or realm=token, among the first challenge's parameters.
    const qsizetype realmAt = parameters.indexOf(u"realm="_s, 0, Qt::CaseInsensitive);
    if (realmAt >= 0) {
        // Six is the length of "realm=", so this is the first character of the value.
        qsizetype at = realmAt + 6;
        if (at < parameters.size() && parameters.at(at) == u'"') {
            ++at;
            for (; at < parameters.size() && parameters.at(at) != u'"'; ++at) {
                // A backslash is skipped and the next character taken as it is, so an escaped
                // quote does not end the realm. A backslash that is the last character is kept,
                // and a missing closing quote lets the realm run to the end.
                if (parameters.at(at) == u'\\' && at + 1 < parameters.size())
                    ++at;
                space.realm += parameters.at(at);
            }
        } else {
            for (; at < parameters.size() && parameters.at(at) != u',' && !parameters.at(at).isSpace(); ++at)
                space.realm += parameters.at(at);
        }
    }
    return space;
}

// Derives the next request from the current one. A POST answered by 301 or 302 becomes a GET, and
// so does any method but GET and HEAD answered by 303; 307 and 308 keep method and body. For
// example, a PUT stays a PUT after 302 but turns into a GET after 303.
URLRequest proposedRedirectRequest(const URLRequest &current, int statusCode, const QUrl &target)
{
    URLRequest next = current;
    next.setUrl(target);
    const QString method = current.httpMethod().toUpper();
    const bool toGet = ((statusCode == 301 || statusCode == 302) && method == u"POST"_s) || (statusCode == 303 && method != u"HEAD"_s && method != u"GET"_s);
    if (toGet) {
        next.setHTTPMethod(u"GET"_s);
        next.setHTTPBody(std::nullopt);
        // These fields describe the body that was just removed.
        next.setValueForHTTPHeaderField(std::nullopt, u"Content-Type"_s);
        next.setValueForHTTPHeaderField(std::nullopt, u"Content-Length"_s);
    }
    // A secret the caller meant for one server does not travel to another.
    if (!isSameOrigin(current.url(), target)) {
        // This covers fields the caller set. A credential gained from a challenge is held by the
        // task and dropped separately in handleRedirect().
        next.setValueForHTTPHeaderField(std::nullopt, u"Authorization"_s);
        next.setValueForHTTPHeaderField(std::nullopt, u"Cookie"_s);
    }
    return next;
}

// --- URLSession -------------------------------------------------------------------------------------------------

URLSession::URLSession(const URLSessionConfiguration &configuration, URLSessionDelegate *delegate)
    : d(std::make_shared<URLSessionPrivate>())
{
    Q_ASSERT(MainQueue::isMainThread());
    // Tasks reach the session only through the shared private object, so this back pointer has to
    // be checked before use; the destructor clears it.
    d->q = this;
    d->configuration = configuration;
    d->delegate = delegate;
    d->manager = std::make_unique<QNetworkAccessManager>();
    // The manager takes ownership of the factory.
    d->manager->setProxyFactory(new ProxyFactory);
    d->manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // setCookieJar() makes the manager the jar's parent, and a parent deletes its children.
    // Without clearing that straight afterwards, the end of one session would delete the jar the
    // others still use.
    d->manager->setCookieJar(sharedCookieJar());
    // The jar belongs to the process, not to this manager.
    sharedCookieJar()->setParent(nullptr);

    d->sslConfiguration = QSslConfiguration::defaultConfiguration();
    // The floor is TLS 1.2 even when the configuration names an older version; only 1.3 or above
    // raises it.
    d->sslConfiguration.setProtocol(
        configuration.tlsMinimumSupportedProtocolVersion() >= URLSessionConfiguration::TLSProtocolVersion13 ? QSsl::TlsV1_3OrLater : QSsl::TlsV1_2OrLater);
    d->sslConfiguration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!configuration.additionalTrustedCertificatesForTesting().isEmpty()) {
        // The extra certificates are added to the default authorities rather than replacing them,
        // so ordinary servers still verify.
        QList<QSslCertificate> authorities = d->sslConfiguration.caCertificates();
        for (const QByteArray &pem : configuration.additionalTrustedCertificatesForTesting())
            authorities += QSslCertificate::fromData(pem, QSsl::Pem);
        d->sslConfiguration.setCaCertificates(authorities);
    }
}

URLSession::~URLSession()
{
    // Cancelling comes first, while the back pointer is still valid for completions that run
    // during it. Code that still holds the private object afterwards finds a null q and leaves the
    // session alone.
    invalidateAndCancel();
    d->q = nullptr;
}

const URLSessionConfiguration &URLSession::configuration() const
{
    return d->configuration;
}

URLSessionDelegate *URLSession::delegate() const
{
    return d->invalidated ? nullptr : d->delegate;
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(const URLRequest &request, URLSessionDataTask::Completion completion)
{
    // The task is only prepared here; nothing is sent before resume(). The original request stays
    // as given, while the current one changes with each redirect.
    std::shared_ptr<URLSessionDataTask> task(new URLSessionDataTask);
    task->d->session = d;
    task->d->identifier = d->nextTaskIdentifier++;
    task->d->originalRequest = request;
    task->d->currentRequest = request;
    task->d->completion = std::move(completion);
    return task;
}

void URLSession::invalidateAndCancel()
{
    Q_ASSERT(MainQueue::isMainThread());
    // Set before the loop, so a task that a completion starts during the cancelling ends as
    // cancelled in start(). Tasks created but not yet resumed are not in the running set and meet
    // the same check later.
    d->invalidated = true;
    // Completing a task removes it from the running set, so work on a copy.
    const auto running = d->running;
    for (const auto &task : running)
        task->d->fail(URLErrorCode::Cancelled);
}

// The whole space has to match, including realm, port and method.
std::optional<URLCredential> URLSession::defaultCredential(const URLProtectionSpace &space) const
{
    for (const auto &[storedSpace, credential] : d->credentials) {
        if (storedSpace == space)
            return credential;
    }
    return std::nullopt;
}

void URLSession::setDefaultCredential(const URLCredential &credential, const URLProtectionSpace &space)
{
    // Keeps one credential per protection space; a newer one overwrites the older.
    for (auto &[storedSpace, stored] : d->credentials) {
        if (storedSpace == space) {
            stored = credential;
            return;
        }
    }
    d->credentials.emplace_back(space, credential);
}

// --- URLSessionDataTask -----------------------------------------------------------------------------------------

URLSessionDataTask::URLSessionDataTask()
    : d(std::make_unique<URLSessionDataTaskPrivate>(this))
{
}

URLSessionDataTask::~URLSessionDataTask()
{
    if (d->reply) {
        // abort() emits finished at once, so the signals are cut first and no handler runs for a
        // task that is being destroyed.
        d->reply->disconnect();
        d->reply->abort();
        d->reply->deleteLater();
    }
}

quint64 URLSessionDataTask::taskIdentifier() const
{
    return d->identifier;
}

const URLRequest &URLSessionDataTask::originalRequest() const
{
    return d->originalRequest;
}

URLRequest URLSessionDataTask::currentRequest() const
{
    return d->currentRequest;
}

std::optional<HTTPURLResponse> URLSessionDataTask::response() const
{
    return d->response;
}

URLSessionDataTask::State URLSessionDataTask::state() const
{
    return d->state;
}

void URLSessionDataTask::setMaximumResponseBytes(qint64 bytes)
{
    d->maximumResponseBytes = bytes;
}

void URLSessionDataTask::resume()
{
    // Only the first call has an effect; exchange() reads and sets the flag in one step, so two
    // calls cannot both pass.
    if (d->resumed.exchange(true))
        return;
    d->state = State::Running;
    // The queued call holds a reference, which keeps the task alive until start() enters it in the
    // session's running set.
    MainQueue::async([task = shared_from_this()] { task->d->start(); });
}

void URLSessionDataTask::cancel()
{
    if (d->state == State::Completed)
        return;
    // The state changes at once but the task ends only when the queued call runs; a reply that
    // finishes before then still delivers its answer.
    d->state = State::Canceling;
    MainQueue::async([task = shared_from_this()] { task->d->fail(URLErrorCode::Cancelled); });
}

// --- the task's work, on the main thread ---------------------------------------------------------------------------

qint64 URLSessionDataTaskPrivate::bound() const
{
    // The smaller of the session's limit and the task's own applies, and a negative task limit
    // means there is none. With a session limit of 1000 bytes, a task limit of 200 gives 200 and
    // one of 5000 gives 1000. The default stands in when the session is gone.
    qint64 limit = URLSessionConfiguration::DefaultMaximumResponseBytes;
    if (const auto owner = session.lock())
        limit = owner->configuration.maximumResponseBytes();
    if (maximumResponseBytes >= 0)
        limit = std::min(limit, maximumResponseBytes);
    return limit;
}

void URLSessionDataTaskPrivate::start()
{
    // The task may have been cancelled between resume() and this queued call.
    if (state == URLSessionDataTask::State::Completed)
        return;
    const auto owner = session.lock();
    if (!owner || owner->invalidated) {
        fail(URLErrorCode::Cancelled);
        return;
    }
    // From here the session holds the task, so the caller may drop its own reference while the
    // request runs. finish() removes the entry.
    owner->running.insert(q->shared_from_this());
    startAttempt();
}

// Sends the current request once. Redirects and challenges come back here, so the session and the
// URL are checked anew for each attempt, including a URL that a delegate put in.
void URLSessionDataTaskPrivate::startAttempt()
{
    const auto owner = session.lock();
    if (!owner || owner->invalidated) {
        fail(URLErrorCode::Cancelled);
        return;
    }
    const QUrl &url = currentRequest.url();
    if (!url.isValid() || !isHTTPScheme(url)) {
        // An empty URL is BadURL, while a valid one with another scheme, or with none, is
        // UnsupportedURL.
        fail(url.isValid() || !url.scheme().isEmpty() ? URLErrorCode::UnsupportedURL : URLErrorCode::BadURL);
        return;
    }
    if (url.host().isEmpty()) {
        fail(URLErrorCode::BadURL);
        return;
    }

    // Raised before anything is sent, so signals and delegate answers that belong to the previous
    // attempt no longer match and are ignored.
    ++generation;
    // The body of a redirect or a 401 must not end up in front of the next answer's body.
    data.clear();
    sslErrors.clear();
    const QNetworkRequest request = networkRequestFor(*owner, currentRequest, credential);
    const QByteArray method = currentRequest.httpMethod().toLatin1();
    // HEAD goes through its own call: Qt reads no body only for a request it knows is a HEAD.
    if (method == "HEAD")
        reply = owner->manager->head(request);
    else if (currentRequest.httpBody())
        reply = owner->manager->sendCustomRequest(request, method, *currentRequest.httpBody());
    else
        reply = owner->manager->sendCustomRequest(request, method);

    // A weak reference, so that the connections do not keep the task alive.
    const std::weak_ptr<URLSessionDataTask> weak = q->weak_from_this();
    const quint64 attempt = generation;
    // Wraps a member function as a slot that ignores the signal's arguments. It runs only while
    // the task lives, its attempt is the current one and the reply has not been released; that is
    // why the slots may use reply without a check. The locked pointer also keeps the task alive
    // during the call.
    auto guarded = [weak, attempt](auto member) {
        return [weak, attempt, member](auto &&...) {
            if (const auto task = weak.lock(); task && task->d->generation == attempt && task->d->reply)
                (task->d.get()->*member)();
        };
    };
    QNetworkReply *current = reply;
    QObject::connect(current, &QNetworkReply::readyRead, current, guarded(&URLSessionDataTaskPrivate::readAvailable));
    // The headers arrive before the body, so a declared length above the limit ends the task
    // without waiting for body bytes.
    QObject::connect(current, &QNetworkReply::metaDataChanged, current, guarded(&URLSessionDataTaskPrivate::readAvailable));
    // Sent bytes count as activity too, otherwise a long upload would time out while it is still
    // moving.
    QObject::connect(current, &QNetworkReply::uploadProgress, current, guarded(&URLSessionDataTaskPrivate::touchIdleTimer));
    QObject::connect(current, &QNetworkReply::downloadProgress, current, guarded(&URLSessionDataTaskPrivate::touchIdleTimer));
    QObject::connect(current, &QNetworkReply::sslErrors, current, [weak, attempt](const QList<QSslError> &errors) {
        // Recorded to name the failure; never ignored.
        if (const auto task = weak.lock(); task && task->d->generation == attempt)
            task->d->sslErrors += errors;
    });
    QObject::connect(current, &QNetworkReply::finished, current, guarded(&URLSessionDataTaskPrivate::attemptFinished));
    // Starts the idle clock before any byte has moved, so a server that never answers also runs
    // into the time-out.
    touchIdleTimer();
}

double URLSessionDataTaskPrivate::idleInterval() const
{
    double interval = currentRequest.timeoutInterval();
    // Written as a negated comparison so that NaN, like zero and negative values, falls back to
    // the session's interval.
    if (!(interval > 0)) {
        const auto owner = session.lock();
        interval = owner ? owner->configuration.timeoutIntervalForRequest() : 60.0;
    }
    return interval;
}

// Bytes only note the moment; the timer looks at it when it fires and waits on if bytes came meanwhile. Moving the
// timer at every byte scheduled a new event-loop timer each time, and a cancelled one stays in the loop until its
// old deadline: thousands of them slowed every later turn of the loop.
void URLSessionDataTaskPrivate::touchIdleTimer()
{
    lastActivity = Clock::current()->monotonicSeconds();
    if (idleTimer && idleTimer->isValid())
        return;
    armIdleTimer(idleInterval());
}

void URLSessionDataTaskPrivate::armIdleTimer(double seconds)
{
    // The timer holds the task weakly, so a pending time-out does not prolong its life.
    const std::weak_ptr<URLSessionDataTask> weak = q->weak_from_this();
    idleTimer = Timer::scheduledTimer(seconds, false, [weak](Timer &) {
        if (const auto task = weak.lock())
            task->d->idleTimerFired();
    });
}

void URLSessionDataTaskPrivate::idleTimerFired()
{
    if (state == URLSessionDataTask::State::Completed)
        return;
    // Say the interval is 60 s, the timer was armed at 0 and the last byte came at 45. It fires at
    // 60 and finds 15 s of silence, so it is armed again for the remaining 45 s; with no further
    // byte the task times out at 105.
    const double interval = idleInterval();
    const double idle = Clock::current()->monotonicSeconds() - lastActivity;
    // Timers may fire a hair early on the event loop's clock; that is not a byte arriving.
    constexpr double Tolerance = 0.001;
    if (idle + Tolerance < interval) {
        armIdleTimer(interval - idle);
        return;
    }
    fail(URLErrorCode::TimedOut);
}

// Moves the waiting bytes into data and checks the limit before copying. Each return after fail()
// is needed, because ending the task releases the reply that the following lines use.
void URLSessionDataTaskPrivate::readAvailable()
{
    touchIdleTimer();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > bound()) {
        fail(URLErrorCode::DataLengthExceedsMaximum);
        return;
    }
    // Counts what is already stored plus what is waiting: with a limit of 1000, 900 stored and 100
    // waiting pass, 900 and 101 do not. This also covers answers that declare no length.
    if (reply->bytesAvailable() + data.size() > bound()) {
        fail(URLErrorCode::DataLengthExceedsMaximum);
        return;
    }
    data += reply->readAll();
}

void URLSessionDataTaskPrivate::releaseReply()
{
    if (!reply)
        return;
    QNetworkReply *old = reply;
    // Cleared and disconnected before abort(), which emits finished at once and would otherwise
    // lead back into attemptFinished(). Deletion is deferred because this often runs inside one of
    // the reply's own signals.
    reply = nullptr;
    old->disconnect();
    if (old->isRunning())
        old->abort();
    old->deleteLater();
}

// Decides what a finished reply means: a transport failure, a redirect, a challenge or the final
// answer. Everything needed from the reply is read before releaseReply(), which sets the pointer
// to null.
void URLSessionDataTaskPrivate::attemptFinished()
{
    // Bytes may still be waiting that no earlier readAvailable() call took, so the limit is
    // checked once more.
    if (reply->bytesAvailable() + data.size() > bound()) {
        fail(URLErrorCode::DataLengthExceedsMaximum);
        return;
    }
    data += reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Qt flags 4xx and 5xx answers as errors; they are answers here (400 and 418 it flags as an invalid protocol
    // operation). A body cut short is a lost connection.
    const bool answered = status.isValid()
        && (error == QNetworkReply::NoError || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
            || error == QNetworkReply::ProtocolInvalidOperationError
            || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError));
    if (!answered) {
        const URLErrorCode code = urlErrorCodeForNetworkError(error, sslErrors);
        releaseReply();
        fail(code);
        return;
    }
    // The user information is removed so that a password in the URL does not show up in the
    // response.
    const HTTPURLResponse answer(currentRequest.url().adjusted(QUrl::RemoveUserInfo), status.toInt(), headerFieldsOf(*reply));
    const int code = answer.statusCode();
    // Under load Qt has been seen to finish a reply whose connection closed inside the body without any error. A
    // body shorter than its declared length is a lost connection whatever Qt says (not for encoded bodies, which
    // Qt may have decoded to another length, nor for answers that carry no body).
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool carriesBody = currentRequest.httpMethod().compare(u"HEAD"_s, Qt::CaseInsensitive) != 0 && code >= 200 && code != 204 && code != 304;
    // With 1000 bytes declared and 600 received the connection counts as lost. Without a declared
    // length there is nothing to compare, and the body passes as it is.
    if (carriesBody && declared.isValid() && data.size() < declared.toLongLong() && !answer.valueForHTTPHeaderField(u"Content-Encoding"_s)) {
        releaseReply();
        fail(URLErrorCode::NetworkConnectionLost);
        return;
    }
    releaseReply();
    // Set for redirects and challenges too, so response() shows the latest answer while the task
    // is still going on.
    response = answer;
    // A redirect status without a Location field, like other 3xx codes, is an ordinary answer and
    // goes to finish() below.
    if ((code == 301 || code == 302 || code == 303 || code == 307 || code == 308) && answer.valueForHTTPHeaderField(u"Location"_s)) {
        handleRedirect(answer, data);
        return;
    }
    if (code == 401 && answer.valueForHTTPHeaderField(u"WWW-Authenticate"_s)) {
        handleChallenge(answer, data);
        return;
    }
    // Reached by 4xx and 5xx answers as well: the completion gets their body and status and no
    // error.
    finish(data, answer, std::nullopt);
}

void URLSessionDataTaskPrivate::handleRedirect(const HTTPURLResponse &answer, const QByteArray &body)
{
    if (redirects >= MaximumRedirects) {
        fail(URLErrorCode::HTTPTooManyRedirects);
        return;
    }
    // The caller has checked that Location is present, so it can be dereferenced. A relative
    // target such as "/login" keeps the scheme, host and port of the current URL.
    const QUrl target = currentRequest.url().resolved(QUrl(*answer.valueForHTTPHeaderField(u"Location"_s)));
    if (!target.isValid() || !isHTTPScheme(target)) {
        fail(URLErrorCode::UnsupportedURL);
        return;
    }
    const URLRequest proposed = proposedRedirectRequest(currentRequest, answer.statusCode(), target);
    const auto owner = session.lock();
    const std::weak_ptr<URLSessionDataTask> weak = q->weak_from_this();
    const quint64 attempt = generation;
    // Captures copies of the answer and the body, because the delegate may reply long after this
    // method has returned. The work is queued rather than run in place, so the next attempt never
    // starts inside the delegate's callback.
    auto answerWith = [weak, attempt, answer, body](std::optional<URLRequest> next) {
        MainQueue::async([weak, attempt, answer, body, next = std::move(next)] {
            const auto task = weak.lock();
            // Drops a reply that comes after the task was cancelled or timed out. It also makes a
            // second call of the same completion harmless: the first one has either completed the
            // task or raised the generation.
            if (!task || task->d->generation != attempt || task->d->state == URLSessionDataTask::State::Completed)
                return;
            // The delegate declined to follow, so the redirect itself, with its body, is the
            // answer.
            if (!next) {
                task->d->finish(body, answer, std::nullopt);
                return;
            }
            const QUrl &from = task->d->currentRequest.url();
            // What was sent over TLS (a password in a form, a session cookie) is never sent on in the clear.
            if (from.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 && next->url().scheme().compare(u"http"_s, Qt::CaseInsensitive) == 0) {
                // Tested on the request the delegate returned, not on the proposed one, since the
                // delegate may have changed the target. Going from http to https is allowed.
                task->d->fail(URLErrorCode::AppTransportSecurityRequiresSecureConnection);
                return;
            }
            // A 307 or 308 sends the body again as it was: it goes to no other server than the one it was meant for,
            // and the redirect itself is the answer.
            const int status = answer.statusCode();
            const bool sameOrigin = isSameOrigin(from, next->url());
            // Without a body, or with an empty one, a 307 or 308 may lead to another server.
            if ((status == 307 || status == 308) && next->httpBody() && !next->httpBody()->isEmpty() && !sameOrigin) {
                task->d->finish(body, answer, std::nullopt);
                return;
            }
            ++task->d->redirects;
            // The credential was given for the old server's protection space; the new server has
            // to send its own challenge. Within one origin it goes along.
            if (!sameOrigin)
                task->d->credential.reset();
            // This overwrites the URL that from refers to, so the checks that compare the old URL
            // with the new one have to come before.
            task->d->currentRequest = *next;
            task->d->startAttempt();
        });
    };
    // The delegate is asked only while the session is valid and still exists; otherwise the
    // proposed request is followed, subject to the same checks.
    if (owner && !owner->invalidated && owner->delegate && owner->q)
        owner->delegate->willPerformHTTPRedirection(*owner->q, q->shared_from_this(), answer, proposed, std::move(answerWith));
    else
        answerWith(proposed);
}

void URLSessionDataTaskPrivate::handleChallenge(const HTTPURLResponse &answer, const QByteArray &body)
{
    const auto space = protectionSpaceForChallenge(currentRequest.url(), *answer.valueForHTTPHeaderField(u"WWW-Authenticate"_s));
    if (!space) {
        finish(body, answer, std::nullopt);
        return;
    }
    // Counts per protection space within this task: the first challenge stores 1 and reports 0
    // earlier failures, the second reports 1 and stores 2. The number lets a delegate notice that
    // its last credential was refused.
    int failures = 0;
    auto counted = std::find_if(failureCounts.begin(), failureCounts.end(), [&](const auto &entry) { return entry.first == *space; });
    if (counted == failureCounts.end()) {
        failureCounts.emplace_back(*space, 1);
    } else {
        failures = counted->second++;
    }
    URLAuthenticationChallenge challenge {*space, failures, answer};

    const auto owner = session.lock();
    const std::weak_ptr<URLSessionDataTask> weak = q->weak_from_this();
    const quint64 attempt = generation;
    auto answerWith = [weak, attempt, answer, body, challenge](URLSessionAuthChallengeDisposition disposition, std::optional<URLCredential> given) {
        MainQueue::async([weak, attempt, answer, body, challenge, disposition, given = std::move(given)] {
            const auto task = weak.lock();
            if (!task || task->d->generation != attempt || task->d->state == URLSessionDataTask::State::Completed)
                return;
            // Locked again because this runs later, when the session may be gone.
            const auto owner = task->d->session.lock();
            // Credentials are sent only in the Basic form that networkRequestFor() writes, so for
            // any other method the 401 stays the answer whatever the delegate gives.
            const bool basic = challenge.protectionSpace.authenticationMethod == URLAuthenticationMethodHTTPBasic;
            std::optional<URLCredential> use;
            switch (disposition) {
            case URLSessionAuthChallengeDisposition::UseCredential:
                if (given && basic) {
                    use = given;
                    // Kept for later tasks of the session unless the persistence is None, in which
                    // case it serves this task alone.
                    if (owner && given->persistence != URLCredentialPersistence::None && owner->q)
                        owner->q->setDefaultCredential(*given, challenge.protectionSpace);
                }
                break;
            case URLSessionAuthChallengeDisposition::PerformDefaultHandling:
                // The stored credential is tried only on the first challenge of a space. Offering
                // it again after a refusal would repeat the same 401 without end.
                if (owner && owner->q && basic && challenge.previousFailureCount == 0)
                    use = owner->q->defaultCredential(challenge.protectionSpace);
                break;
            case URLSessionAuthChallengeDisposition::CancelAuthenticationChallenge:
                task->d->fail(URLErrorCode::Cancelled);
                return;
            case URLSessionAuthChallengeDisposition::RejectProtectionSpace:
                break;
            }
            if (!use) {
                task->d->finish(body, answer, std::nullopt);
                return;
            }
            // Stays with the task for the attempts that follow, until a redirect to another origin
            // clears it.
            task->d->credential = use;
            task->d->startAttempt();
        });
    };
    if (owner && !owner->invalidated && owner->delegate && owner->q)
        owner->delegate->didReceiveChallenge(*owner->q, q->shared_from_this(), challenge, std::move(answerWith));
    else
        answerWith(URLSessionAuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
}

// The task's single way out: the first call wins and later ones return at once, so a cancellation
// racing with an answer cannot run the completion twice.
void URLSessionDataTaskPrivate::finish(std::optional<QByteArray> body, std::optional<HTTPURLResponse> answer, std::optional<Error> error)
{
    if (state == URLSessionDataTask::State::Completed)
        return;
    // Both are changed before the completion runs, so a cancel() from inside it has no effect and
    // delegate answers still queued are dropped.
    state = URLSessionDataTask::State::Completed;
    ++generation;
    releaseReply();
    if (idleTimer) {
        idleTimer->invalidate();
        idleTimer.reset();
    }
    // Keep the task alive through its completion even when the session held the last reference.
    std::shared_ptr<URLSessionDataTask> self = q->shared_from_this();
    if (const auto owner = session.lock())
        owner->running.erase(self);
    // Taken out of the task first, so whatever the completion captured is freed when this call
    // ends. A moved-from std::function has no specified content, hence the explicit null.
    auto handler = std::move(completion);
    completion = nullptr;
    if (!handler)
        return;
    // An error is delivered alone, without the body or response received so far.
    if (error) {
        handler(std::nullopt, std::nullopt, std::move(error));
        return;
    }
    handler(std::move(body), std::move(answer), std::nullopt);
}

} // namespace platform
