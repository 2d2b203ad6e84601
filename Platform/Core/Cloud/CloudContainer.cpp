/*
 * Hands out containers from an installed backend factory and otherwise falls back to a plain
 * container, whose database contacts no server. The factory is shared by the whole process and
 * guarded by one mutex, so a backend must be installed before the containers that need it are
 * requested. The base database methods answer at once with finished futures; a backend overrides
 * them, and accountStatus follows whatever checkAccount returns.
 */
#include <Platform/Core/Cloud/CloudContainer.h>

#include <exception>
#include <mutex>

using namespace Qt::StringLiterals;

namespace platform
{

namespace
{

std::mutex s_backendMutex;

// A local static is built on first use, so the factory can be set during static initialisation of
// another source file. Callers hold s_backendMutex while they use the reference.
CloudContainer::BackendFactory &backendFactory()
{
    static CloudContainer::BackendFactory factory;
    return factory;
}

} // namespace

std::shared_ptr<CloudContainer> CloudContainer::containerWithIdentifier(const QString &containerIdentifier)
{
    // The factory is copied under the lock and called after its release. A factory that itself
    // asks for a container or installs another factory would otherwise deadlock on this
    // non-recursive mutex.
    CloudContainer::BackendFactory factory;
    {
        std::lock_guard lock(s_backendMutex);
        factory = backendFactory();
    }
    if (factory) {
        // A factory may return null for an identifier it does not serve; the plain container is
        // then used.
        if (auto container = factory(containerIdentifier))
            return container;
    }
    return std::make_shared<CloudContainer>(containerIdentifier);
}

void CloudContainer::setBackendFactory(BackendFactory factory)
{
    std::lock_guard lock(s_backendMutex);
    backendFactory() = std::move(factory);
}

CloudContainer::CloudContainer(QString containerIdentifier)
    : m_containerIdentifier(std::move(containerIdentifier))
{
}

CloudContainer::~CloudContainer() = default;

std::shared_ptr<CloudDatabase> CloudContainer::privateCloudDatabase()
{
    // Created on the first call and kept, so later calls return the same database object.
    if (!m_privateDatabase)
        m_privateDatabase = std::make_shared<CloudDatabase>(m_containerIdentifier, CloudDatabase::Scope::Private);
    return m_privateDatabase;
}

CloudDatabase::CloudDatabase(QString containerIdentifier, Scope scope)
    : m_containerIdentifier(std::move(containerIdentifier))
    , m_scope(scope)
{
}

CloudDatabase::~CloudDatabase() = default;

CloudChangeListener::~CloudChangeListener() = default;

namespace
{

// The error sits inside the future as an ErrorException, so callers meet it when they read the
// result, not when they make the call.
template<typename T>
QFuture<T> noServiceFuture()
{
    return QtFuture::makeExceptionalFuture<T>(
        std::make_exception_ptr(ErrorException(cloudError(CloudErrorCode::notAuthenticated, u"No sync server is configured."_s))));
}

} // namespace

QFuture<CloudAccountCheck> CloudDatabase::checkAccount()
{
    return QtFuture::makeReadyFuture(CloudAccountCheck {CloudAccountStatus::noAccount, std::nullopt});
}

QFuture<CloudAccountStatus> CloudDatabase::accountStatus()
{
    return checkAccount().then([](const CloudAccountCheck &check) { return check.status; });
}

QFuture<QString> CloudDatabase::fetchUserRecordName()
{
    return noServiceFuture<QString>();
}

QFuture<CloudRecordZone> CloudDatabase::saveRecordZone(const CloudRecordZone &)
{
    return noServiceFuture<CloudRecordZone>();
}

QFuture<CloudRecordZone> CloudDatabase::fetchRecordZone(const CloudRecordZoneID &)
{
    return noServiceFuture<CloudRecordZone>();
}

QFuture<CloudRecord> CloudDatabase::saveRecord(const CloudRecord &)
{
    return noServiceFuture<CloudRecord>();
}

QFuture<CloudModifyRecordsResult> CloudDatabase::modifyRecords(const QList<CloudRecord> &)
{
    // Here the future succeeds and the error travels in the result with an empty record list, so
    // callers must check the error field.
    return QtFuture::makeReadyFuture(CloudModifyRecordsResult {{}, cloudError(CloudErrorCode::notAuthenticated, u"No sync server is configured."_s)});
}

QFuture<QList<CloudRecordResult>> CloudDatabase::fetchRecords(const QList<CloudRecordID> &)
{
    return noServiceFuture<QList<CloudRecordResult>>();
}

QFuture<CloudZoneChanges> CloudDatabase::fetchZoneChanges(const CloudRecordZoneID &, const std::optional<QByteArray> &, int)
{
    return noServiceFuture<CloudZoneChanges>();
}

QFuture<CloudQueryResult> CloudDatabase::performQuery(const CloudQuery &, const CloudRecordZoneID &, const std::optional<QByteArray> &, const QStringList &)
{
    return noServiceFuture<CloudQueryResult>();
}

std::unique_ptr<CloudChangeListener> CloudDatabase::listenForChanges(const CloudRecordZoneID &, CloudChangeListenerHandlers)
{
    return nullptr;
}

} // namespace platform
