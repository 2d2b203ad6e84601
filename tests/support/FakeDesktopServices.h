#pragma once

// Fake PackageKit (system bus) and desktop notification service (session bus) that tests register in their own
// process on the private bus of run-with-session-bus.sh, so real D-Bus calls and signals are exercised. Each
// records every method called on it, in order. Their handlers run on Qt's D-Bus thread: read the records
// through the accessors.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <mutex>
#include <optional>

namespace vantrel::test
{

/** What a fake service shares between its D-Bus handler and the test. */
class FakeBusService : public QDBusVirtualObject
{
public:
    FakeBusService(QDBusConnection::BusType bus, const QString &connectionName, QString service, QString path)
        : m_connectionName(connectionName)
        , m_connection(QDBusConnection::connectToBus(bus, connectionName))
        , m_service(std::move(service))
        , m_path(std::move(path))
    {
    }
    ~FakeBusService() override
    {
        m_connection.unregisterService(m_service);
        m_connection.unregisterObject(m_path, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    /** Takes the service's name on the bus; false when it could not. */
    bool registerOnBus() { return m_connection.registerVirtualObject(m_path, this, QDBusConnection::SubPath) && m_connection.registerService(m_service); }
    /** Every method called so far, as "Member" or "Member argument…". */
    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    QString introspect(const QString &) const override { return QString(); }

protected:
    void record(const QString &call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
    }
    void emitSignal(const QString &path, const QString &interface, const QString &name, const QList<QVariant> &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        m_connection.send(signal);
    }

    QString m_connectionName;
    QDBusConnection m_connection;
    QString m_service;
    QString m_path;
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

/**
 * PackageKit's daemon as far as the package updater reaches it: CreateTransaction, SearchFiles (answering the
 * owner of each known file) and GetUpdates (answering the updates set, some perhaps as blocked), each finished with success, or with
 * the set error code and a failure. Any other method is recorded and refused.
 */
class FakePackageKit : public FakeBusService
{
public:
    FakePackageKit()
        : FakeBusService(QDBusConnection::SystemBus, QStringLiteral("fake-packagekit"), QStringLiteral("org.freedesktop.PackageKit"),
            QStringLiteral("/org/freedesktop/PackageKit"))
    {
    }
    /** The installed package ID ("name;version;arch;installed") that owns \a path. */
    void setOwner(const QString &path, const QString &packageID)
    {
        std::lock_guard lock(m_mutex);
        m_owners.insert(path, packageID);
    }
    void setUpdates(const QStringList &packageIDs)
    {
        std::lock_guard lock(m_mutex);
        m_updates = packageIDs;
    }
    /** Updates among those set that are answered as blocked (held back by the system) rather than as normal ones. */
    void setBlockedUpdates(const QStringList &packageIDs)
    {
        std::lock_guard lock(m_mutex);
        m_blocked = packageIDs;
    }
    void setErrorCode(std::optional<uint> code)
    {
        std::lock_guard lock(m_mutex);
        m_errorCode = code;
    }
    /** Transactions are left unfinished (no Finished signal) while this is on. */
    void setHanging(bool hanging)
    {
        std::lock_guard lock(m_mutex);
        m_hanging = hanging;
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        QStringList call {member};
        for (const QVariant &argument : message.arguments())
            call << (argument.typeId() == QMetaType::QStringList ? argument.toStringList().join(u',') : argument.toString());
        record(call.join(u' '));
        std::unique_lock lock(m_mutex);
        if (message.path() == m_path && member == QStringLiteral("CreateTransaction")) {
            const QString transaction = m_path + QStringLiteral("/transaction%1").arg(++m_transactions);
            lock.unlock();
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(transaction))));
            return true;
        }
        QStringList packages;
        if (member == QStringLiteral("SearchFiles")) {
            for (const QString &file : message.arguments().value(1).toStringList())
                if (m_owners.contains(file))
                    packages << m_owners.value(file);
        } else if (member == QStringLiteral("GetUpdates")) {
            packages = m_updates;
        } else {
            lock.unlock();
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("not faked")));
            return true;
        }
        const std::optional<uint> errorCode = m_errorCode;
        const bool hanging = m_hanging;
        const QStringList blocked = m_blocked;
        lock.unlock();
        connection.send(message.createReply());
        const QString transactionInterface = QStringLiteral("org.freedesktop.PackageKit.Transaction");
        if (hanging)
            return true;
        if (errorCode) {
            emitSignal(message.path(), transactionInterface, QStringLiteral("ErrorCode"), {*errorCode, QStringLiteral("the cache is locked")});
            emitSignal(message.path(), transactionInterface, QStringLiteral("Finished"), {uint(2), uint(5)});
            return true;
        }
        // Info: installed 1, a normal update 5, blocked 9 (with a severity in the high 16 bits, as newer daemons send).
        for (const QString &package : std::as_const(packages)) {
            const uint info = member != QStringLiteral("GetUpdates") ? 1 : blocked.contains(package) ? (9u | (5u << 16)) : 5u;
            emitSignal(message.path(), transactionInterface, QStringLiteral("Package"), {info, package, QStringLiteral("summary")});
        }
        emitSignal(message.path(), transactionInterface, QStringLiteral("Finished"), {uint(1), uint(5)});
        return true;
    }

