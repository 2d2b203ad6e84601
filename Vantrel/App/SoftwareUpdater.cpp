/*
 * Holds one factory for the whole process and falls back to the null updater when no factory is
 * set or the factory returns null, so make() never answers null.
 */
#include "SoftwareUpdater.h"

namespace
{
SoftwareUpdater::Factory nullFactory()
{
    return [](SoftwareUpdater::Callbacks) { return std::make_unique<NullSoftwareUpdater>(); };
}

SoftwareUpdater::Factory &factory()
{
    // Built on first use, whichever caller comes first.
    static SoftwareUpdater::Factory make = nullFactory();
    return make;
}
} // namespace

SoftwareUpdater::~SoftwareUpdater() = default;

void SoftwareUpdater::setFactory(Factory make)
{
    factory() = make ? std::move(make) : nullFactory();
}

std::unique_ptr<SoftwareUpdater> SoftwareUpdater::make(Callbacks callbacks)
{
    std::unique_ptr<SoftwareUpdater> updater = factory()(std::move(callbacks));
    return updater ? std::move(updater) : std::make_unique<NullSoftwareUpdater>();
}
