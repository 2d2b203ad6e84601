#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Cloud/CloudContainer.h>

#include <QString>

#include <memory>

/**
 * A cloud container, its private database and one record zone, made together from a container identifier
 * and a zone name through the platform layer's cloud interface. Nothing is fetched or saved and no network
 * is used when one is made. The owner may replace any of the four properties.
 */
class KTFOUNDATION_EXPORT KTCloudConnection
{
public:
    /** The user-defaults key under which the application keeps whether syncing is on; the kit never reads it. */
    static inline const QString cloudSyncingEnabledDefaultKey = QStringLiteral("CloudSyncingEnabled");
    /** Always true. */
    static bool connected() { return true; }

    KTCloudConnection(const QString &containerIdentifier, const QString &zoneName);

    const QString &containerIdentifier() const { return m_containerIdentifier; }
    void setContainerIdentifier(const QString &identifier) { m_containerIdentifier = identifier; }
    const std::shared_ptr<platform::CloudContainer> &container() const { return m_container; }
    void setContainer(std::shared_ptr<platform::CloudContainer> container) { m_container = std::move(container); }
    const std::shared_ptr<platform::CloudDatabase> &privateDatabase() const { return m_privateDatabase; }
    void setPrivateDatabase(std::shared_ptr<platform::CloudDatabase> database) { m_privateDatabase = std::move(database); }
    const platform::CloudRecordZone &recordZone() const { return m_recordZone; }
    void setRecordZone(platform::CloudRecordZone zone) { m_recordZone = std::move(zone); }

private:
    QString m_containerIdentifier;
    std::shared_ptr<platform::CloudContainer> m_container;
    std::shared_ptr<platform::CloudDatabase> m_privateDatabase;
    platform::CloudRecordZone m_recordZone;
};
