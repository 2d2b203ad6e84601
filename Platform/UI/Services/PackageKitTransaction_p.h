#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;

namespace platform
{

class Timer;

/**
 * One PackageKit transaction: CreateTransaction, the signals of the new transaction subscribed to, then one
 * method on it. Collects the package IDs of its Package signals (but those PackageKit marks blocked, which the
 * system will not install) and ends at Finished, at an error of a call, or
 * at the time-out; the handler runs once, on the main thread, and the object then deletes itself.
 */
class PackageKitTransaction : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QStringList &packageIDs, const std::optional<QString> &error)>;

    PackageKitTransaction(const QDBusConnection &bus, QString method, QList<QVariant> arguments, Handler handler, QObject *parent);
    ~PackageKitTransaction() override;
    void begin(double timeout);

private Q_SLOTS:
    void package(const QDBusMessage &message);
    void errorCode(const QDBusMessage &message);
    void finished(const QDBusMessage &message);

private:
    void created(const QDBusMessage &reply);
    void subscribe(bool on);
    void end(const std::optional<QString> &error);

    QDBusConnection m_bus;
    QString m_method;
    QList<QVariant> m_arguments;
    Handler m_handler;
    QString m_path;
    QStringList m_packageIDs;
    std::optional<QString> m_reportedError;
    std::shared_ptr<Timer> m_timeout;
    bool m_ended = false;
};

} // namespace platform
