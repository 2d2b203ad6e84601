#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Services/PackageUpdateService.h>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <memory>

namespace platform
{

class Timer;

/**
 * The package updater over PackageKit on the system bus. A SearchFiles transaction with the installed filter
 * finds the package that owns the program (asked once, then remembered); a GetUpdates transaction tells whether
 * the system already knows a newer version of it. Only these two read-only transactions are ever made: package
 * lists are not refreshed and nothing is installed.
 *
 * A check the person asks for always ends in one call of the user driver (up to date, update available or
 * failed). With automatic checks on, a check runs once a day (the first a minute after start when the last was
 * a day or more ago); an update it finds is shown when the delegate says so, otherwise the delegate is told
 * that the driver will not show it. Quiet failures of scheduled checks are logged only.
 */
class PLATFORMUI_EXPORT PackageKitUpdateService : public QObject, public PackageUpdateService
{
    Q_OBJECT
public:
    static inline const QString Service = QStringLiteral("org.freedesktop.PackageKit");
    static inline const QString Path = QStringLiteral("/org/freedesktop/PackageKit");
    static inline const QString Interface = QStringLiteral("org.freedesktop.PackageKit");
    static inline const QString TransactionInterface = QStringLiteral("org.freedesktop.PackageKit.Transaction");
    /** Filter bit fields: one bit per filter, shifted by its number. */
    static constexpr quint64 FilterNone = quint64(1) << 1;
    static constexpr quint64 FilterInstalled = quint64(1) << 2;
    static constexpr double CheckInterval = 24 * 60 * 60;
    static constexpr double FirstCheckDelay = 60;
    /** A transaction that has not finished by then counts as failed. */
    static constexpr double TransactionTimeout = 120;
    /** When the last check ran (a platform::Date), in the standard user defaults. */
    static inline const QString LastCheckTimeKey = QStringLiteral("PackageUpdateLastCheckTime");

    PackageKitUpdateService(const QDBusConnection &bus, Configuration configuration);
    ~PackageKitUpdateService() override;

    bool start() override;
    void checkForUpdates() override;
    bool canCheckForUpdates() const override { return !m_checking; }
    void findInstalledPackage(PackageHandler handler) override;

    /** Runs the scheduled check now, as the daily timer does. */
    void runScheduledCheck();

private:
    enum class CheckKind { UserInitiated, Scheduled };
    struct TransactionResult
    {
        QStringList packageIDs;
        std::optional<QString> error;
    };
    using TransactionHandler = std::function<void(const TransactionResult &)>;

    void check(CheckKind kind);
    void finishCheck(
        CheckKind kind, const std::optional<PackageUpdate> &installed, const std::optional<PackageUpdate> &update, const std::optional<QString> &error);
    void scheduleNextCheck(double delay);
    void runTransaction(const QString &method, const QList<QVariant> &arguments, TransactionHandler handler);

    QDBusConnection m_bus;
    QString m_executablePath;
    std::unique_ptr<PackageUpdateUserDriver> m_userDriver;
    PackageUpdateDelegate *m_delegate = nullptr;
    std::optional<PackageUpdate> m_installed;
    bool m_checking = false;
    bool m_userAskedDuringCheck = false;
    bool m_started = false;
    std::shared_ptr<Timer> m_timer;
};

} // namespace platform
