/*
 * Handles the parts of cloud sync that need no service: the on/off setting, the count of open
 * puzzles and the choice of sync environment. Two process-wide objects, each with its own mutex,
 * hold the open-puzzle counts and the installed backend. Coordinators and account state come from
 * that backend, so installBackend() has to run before make() can return a coordinator. The
 * adoption overloads end in the one taking a string, which calls the database and logs the
 * outcome.
 */
#include "VTCloudCoordinator.h"

#include <VantrelFoundation/Cloud/VTCloudCoordinatorBackend.h>
#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>
#include <VantrelFoundation/Database/PuzzleDatabase.h>
#include <VantrelFoundation/Logging.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/Core/Resources/Bundle.h>

#include <QHash>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

struct OpenPuzzles
{
    std::mutex mutex;
    // How many opens of each puzzle are not closed yet: two windows on one puzzle keep it open until both close.
    // Every count is at least 1; an entry goes instead of reaching 0.
    QHash<QString, int> counts;
};

OpenPuzzles &openPuzzles()
{
    static OpenPuzzles registry;
    return registry;
}

struct InstalledBackend
{
    std::mutex mutex;
    std::shared_ptr<VTCloudCoordinatorBackend> backend;
};

InstalledBackend &installed()
{
    static InstalledBackend slot;
    return slot;
}

// Hands out a shared copy, so the backend stays alive for the caller even if installBackend()
// replaces it meanwhile. Calls into the backend therefore run without this mutex held.
std::shared_ptr<VTCloudCoordinatorBackend> currentBackend()
{
    InstalledBackend &slot = installed();
    std::lock_guard lock(slot.mutex);
    return slot.backend;
}

} // namespace

VTCloudCoordinatorBackend::~VTCloudCoordinatorBackend() = default;

VTCloudCoordinator::~VTCloudCoordinator() = default;

void VTCloudCoordinator::registerDefaults()
{
    // A registered default is a fallback and is not stored, so this has to run in each process
    // before isSyncEnabled() can rely on it.
    platform::UserDefaults::standard().registerDefaults({{syncEnabledDefaultKey, true}});
}

bool VTCloudCoordinator::isSyncEnabled()
{
    return platform::UserDefaults::standard().boolForKey(syncEnabledDefaultKey);
}

bool VTCloudCoordinator::userHasChosenSyncPreference()
{
    // Asks whether the key is stored, not what it holds: a stored false is a choice just as a
    // stored true is.
    return platform::UserDefaults::standard().existsInPersistentDomain(syncEnabledDefaultKey);
}

void VTCloudCoordinator::setSyncEnabled(bool enabled)
{
    platform::UserDefaults::standard().setValue(syncEnabledDefaultKey, enabled);
}

QFuture<VTCloudCoordinator::AccountAvailability> VTCloudCoordinator::accountAvailability()
{
    if (const auto backend = currentBackend())
        return backend->accountAvailability();
    return QtFuture::makeReadyFuture(AccountAvailability::unavailable);
}

void VTCloudCoordinator::puzzleDidOpen(const QString &contentHash)
{
    {
        // The block releases the lock before the post: an observer that runs during the post and
        // calls isPuzzleOpen() would otherwise lock a std::mutex its own thread already holds.
        OpenPuzzles &registry = openPuzzles();
        std::lock_guard lock(registry.mutex);
        // operator[] starts an unknown hash at 0, so its first open gives 1.
        ++registry.counts[contentHash];
    }
    platform::NotificationCenter::defaultCenter().post(puzzleDidOpenNotification, nullptr, {{contentHashKey, contentHash}});
}

void VTCloudCoordinator::puzzleDidClose(const QString &contentHash)
{
    OpenPuzzles &registry = openPuzzles();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.counts.find(contentHash);
    // A close without a matching open is ignored. After two opens the count is 2; the first close
    // makes it 1, the second removes the entry.
    if (found == registry.counts.end())
        return;
    if (*found <= 1)
        registry.counts.erase(found);
    else
        --*found;
}

bool VTCloudCoordinator::isPuzzleOpen(const QString &contentHash)
{
    OpenPuzzles &registry = openPuzzles();
    std::lock_guard lock(registry.mutex);
    return registry.counts.contains(contentHash);
}

QSet<QString> VTCloudCoordinator::openPuzzleContentHashes()
{
    OpenPuzzles &registry = openPuzzles();
    std::lock_guard lock(registry.mutex);
    // The result is a copy made under the lock; later opens and closes do not show in it.
    QSet<QString> hashes;
    for (auto it = registry.counts.cbegin(); it != registry.counts.cend(); ++it)
        hashes.insert(it.key());
    return hashes;
}

void VTCloudCoordinator::adoptCloudKitEnvironment(const std::shared_ptr<PuzzleDatabase> &database)
{
    // The records go to the configured server's database: another server or user is another place to fill.
    adoptCloudKitEnvironment(database, VTCloudSyncSettings::syncTarget());
}

void VTCloudCoordinator::adoptCloudKitEnvironment(const std::shared_ptr<PuzzleDatabase> &database, const platform::Bundle &bundle)
{
    // A missing key gives an empty string, which the next overload ignores.
    adoptCloudKitEnvironment(database, bundle.infoValue(cloudKitEnvironmentInfoKey).toString());
}

void VTCloudCoordinator::adoptCloudKitEnvironment(const std::shared_ptr<PuzzleDatabase> &database, const QString &environment)
{
    if (!database || environment.isEmpty())
        return;
    // A failed adoption is logged rather than passed on to the caller. The info message appears
    // when the database answers true; a false result leaves no trace in the log here.
    try {
        if (database->adoptCloudEnvironment(environment, puzzleZoneChangeTokenKey))
            qCInfo(lcVantrelFoundation).noquote() << u"Sync server environment is now "_s + environment
                    + u" — requeued previously synced puzzles and steps for upload"_s;
    } catch (const std::exception &error) {
        qCWarning(lcVantrelFoundation).noquote() << u"Failed to adopt sync server environment "_s + environment + u": "_s + QString::fromUtf8(error.what());
    }
}

void VTCloudCoordinator::installBackend(std::shared_ptr<VTCloudCoordinatorBackend> backend)
{
    InstalledBackend &slot = installed();
    std::lock_guard lock(slot.mutex);
    // Coordinators made earlier are not touched; the new backend serves later calls.
    slot.backend = std::move(backend);
}

bool VTCloudCoordinator::isBackendInstalled()
{
    return currentBackend() != nullptr;
}

std::shared_ptr<VTCloudCoordinator> VTCloudCoordinator::make(const std::shared_ptr<PuzzleArchive> &localPuzzleArchive)
{
    if (const auto backend = currentBackend())
        return backend->makeCoordinator(localPuzzleArchive);
    return nullptr;
}
