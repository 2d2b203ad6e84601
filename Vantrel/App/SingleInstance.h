#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include "LaunchRequest.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

/**
 * One Vantrel per user: the first launch listens on a local socket in the user's private runtime folder
 * (platform::privateRuntimeFolder()) that only the user may reach; a later launch hands its request to it and
 * ends. Both ends check that the other runs as the same user. A socket left by a crashed launch, or one
 * that another user's program listens on, is replaced and the launch goes on as the first. Main thread only.
 */
class VANTRELAPP_EXPORT SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    /** The socket's path: "vantrel-<user id>" in the private runtime folder; empty when there is none. */
    static QString socketPath();
    /** Whether the program at the other end of the connected local socket \a descriptor runs as this user. */
    static bool peerIsThisUser(qintptr descriptor);

    /** Whether a launch of this user listens now (it is asked nothing). */
    static bool isAnotherLaunchRunning(int timeoutMilliseconds = 500);
    /** Hands \a request to the running launch; answers whether one took it. */
    static bool forward(const LaunchRequest &request, int timeoutMilliseconds = 2000);
    /** Starts listening; answers false when another launch of this user already listens (or nowhere is private). */
    bool listen();
    bool isListening() const;

    /** Called with each forwarded request, already checked (see LaunchRequest::fromUntrusted()). */
    void setRequestHandler(std::function<void(const LaunchRequest &request)> handler);

private:
    /** Who listens on \a path: nothing when nobody answers in time, else whether it is a launch of this user. */
    static std::optional<bool> listenerIsThisUsers(const QString &path, int timeoutMilliseconds);
    void receive(QLocalSocket *socket);
    QPointer<QLocalServer> m_server;
    std::function<void(const LaunchRequest &)> m_handler;
};
