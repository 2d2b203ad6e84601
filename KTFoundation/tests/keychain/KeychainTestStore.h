#pragma once

#include <Platform/Security/SecretStore.h>

#include <memory>

namespace keychaintest
{
/** The store the contract runs on: each test executable defines it. */
std::shared_ptr<platform::SecretStore> makeStore();
} // namespace keychaintest
