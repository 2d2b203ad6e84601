/*
 * Finds a shared container folder through a replaceable lookup function, makes and recognises
 * paths of short-lived items inside it, and, separately, decides from an SDK version which window
 * design applies. Each path operation asks the lookup anew and cleans the answer, so a replaced
 * lookup takes effect from the next call. The lookup is the only changing state here, and
 * s_lookupMutex guards it.
 */
#include "KTApplicationGroupFolders.h"

#include <KTFoundation/Files/KTFileOperations.h>
#include <KTFoundation/Strings/KTStringUtilities.h>

#include <QDir>

#include <mutex>

using namespace Qt::StringLiterals;

const QString KTGroupContainerTemporaryFolderName = u"TemporaryItems"_s;

namespace
{

std::mutex s_lookupMutex;
// Empty until one is set, which means there is no container.
KTGroupContainerLookup s_lookup;

// A path without ".", ".." or doubled separators, so prefix tests see where the path really leads.
QString normalisedPath(const QString &path)
{
    return QDir::cleanPath(path);
}

std::optional<QString> temporaryParentPath()
{
    const std::optional<QString> container = ktGroupContainerFolderPath();
    if (!container)
        return std::nullopt;
    return normalisedPath(*container + u'/' + KTGroupContainerTemporaryFolderName);
}

std::optional<QString> localPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    // A relative file URL such as "file:notes.txt" is refused, since it cannot be compared with
    // the absolute parent path.
    if (!path.startsWith(u'/'))
        return std::nullopt;
    return normalisedPath(path);
}

} // namespace

void ktSetGroupContainerLookup(KTGroupContainerLookup lookup)
{
    const std::lock_guard lock(s_lookupMutex);
    s_lookup = std::move(lookup);
}

std::optional<QString> ktGroupContainerFolderPath()
{
    KTGroupContainerLookup lookup;
    {
        // The function is copied under the lock and called after its release, so a lookup that
        // itself replaces the lookup does not deadlock.
        const std::lock_guard lock(s_lookupMutex);
        lookup = s_lookup;
    }
    if (!lookup)
        return std::nullopt;
    std::optional<QString> path = lookup();
    // An empty or relative container would make every path (or none) look like it lies inside.
    if (!path || !path->startsWith(u'/'))
        return std::nullopt;
    return normalisedPath(*path);
}

std::optional<QUrl> groupContainerTemporaryParentFolder()
{
    const std::optional<QString> parent = temporaryParentPath();
    if (!parent)
        return std::nullopt;
    return QUrl::fromLocalFile(*parent);
}

std::optional<QUrl> groupContainerUniqueTemporaryFolder()
{
    const std::optional<QString> parent = temporaryParentPath();
    if (!parent)
        return std::nullopt;
    return QUrl::fromLocalFile(*parent + u'/' + ktUniqueIdentifierString());
}

bool groupContainerIsTemporaryFile(const QUrl &url)
{
    const std::optional<QString> parent = temporaryParentPath();
    const std::optional<QString> path = localPath(url);
    return parent && path && path->startsWith(*parent);
}

void groupContainerDeleteTemporaryFolder(const QUrl &url)
{
    const std::optional<QString> parent = temporaryParentPath();
    const std::optional<QString> path = localPath(url);
    if (!parent || !path || !path->startsWith(*parent))
        return;
    // The trailing separator rules out the parent itself and its siblings: "/g/TemporaryItems2/a"
    // passes the test above but fails the one below.
    const QString prefix = *parent + u'/';
    if (!path->startsWith(prefix))
        return;
    // Only the first component counts: for "/g/TemporaryItems/U1/sub/a.txt" the name is "U1", and
    // the whole of U1 is deleted.
    const QString name = path->mid(prefix.size()).section(u'/', 0, 0);
    // The path is normalised, so these cannot occur; refuse them anyway rather than delete the container.
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return;
    ktSimpleDeleteFileAtPath(prefix + name);
}

KTOperatingSystemVersion ktUnpackSDKVersion(quint32 packed)
{
    // For example, 0x000F0402 unpacks to 15, 4, 2.
    return {int(packed >> 16), int((packed >> 8) & 0xFF), int(packed & 0xFF)};
}

KTOperatingSystemVersion linkedAgainstSDKVersion()
{
    // There is no executable header recording an SDK on Linux: always the fallback, never cached.
    return {15, 0, 0};
}

bool ktIsLiquidGlass(std::optional<KTOperatingSystemVersion> sdk, const QVariant &requiresCompatibility)
{
    // Every 15.x is still the older design; 16 is the first major version to get past this line.
    if (!sdk || sdk->majorVersion <= 15)
        return false;
    // Only a real boolean can opt out. A text "true" is ignored and the answer stays true.
    if (requiresCompatibility.typeId() == QMetaType::Bool)
        return !requiresCompatibility.toBool();
    return true;
}

bool isLiquidGlass()
{
    return ktIsLiquidGlass(std::nullopt, QVariant());
}
