#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QString>

#include <functional>
#include <memory>

/**
 * Checking for new versions of the program. The application delegate makes its updater at did-finish-launching
 * through the installed factory (the null one by default). On Linux new versions arrive through packages: while
 * the null updater is in place the delegate asks whether an installed package owns the program and, when one
 * does, replaces it with the package updater (PackageSoftwareUpdater). The "Check for Updates…" item stays hidden
 * while the null updater is in place.
 */
class VANTRELAPP_EXPORT SoftwareUpdater
{
public:
    /** What the updater asks of the application. */
    struct Callbacks
    {
        /** Show the version history of an offered update (the "what's new" page). */
        std::function<void()> showVersionHistory;
    };
    using Factory = std::function<std::unique_ptr<SoftwareUpdater>(Callbacks)>;

    /** The user default holding the update feed's address (registered from the build's setting). */
    static inline const QString FeedURLDefaultKey = QStringLiteral("SUFeedURL");

    virtual ~SoftwareUpdater();

    /** Starts the updater's schedule; false when it could not start. */
    virtual bool start() = 0;
    /** Looks for a new version now, telling the person what it finds. */
    virtual void checkForUpdates() = 0;
    /** Whether this updater does nothing (the menu hides its command then). */
    virtual bool isNull() const { return false; }

    /** Replaces what makes updaters (the null one by default). */
    static void setFactory(Factory factory);
    /** A new updater from the installed factory. */
    static std::unique_ptr<SoftwareUpdater> make(Callbacks callbacks);
};

/** The stand-in: never starts, never finds anything. */
class VANTRELAPP_EXPORT NullSoftwareUpdater final : public SoftwareUpdater
{
public:
    bool start() override { return false; }
    void checkForUpdates() override { }
    bool isNull() const override { return true; }
};
