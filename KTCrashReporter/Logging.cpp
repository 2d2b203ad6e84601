#include "Logging.h"

Q_LOGGING_CATEGORY(lcKTCrashReporter, "vantrel.ktcrashreporter")
