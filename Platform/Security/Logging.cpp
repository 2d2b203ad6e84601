/*
 * Defines the logging category the libsecret store's failure warning goes to.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatformSecurity, "vantrel.platform.security")
