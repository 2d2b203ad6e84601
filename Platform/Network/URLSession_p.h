#pragma once

#include <Platform/Network/URLError.h>
#include <Platform/Network/URLOrigin.h>
#include <Platform/Network/URLSession.h>

#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class QNetworkAccessManager;

namespace platform
{

class Timer;

/** The URL error of a failed reply of the connection manager; `sslErrors` are those the reply reported. */
PLATFORMNETWORK_EXPORT URLErrorCode urlErrorCodeForNetworkError(QNetworkReply::NetworkError error, const QList<QSslError> &sslErrors);
/** The protection space a 401's "WWW-Authenticate" field describes for `url`, or nothing without the field. */
PLATFORMNETWORK_EXPORT std::optional<URLProtectionSpace> protectionSpaceForChallenge(const QUrl &url, const QString &wwwAuthenticate);
/** The request a redirect with `statusCode` to `target` leads to, as browsers and the desktop's other programs make it. */
PLATFORMNETWORK_EXPORT URLRequest proposedRedirectRequest(const URLRequest &current, int statusCode, const QUrl &target);

class URLSessionPrivate
{
public:
    URLSession *q = nullptr;
    URLSessionConfiguration configuration;
    URLSessionDelegate *delegate = nullptr;
    std::unique_ptr<QNetworkAccessManager> manager;
    QSslConfiguration sslConfiguration;
    std::atomic<bool> invalidated {false};
    std::atomic<quint64> nextTaskIdentifier {1};
    // Tasks started and not yet completed: the session keeps them alive as the caller may drop theirs.
    std::set<std::shared_ptr<URLSessionDataTask>> running;
    std::vector<std::pair<URLProtectionSpace, URLCredential>> credentials;
};

class URLSessionDataTaskPrivate
{
public:
    explicit URLSessionDataTaskPrivate(URLSessionDataTask *task)
        : q(task)
    {
    }

    void start();
    void startAttempt();
    void readAvailable();
    void attemptFinished();
    void handleRedirect(const HTTPURLResponse &response, const QByteArray &data);
    void handleChallenge(const HTTPURLResponse &response, const QByteArray &data);
    void finish(std::optional<QByteArray> data, std::optional<HTTPURLResponse> response, std::optional<Error> error);
    void fail(URLErrorCode code) { finish(std::nullopt, std::nullopt, urlError(code)); }
    void releaseReply();
    void touchIdleTimer();
    void armIdleTimer(double seconds);
    void idleTimerFired();
    double idleInterval() const;
    qint64 bound() const;

    URLSessionDataTask *q;
    std::weak_ptr<URLSessionPrivate> session;
    quint64 identifier = 0;
    URLRequest originalRequest;
    URLRequest currentRequest;
    URLSessionDataTask::Completion completion;
    qint64 maximumResponseBytes = -1;
    std::atomic<URLSessionDataTask::State> state {URLSessionDataTask::State::Suspended};
    std::atomic<bool> resumed {false};

    // Main thread only from here on.
    QPointer<QNetworkReply> reply;
    QByteArray data;
    QList<QSslError> sslErrors;
    std::optional<HTTPURLResponse> response;
    std::optional<URLCredential> credential; // answered to a challenge: sent as Basic authorisation from then on
    std::shared_ptr<Timer> idleTimer;
    double lastActivity = 0; // the clock's monotonic seconds when bytes last moved
    int redirects = 0;
    std::vector<std::pair<URLProtectionSpace, int>> failureCounts;
    quint64 generation = 0; // bumps at each attempt, so a late answer for an earlier one is ignored
};

} // namespace platform
