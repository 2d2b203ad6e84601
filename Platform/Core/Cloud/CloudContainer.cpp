#include <Platform/Core/Cloud/CloudContainer.h>

#include <mutex>

namespace platform
{

namespace
{

std::mutex s_backendMutex;

CloudContainer::BackendFactory &backendFactory()
{
    static CloudContainer::BackendFactory factory;
    return factory;
}

} // namespace

std::shared_ptr<CloudContainer> CloudContainer::containerWithIdentifier(const QString &containerIdentifier)
{
    CloudContainer::BackendFactory factory;
    {
        std::lock_guard lock(s_backendMutex);
        factory = backendFactory();
    }
    if (factory) {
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

} // namespace platform
