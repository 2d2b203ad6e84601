/*
 * Defines the category that the kit's log messages are filed under.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcKTUIKit, "vantrel.ktuikit")
