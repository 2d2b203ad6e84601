/*
 * Defines the category object that qCWarning(lcPlatformCore) uses in other sources.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatformCore, "vantrel.platform")
