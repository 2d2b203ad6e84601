#pragma once

#include <KTFoundation/ktfoundation_export.h>

/**
 * Stops the process unless it runs on the main thread. For callbacks that touch interface state and whose
 * arrival on another thread would be a programming error; the check is made in release builds too.
 */
KTFOUNDATION_EXPORT void ktAssertOnMainActor(const char *where);
