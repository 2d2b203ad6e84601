/*
 * Defines the logging category under which this library's messages are filtered.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcKTFoundation, "vantrel.ktfoundation")
