#pragma once

namespace vantrel::test
{

/** What the private session bus carries besides the bus itself. */
enum class SessionBusServices { BusOnly, Keyring };

/**
 * Makes the test program run on a private session bus: unless it already does, the program starts itself again
 * under tests/support/run-with-session-bus.sh (with the same arguments) and never returns. Call it before the tests
 * run, for example from a global initialiser. When the wrapper cannot start, the program ends with a message:
 * such tests never skip.
 */
bool runOnPrivateSessionBus(SessionBusServices services);

} // namespace vantrel::test
