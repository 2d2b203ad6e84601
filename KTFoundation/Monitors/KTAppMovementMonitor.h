#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

/**
 * The notification the application shell posts on the default centre each time the application becomes
 * active ("NSApplicationDidBecomeActiveNotification").
 */
KTFOUNDATION_EXPORT extern const QString KTApplicationDidBecomeActiveNotification;

class KTAppMovementMonitorPrivate;

/**
 * Notices when the running application's installation folder (the folder of its executable) is moved,
 * renamed or deleted, and then offers the user one way on: an alert whose only button relaunches the
 * application from its new location and quits this copy.
 *
 * A rename or removal of the folder itself is seen at once (inotify); a move of a folder above it is caught
 * the next time the application becomes active, when the folder's current location (followed through the
 * running executable) differs from the one recorded at start.
 *
 * The kit has no user interface: the application shell installs the alert (setAlertPresenter). Without one
 * the alert texts are logged and nothing else happens. A monitor watches at most once; create, use and
 * destroy it on the main thread and keep it alive while watching is wanted.
 */
class KTFOUNDATION_EXPORT KTAppMovementMonitor
{
public:
    /** Asked, once a move is detected (after watching stopped), whether to show the alert. */
    using MovementHandler = std::function<bool(KTAppMovementMonitor &monitor)>;
    /** Shows the critical alert with the monitor's texts; returns true when the relaunch button was chosen. */
    using AlertPresenter = std::function<bool(const KTAppMovementMonitor &monitor)>;
    /** Starts the application from \a installationFolder and ends this process. */
    using Relauncher = std::function<void(const QString &installationFolder)>;
    /** The folder's current location, or nothing when it no longer exists. */
    using LocationProvider = std::function<std::optional<QString>()>;

    /** Watches the folder of the running executable. */
    KTAppMovementMonitor();
    /**
     * Watches \a installationFolder, whose current location \a currentLocation reports (for tests and for
     * hosts whose executable lies elsewhere).
     */
    KTAppMovementMonitor(const QString &installationFolder, LocationProvider currentLocation);
    ~KTAppMovementMonitor();
    KTAppMovementMonitor(const KTAppMovementMonitor &) = delete;
    KTAppMovementMonitor &operator=(const KTAppMovementMonitor &) = delete;

    /** Process-wide: the alert of every monitor (the application shell installs it once). */
    static void setAlertPresenter(AlertPresenter presenter);
    /** Process-wide: how the relaunch happens; the default starts the executable at its new place and quits. */
    static void setRelauncher(Relauncher relauncher);

    MovementHandler appMovementHandler() const;
    void setAppMovementHandler(MovementHandler handler);

    /** Stops all watching and clears the handler; calling it again does nothing more. */
    void invalidate();
    /** True while the folder is being watched for renames and removal. */
    bool isWatching() const;

    /** The location recorded at start; nothing when it could not be determined. */
    std::optional<QString> originalLocation() const;
    /** "<name> was moved or renamed while open." with the application's name ("This app" without one). */
    QString alertMessageText() const;
    QString alertInformativeText() const;
    QString alertRelaunchButtonText() const;

private:
    std::shared_ptr<KTAppMovementMonitorPrivate> d;
};
