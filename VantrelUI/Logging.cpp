/*
 * Defines the logging category that the library's warnings go through.
 */
#include <VantrelUI/Logging.h>

Q_LOGGING_CATEGORY(lcVantrelUI, "vantrel.ui")
