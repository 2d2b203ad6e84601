/*
 * Defines the logging category that this library's messages are filtered by.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatformUI, "vantrel.platform.ui")
