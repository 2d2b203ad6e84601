/*
 * Defines, in one place, the logging category that the header declares.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatformCloud, "vantrel.platform.cloud")
