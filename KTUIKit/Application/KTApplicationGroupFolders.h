#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

/**
 * The shared container folder of the maker's application group, and short-lived folders inside it.
 *
 * Linux has no application groups: the default container lookup answers none, and every operation that
 * needs the container then fails in an orderly way (no path, nothing deleted). The lookup is replaceable so
 * that a deployment (or a test) can give the applications of one maker a shared folder.
 *
 * The path operations keep no state and may run on any thread; replacing the lookup is thread-safe.
 */

/** The name of the folder of short-lived items inside the container: "TemporaryItems". */
KTUIKIT_EXPORT extern const QString KTGroupContainerTemporaryFolderName;

/** Answers the container folder's path, or none when there is no container. */
using KTGroupContainerLookup = std::function<std::optional<QString>()>;
/** Replaces the container lookup; an empty function restores the default (no container). */
KTUIKIT_EXPORT void ktSetGroupContainerLookup(KTGroupContainerLookup lookup);

/** The container folder's path; none without a container (never an empty text, which every path begins with). */
KTUIKIT_EXPORT std::optional<QString> ktGroupContainerFolderPath();
/** A file URL of the container + "TemporaryItems"; none without a container. */
KTUIKIT_EXPORT std::optional<QUrl> groupContainerTemporaryParentFolder();
/** A file URL of a new folder name (an upper-case UUID) inside the temporary parent; not created here. */
KTUIKIT_EXPORT std::optional<QUrl> groupContainerUniqueTemporaryFolder();
/**
 * True when the path of \a url begins with the temporary parent's path (a text-prefix test, so a sibling
 * whose name begins with "TemporaryItems" counts too). Paths are compared after lexical normalisation, so
 * "TemporaryItems/../x" is not inside.
 */
KTUIKIT_EXPORT bool groupContainerIsTemporaryFile(const QUrl &url);
/**
 * Deletes the item directly inside the temporary parent that contains \a url (a whole unique folder for a
 * file inside one, the file itself when it lies directly in the parent). Does nothing for the parent
 * itself, for anything outside it, or when there is no container; a failure is not reported.
 */
KTUIKIT_EXPORT void groupContainerDeleteTemporaryFolder(const QUrl &url);

/** A platform SDK version. */
struct KTUIKIT_EXPORT KTOperatingSystemVersion
{
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
    bool operator==(const KTOperatingSystemVersion &) const = default;
};

/** Unpacks an SDK version stored as major (upper 16 bits), minor (bits 8–15) and patch (bits 0–7). */
KTUIKIT_EXPORT KTOperatingSystemVersion ktUnpackSDKVersion(quint32 packed);
/**
 * The SDK the main executable was built against. Linux executables record none, so this is the fallback
 * 15.0.0.
 */
KTUIKIT_EXPORT KTOperatingSystemVersion linkedAgainstSDKVersion();
/**
 * Whether the newest window and control design applies for an executable built against \a sdk (none when
 * it cannot be read) whose information holds \a requiresCompatibility under "UIDesignRequiresCompatibility"
 * (invalid when absent).
 */
KTUIKIT_EXPORT bool ktIsLiquidGlass(std::optional<KTOperatingSystemVersion> sdk, const QVariant &requiresCompatibility);
/** The answer for this process: false here, since no SDK version can be read. */
KTUIKIT_EXPORT bool isLiquidGlass();
