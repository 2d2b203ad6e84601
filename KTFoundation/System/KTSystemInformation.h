#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>

#include <functional>
#include <optional>

/**
 * The operating system the process runs on: its user-visible version (from os-release), the kernel release
 * (from uname) and cached "at least this release" tests.
 *
 * The release tests are named after the desktop releases whose behaviour the application's design chooses
 * between. The platform layer always provides the newest of those behaviours, so on Linux every test is
 * true unless a different release test is installed (setReleaseTest, for tests and for a platform layer that
 * falls back to older behaviour). Each answer is determined once per process and never changes afterwards.
 */
class KTFOUNDATION_EXPORT KTSystemInformation
{
public:
    KTSystemInformation() = delete;

    /** Answers whether the system offers release major.minor.patch or later. */
    using ReleaseTest = std::function<bool(int major, int minor, int patch)>;

    /**
     * The distribution's user-visible version: VERSION from os-release ("12 (bookworm)"), else VERSION_ID,
     * else PRETTY_NAME; nothing when no os-release file can be read. \a osReleasePath overrides the files
     * looked at ("/etc/os-release", then "/usr/lib/os-release").
     */
    static std::optional<QString> userFriendlySystemVersion(const QString &osReleasePath = {});
    /** "Linux". */
    static QString platformIdentifier();
    /** The kernel release reported by uname ("6.1.0-18-amd64"); empty when uname fails. */
    static QString kernelRelease();

    static bool isSonomaOrGreater(); ///< release 14.0.0
    static bool isVenturaOrGreater(); ///< release 13.0.0
    static bool isBigSurOrGreater(); ///< release 11.0.0
    static bool isCatalinaOrGreater(); ///< release 10.15.0

    /**
     * Determines the four flags, newest first, stopping at the first release the system has (a newer
     * release implies the older ones).
     */
    static void cacheSystemVersions();

    /** Installs \a test (empty: the default) and forgets the cached answers; for tests and start-up only. */
    static void setReleaseTest(ReleaseTest test);
};
