/*
 * Defines the logging category that the header declares for its users.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcVantrelFoundation, "vantrel.foundation")
