#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QDBusContext>
#include <QObject>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/**
 * A base for D-Bus method handlers whose answer comes later. The handler's method calls
 * performDefaultImplementation() and returns: the caller's reply is held back, the subclass's hook runs on the
 * main thread at a later turn, and the completion it is given (callable once, from any thread) sends the reply
 * with the converted value (none sends an empty reply). A command destroyed before its completion sends
 * nothing; the caller's own time-out then ends its wait.
 *
 * Exported objects are called on the thread of their connection; subclasses are QObjects registered with
 * QDBusConnection::registerObject() or adaptors' parents, as QDBusContext requires.
 */
class KTFOUNDATION_EXPORT KTAsynchronousScriptCommand : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    using Completion = std::function<void(const std::optional<QVariant> &result)>;

    explicit KTAsynchronousScriptCommand(QObject *parent = nullptr);
    ~KTAsynchronousScriptCommand() override;

    /** Holds the reply back and schedules internalPerformDefaultImplementation(); answers none at once. Call only from a D-Bus call. */
    QVariant performDefaultImplementation();

    /**
     * The value of the current call's argument \a argument. An argument of a type no value has (object paths,
     * signatures, file descriptors, structures…) answers the caller the error "org.freedesktop.DBus.Error.InvalidArgs"
     * with "Unsupported parameter type: ‘<signature>’" and gives none.
     */
    std::optional<QVariant> scriptingValue(const QVariant &argument);

protected:
    /** Does the command's work and calls \a completion once with the result. The base does nothing. */
    virtual void internalPerformDefaultImplementation(Completion completion);

private:
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
