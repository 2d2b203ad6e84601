#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class KTAcknowledgement;

/**
 * The crash reporter made at process entry: told the maker's name and where reports go, then launched. The
 * real one (WatchdogCrashReporter) is made by default; tests install others, or the null one.
 */
class VANTRELAPP_EXPORT KTCrashReporter
{
public:
    using Factory = std::function<std::unique_ptr<KTCrashReporter>()>;

    virtual ~KTCrashReporter();

    virtual void setCompanyName(const QString &name) = 0;
    virtual void setHttpPostAddress(const QUrl &address) = 0;
    /** Starts watching for crashes: a crash of this run is reported at once, by the watchdog. */
    virtual void launchReporter() = 0;
    /** Tells the watchdog that this process quits cleanly, for an end that skips the quit (an _exit). */
    virtual void announceCleanQuit() = 0;

    /** The records the acknowledgements list for the crash reporter: the stack reader's library. */
    static QList<std::shared_ptr<KTAcknowledgement>> acknowledgements();

    /** Replaces what makes the reporter (the real one by default; tests install recording ones). */
    static void setFactory(Factory factory);
    /**
     * Process entry: makes the reporter, tells it the maker "Fenwary" and, when this build has a report address,
     * that address, and launches it. The reporter lives until the process ends.
     */
    static KTCrashReporter &install();
    /** The reporter made by install(), or null before. */
    static KTCrashReporter *installed();
};

/** The stand-in: nothing is watched and nothing is sent. */
class VANTRELAPP_EXPORT NullCrashReporter final : public KTCrashReporter
{
public:
    void setCompanyName(const QString &) override { }
    void setHttpPostAddress(const QUrl &) override { }
    void launchReporter() override { }
    void announceCleanQuit() override { }
};
