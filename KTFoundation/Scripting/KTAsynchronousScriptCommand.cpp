/*
 * Answers D-Bus calls late: the call's message and connection are copied, the subclass's work is
 * queued on the main thread, and its completion builds the reply from those copies. The shared
 * m_alive flag, cleared by the destructor, tells a late completion that the command is gone.
 */
#include "KTAsynchronousScriptCommand.h"

#include <KTFoundation/Scripting/KTScriptValue.h>
#include <KTFoundation/System/KTFoundationBundle.h>

#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Resources/Bundle.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

KTAsynchronousScriptCommand::KTAsynchronousScriptCommand(QObject *parent)
    : QObject(parent)
{
}

KTAsynchronousScriptCommand::~KTAsynchronousScriptCommand()
{
    *m_alive = false;
}

QVariant KTAsynchronousScriptCommand::performDefaultImplementation()
{
    if (!calledFromDBus())
        return QVariant();
    setDelayedReply(true);
    // QDBusContext offers the message and connection only while the call is being handled, so both
    // are copied for the later reply.
    const QDBusMessage call = message();
    const QDBusConnection connection = this->connection();
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    QPointer<KTAsynchronousScriptCommand> self(this);
    platform::MainQueue::async([self, alive, call, connection] {
        if (!self)
            return;
        self->internalPerformDefaultImplementation([alive, call, connection](const std::optional<QVariant> &result) {
            // The completion may outlive the command, so it tests the shared flag, which stays
            // readable after destruction, and not a member.
            if (!*alive)
                return;
            QDBusMessage reply = result ? call.createReply(QVariant::fromValue(QDBusVariant(ktDBusValueFromValue(*result)))) : call.createReply();
            QDBusConnection(connection).send(reply);
        });
    });
    return QVariant();
}

std::optional<QVariant> KTAsynchronousScriptCommand::scriptingValue(const QVariant &argument)
{
    std::optional<QString> unsupported;
    std::optional<QVariant> value = ktValueFromDBusValue(argument, &unsupported);
    if (unsupported && calledFromDBus()) {
        const QString text = KTFoundationBundle().localizedString(u"Unsupported parameter type: ‘%@’"_s);
        sendErrorReply(QDBusError::InvalidArgs, QString(text).replace(u"%@"_s, *unsupported));
    }
    return value;
}

// Never calls the completion, so a subclass that doesn't override this leaves the caller without a
// reply.
void KTAsynchronousScriptCommand::internalPerformDefaultImplementation(Completion) { }

#include "moc_KTAsynchronousScriptCommand.cpp"
