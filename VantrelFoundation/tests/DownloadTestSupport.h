#pragma once

// Helpers of the download tests: a delegate recording states, credential answers, a guard against any request
// leaving the machine, fixtures.

#include <VantrelFoundation/Downloading/PuzzleDownloader.h>

#include <KTFoundation/Authentication/KTAuthentication.h>
#include <KTFoundation/Authentication/KTAuthenticationDelegate.h>
#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/HTTP/KTNetworkLogging.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <LoopbackHTTPServer.h>
#include <TestSupport.h>
#include <tests/support/ScopedDefault.h>

#include <QFile>
#include <QHostAddress>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace downloadtest
{

using vantrel::test::LoopbackHTTPServer;
using vantrel::test::ScriptedResponse;
using vantrel::test::waitUntil;

/** Lets the event loop deliver what is due without moving any clock. */
inline void settle(int milliseconds = 50)
{
    waitUntil([] { return false; }, milliseconds);
}

/** Records every state a downloader announces, in order. */
class RecordingDelegate : public PuzzleDownloadDelegate
{
public:
    void puzzleDownloaderDidChangeState(const std::shared_ptr<PuzzleDownloader> &downloader) override { states.push_back(downloader->downloadState()); }
    std::vector<PuzzleDownloader::DownloadStateCode> states;
};

/** Answers every credential question with a user name and password, or declines; counts the questions. */
class CredentialAnswerer : public KTAuthenticationDelegate
{
public:
    explicit CredentialAnswerer(std::optional<std::pair<QString, QString>> answer)
        : m_answer(std::move(answer))
    {
    }
    void authenticationStatusDidChange(const std::shared_ptr<KTAuthentication> &) override { }
    void authenticationCredentialNeeded(KTAuthenticationCredential::Kind, const std::shared_ptr<KTAuthenticationCredential> &, ResponseHandler handler) override
    {
        ++questions;
        if (m_answer)
            handler(KTAuthenticationCredential::usernamePassword(m_answer->first, m_answer->second), false);
        else
            handler(nullptr, true);
    }
    int questions = 0;

private:
    std::optional<std::pair<QString, QString>> m_answer;
};

/** An authentication that puts a sign-in cookie into every request it is given, as a publisher's sign-in does. */
class CookieAuthentication : public KTAuthentication
{
public:
    static std::shared_ptr<CookieAuthentication> make(QString cookie)
    {
        return std::shared_ptr<CookieAuthentication>(new CookieAuthentication(std::move(cookie)));
    }
    bool applyAuthentication(KTHTTPRequest &request) override
    {
        request.setRequestHeaderValue(m_cookie, QStringLiteral("Cookie"));
        return true;
    }

private:
    explicit CookieAuthentication(QString cookie)
        : m_cookie(std::move(cookie))
    {
    }
    QString m_cookie;
};

/**
 * Fails the test on any request to a host outside 127.0.0.0/8 and ::1 (and stops it before it leaves), and keeps
 * the URL of every request sent while it lives.
 */
class LoopbackOnlyGuard
{
public:
    LoopbackOnlyGuard()
    {
        m_token = platform::NotificationCenter::defaultCenter().addObserver(KTNetworkRequestSentNotification, nullptr, [this](const platform::Notification &n) {
            const auto *request = dynamic_cast<const KTHTTPRequest *>(static_cast<const KTNetworkLogging *>(n.sender));
            if (!request)
                return;
            sent.push_back(request->URL());
            const QHostAddress address(request->URL().host());
            const bool localhost = request->URL().host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
            if (!localhost && (address.isNull() || !address.isLoopback())) {
                ADD_FAILURE() << "a request left the machine: " << request->URL().host().toStdString();
                if (const auto task = request->sessionDataTask())
                    task->cancel();
            }
        });
    }
    std::vector<QUrl> sent;

private:
    platform::ObserverToken m_token;
};

/** The bytes of an outside fixture ("puz/…"), or nothing without the fixtures. */
inline std::optional<QByteArray> fixture(const char *relativePath)
{
    const auto dir = vantrel::test::fixturesDir();
    if (!dir)
        return std::nullopt;
    QFile file(QString::fromStdString((*dir / relativePath).string()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

/** "METHOD target" of every request the server received. */
inline QStringList received(const LoopbackHTTPServer &server)
{
    QStringList lines;
    for (const auto &request : server.requests())
        lines << QString::fromLatin1(request.method + ' ' + request.target);
    return lines;
}

} // namespace downloadtest
