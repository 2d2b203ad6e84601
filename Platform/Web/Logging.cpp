/*
 * Defines the logging category that the message router writes to.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatformWeb, "vantrel.platform.web")
