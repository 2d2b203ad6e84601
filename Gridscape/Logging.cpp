/*
 * Defines the logging category once; other sources use the header's declaration.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcGridscape, "vantrel.gridscape")
