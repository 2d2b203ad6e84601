/*
 * Fills the members in declaration order, which matters because the private database is taken from
 * the container made just before it.
 */
#include <KTFoundation/System/KTCloudConnection.h>

KTCloudConnection::KTCloudConnection(const QString &containerIdentifier, const QString &zoneName)
    : m_containerIdentifier(containerIdentifier)
    , m_container(platform::CloudContainer::containerWithIdentifier(containerIdentifier))
    , m_privateDatabase(m_container->privateCloudDatabase())
    , m_recordZone(zoneName)
{
}