private:
    QMap<QString, QString> m_owners;
    QStringList m_updates;
    QStringList m_blocked;
    std::optional<uint> m_errorCode;
    bool m_hanging = false;
    int m_transactions = 0;
};

/**
 * The desktop's notification service: answers GetServerInformation and GetCapabilities, shows (records)
 * Notify with the next identifier or the one it replaces, closes on CloseNotification; click() and dismiss()
 * act as the person would.
 */
class FakeNotifications : public FakeBusService
{
public:
    FakeNotifications()
        : FakeBusService(QDBusConnection::SessionBus, QStringLiteral("fake-notifications"), QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"))
    {
    }
    struct Shown
    {
        uint id = 0;
        QString summary;
        QString body;
        QStringList actions;
    };
    /** The notifications shown now, by identifier. */
    QMap<uint, Shown> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    void click(uint id)
    {
        {
            std::lock_guard lock(m_mutex);
            m_shown.remove(id);
        }
        emitSignal(m_path, m_service, QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
        emitSignal(m_path, m_service, QStringLiteral("NotificationClosed"), {id, uint(2)});
    }
    void dismiss(uint id)
    {
        {
            std::lock_guard lock(m_mutex);
            m_shown.remove(id);
        }
        emitSignal(m_path, m_service, QStringLiteral("NotificationClosed"), {id, uint(2)});
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        record(member);
        if (member == QStringLiteral("GetServerInformation")) {
            connection.send(message.createReply({QStringLiteral("fake"), QStringLiteral("vantrel-tests"), QStringLiteral("1"), QStringLiteral("1.2")}));
        } else if (member == QStringLiteral("GetCapabilities")) {
            connection.send(message.createReply(QStringList {QStringLiteral("actions"), QStringLiteral("body")}));
        } else if (member == QStringLiteral("Notify")) {
            std::unique_lock lock(m_mutex);
            const uint replaces = arguments.value(1).toUInt();
            const uint id = replaces != 0 ? replaces : ++m_next;
            m_shown.insert(id, {id, arguments.value(3).toString(), arguments.value(4).toString(), arguments.value(5).toStringList()});
            lock.unlock();
            connection.send(message.createReply(QVariant(id)));
        } else if (member == QStringLiteral("CloseNotification")) {
            const uint id = arguments.value(0).toUInt();
            {
                std::lock_guard lock(m_mutex);
                m_shown.remove(id);
            }
            connection.send(message.createReply());
            emitSignal(m_path, m_service, QStringLiteral("NotificationClosed"), {id, uint(3)});
        } else {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("not faked")));
        }
        return true;
    }

private:
    QMap<uint, Shown> m_shown;
    uint m_next = 0;
};

} // namespace vantrel::test
