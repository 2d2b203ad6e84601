/*
 * Defines the web classes' logging category, once for the whole library.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcKTUIKitWeb, "vantrel.ktuikit.web")
