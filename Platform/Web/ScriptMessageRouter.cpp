/*
 * Keeps native handlers by name and answers the page's requests through the replied() signal.
 * postMessage() looks up the handler and calls it with the body and a reply function that carries
 * the request id, so an answer can be matched to its request. An unknown name or a thrown
 * std::exception is answered as a failure. The page's script is joined from two resources on first
 * use and then reused.
 */
#include "ScriptMessageRouter.h"

#include "Logging.h"

#include <QFile>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this function at file scope.
static void initPlatformWebResources()
{
    Q_INIT_RESOURCE(PlatformWeb);
}

namespace platform
{

namespace
{
QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcPlatformWeb) << "Missing script resource" << path;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}
} // namespace

QString ScriptMessageRouter::channelObjectName()
{
    return u"ktMessageRouter"_s;
}

QString ScriptMessageRouter::pageScriptSource()
{
    static const QString source = []() -> QString {
        initPlatformWebResources();
        return readResource(u":/qtwebchannel/qwebchannel.js"_s) + u'\n' + readResource(u":/PlatformWeb/messageHandlers.js"_s);
    }();
    return source;
}

ScriptMessageRouter::ScriptMessageRouter(QObject *parent)
    : QObject(parent)
{
}

void ScriptMessageRouter::addHandler(const QString &name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

void ScriptMessageRouter::removeHandler(const QString &name)
{
    m_handlers.remove(name);
}

void ScriptMessageRouter::postMessage(const QString &name, const QVariant &body, int requestId)
{
    const auto found = m_handlers.constFind(name);
    if (found == m_handlers.constEnd()) {
        Q_EMIT replied(requestId, {}, u"No handler named %1"_s.arg(name), true);
        return;
    }
    // A handler may answer later (or never); the answer goes back only while the router exists, and once.
    auto answered = std::make_shared<bool>(false);
    QPointer<ScriptMessageRouter> self(this);
    // A copy, so the handler stays alive even if it removes or replaces itself while it runs.
    const Handler handler = found.value();
    try {
        handler(body, [self, answered, requestId](const QVariant &value, const std::optional<QString> &error) {
            if (*answered || !self)
                return;
            *answered = true;
            Q_EMIT self->replied(requestId, value, error.value_or(QString()), error.has_value());
        });
    } catch (const std::exception &error) {
        qCWarning(lcPlatformWeb) << "Script message handler" << name << "failed:" << error.what();
        // A handler may throw after it has replied; the page then has its answer, and the
        // exception is only logged.
        if (!*answered) {
            *answered = true;
            Q_EMIT replied(requestId, {}, QString::fromUtf8(error.what()), true);
        }
    }
}

} // namespace platform
