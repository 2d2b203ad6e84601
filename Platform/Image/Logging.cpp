/*
 * Defines the logging category that this library's messages are logged under.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatformImage, "vantrel.platform.image")
