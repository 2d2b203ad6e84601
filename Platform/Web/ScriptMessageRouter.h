#pragma once

#include <PlatformWeb/platformweb_export.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace platform
{

/**
 * Native handlers of messages that the application's own scripts post from a page, with replies. The router
 * is the one object of the page's web channel, which lives in the scripts' isolated world only, so the
 * page's content never reaches a handler. Page side: window.ktMessageHandlers.post(name, body) gives a
 * promise of the reply, and window.ktMessageHandlers.has(name) a promise of whether a handler exists.
 * Main thread only.
 */
class PLATFORMWEB_EXPORT ScriptMessageRouter : public QObject
{
    Q_OBJECT
public:
    /** Answers a message once: a value, or an error message (the page's promise then rejects). */
    using Reply = std::function<void(const QVariant &value, const std::optional<QString> &error)>;
    using Handler = std::function<void(const QVariant &body, const Reply &reply)>;

    /** The name the router has in the page's web channel. */
    static QString channelObjectName();
    /** The page-side script: Qt's web channel client and the window.ktMessageHandlers shim. */
    static QString pageScriptSource();

    explicit ScriptMessageRouter(QObject *parent = nullptr);

    /** Adds or replaces the handler \a name. */
    void addHandler(const QString &name, Handler handler);
    void removeHandler(const QString &name);
    bool hasHandler(const QString &name) const { return m_handlers.contains(name); }

    /** From the page: runs the handler of \a name; a message to no handler is answered with an error. */
    Q_INVOKABLE void postMessage(const QString &name, const QVariant &body, int requestId);
    Q_INVOKABLE QStringList handlerNames() const { return m_handlers.keys(); }

Q_SIGNALS:
    /** To the page: the answer of request \a requestId. */
    void replied(int requestId, const QVariant &value, const QString &error, bool failed);

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace platform
