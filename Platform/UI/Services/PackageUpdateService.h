#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform
{

/** A newer version of an installed package that the system's package sources offer. */
struct PackageUpdate
{
    QString packageName;
    QString installedVersion;
    QString availableVersion;
    bool operator==(const PackageUpdate &) const = default;
};

/**
 * What the person sees of an update check: the updater calls it on the main thread and owns it. The kit shows
 * these as alerts.
 */
class PLATFORMUI_EXPORT PackageUpdateUserDriver
{
public:
    virtual ~PackageUpdateUserDriver();
    /** No newer version of \a packageName (installed at \a installedVersion) is known. */
    virtual void showUpToDate(const QString &packageName, const QString &installedVersion) = 0;
    /** A newer version is known; \a showVersionHistory asks for the version history of it. */
    virtual void showUpdateAvailable(const PackageUpdate &update, const std::function<void()> &showVersionHistory) = 0;
    /** The check could not be made; \a reason is a sentence for people. */
    virtual void showCheckFailed(const QString &reason) = 0;
};

/** The questions and announcements of an updater, all on the main thread. Every answer has a default. */
class PLATFORMUI_EXPORT PackageUpdateDelegate
{
public:
    virtual ~PackageUpdateDelegate();
    /** The address of the update feed to read, or none for the configured one. */
    virtual std::optional<QString> feedURLString() { return std::nullopt; }
    /** A scheduled check will run in \a delay seconds. */
    virtual void willScheduleUpdateCheck(double delay) { (void)delay; }
    /** Whether the delegate reminds the person of an update the updater did not show itself. */
    virtual bool supportsGentleScheduledUpdateReminders() { return false; }
    /**
     * Whether an update found by a scheduled check is shown now, given whether the application is in front. By
     * default it is: a delegate that does not remind the person later lets the alert show at once.
     */
    virtual bool shouldShowScheduledUpdate(bool immediateFocus)
    {
        (void)immediateFocus;
        return true;
    }
    /** An update found by a scheduled check is (or, false, is not) shown by the user driver. */
    virtual void willHandleShowingUpdate(bool handleShowingUpdate, const PackageUpdate &update)
    {
        (void)handleShowingUpdate;
        (void)update;
    }
    /** The user driver put \a update in front of the person. */
    virtual void didGiveUserAttentionToUpdate(const PackageUpdate &update) { (void)update; }
    /** The person asked for the version history of \a update. */
    virtual void showVersionHistory(const PackageUpdate &update) { (void)update; }
    /** An alert of the user driver is about to be shown. */
    virtual void willShowModalAlert() { }
};

/**
 * Checking for a newer version of the running program among the packages of the system. Nothing is refreshed,
 * installed or upgraded: that needs administrator rights and is the system's job. Main thread only.
 */
class PLATFORMUI_EXPORT PackageUpdateService
{
public:
    struct Configuration
    {
        /** The program whose package is checked (its host and application bundle). */
        QString executablePath;
        std::unique_ptr<PackageUpdateUserDriver> userDriver;
        /** Not owned; outlives the service. May be null. */
        PackageUpdateDelegate *delegate = nullptr;
    };
    using Factory = std::function<std::unique_ptr<PackageUpdateService>(Configuration)>;
    /** The installed package's name and version, or none when no installed package owns the program. */
    using PackageHandler = std::function<void(const std::optional<PackageUpdate> &package, const std::optional<QString> &error)>;

    /** The user defaults behind the two settings (true and false unless set). */
    static inline const QString AutomaticChecksKey = QStringLiteral("PackageUpdateAutomaticChecks");
    static inline const QString SendsSystemProfileKey = QStringLiteral("PackageUpdateSendsSystemProfile");

    virtual ~PackageUpdateService();

    /** Starts the schedule of automatic checks; false when it was started already. */
    virtual bool start() = 0;
    /** A check the person asked for: the user driver tells what it finds. */
    virtual void checkForUpdates() = 0;
    /** Whether a check can start now (none is running). */
    virtual bool canCheckForUpdates() const = 0;
    /** Finds the installed package that owns the program; \a handler runs once, on the main thread. */
    virtual void findInstalledPackage(PackageHandler handler) = 0;

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    /** Stored only: a package check sends nothing about the system. */
    bool sendsSystemProfile() const;
    void setSendsSystemProfile(bool on);

    /** Replaces what makes services (an empty function restores PackageKit on the system bus). */
    static void setFactory(Factory factory);
    static std::unique_ptr<PackageUpdateService> make(Configuration configuration);
};

} // namespace platform
