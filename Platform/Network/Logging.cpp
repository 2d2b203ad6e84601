/*
 * Defines the logging category that the library's other sources write to.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatformNetwork, "vantrel.platform.network")
