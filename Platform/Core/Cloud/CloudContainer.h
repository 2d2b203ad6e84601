#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QString>

#include <functional>
#include <memory>

namespace platform
{

class CloudDatabase;

/** The name of a record zone and of the user who owns it. */
struct PLATFORMCORE_EXPORT CloudRecordZoneID
{
    static inline const QString DefaultOwnerName = QStringLiteral("__defaultOwner__");

    QString zoneName;
    QString ownerName = DefaultOwnerName;

    bool operator==(const CloudRecordZoneID &) const = default;
};

/** A record zone as the application describes it; making one saves nothing anywhere. */
struct PLATFORMCORE_EXPORT CloudRecordZone
{
    CloudRecordZoneID zoneID;

    explicit CloudRecordZone(QString zoneName = {})
        : zoneID {std::move(zoneName)}
    {
    }
    bool operator==(const CloudRecordZone &) const = default;
};

/**
 * The record store of one application: named by a container identifier, with a private database per user.
 *
 * Containers are made through a backend that the application installs once at start-up
 * (setBackendFactory). Without a backend a container still has its identifier and databases, but a
 * database reports itself unavailable: nothing pretends to reach a service it does not reach.
 */
class PLATFORMCORE_EXPORT CloudContainer
{
public:
    using BackendFactory = std::function<std::shared_ptr<CloudContainer>(const QString &containerIdentifier)>;

    /** The container named \a containerIdentifier from the installed backend, or a backend-less one. */
    static std::shared_ptr<CloudContainer> containerWithIdentifier(const QString &containerIdentifier);
    /** Installs the backend used by later containerWithIdentifier calls (an empty factory removes it). */
    static void setBackendFactory(BackendFactory factory);

    explicit CloudContainer(QString containerIdentifier);
    virtual ~CloudContainer();

    const QString &containerIdentifier() const { return m_containerIdentifier; }
    /** The current user's private database of this container. */
    virtual std::shared_ptr<CloudDatabase> privateCloudDatabase();

private:
    QString m_containerIdentifier;
    std::shared_ptr<CloudDatabase> m_privateDatabase;
};

/** One database of a container. Operations on records arrive with the backends that implement them. */
class PLATFORMCORE_EXPORT CloudDatabase
{
public:
    enum class Scope {
        Public,
        Private,
        Shared,
    };

    CloudDatabase(QString containerIdentifier, Scope scope);
    virtual ~CloudDatabase();

    const QString &containerIdentifier() const { return m_containerIdentifier; }
    Scope databaseScope() const { return m_scope; }
    /** Whether a backend serves this database; false for the backend-less default. */
    virtual bool isAvailable() const { return false; }

private:
    QString m_containerIdentifier;
    Scope m_scope;
};

} // namespace platform
