// The contract on the desktop keyring itself, on a private session bus with an unlocked keyring daemon: the
// program starts itself again there before any test runs.

#include "KeychainTestStore.h"

#include <SessionBus.h>

namespace
{
const bool s_onPrivateBus = vantrel::test::runOnPrivateSessionBus(vantrel::test::SessionBusServices::Keyring);
} // namespace

std::shared_ptr<platform::SecretStore> keychaintest::makeStore()
{
    return s_onPrivateBus ? platform::makeLibsecretSecretStore() : nullptr;
}
