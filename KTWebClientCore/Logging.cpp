#include "Logging.h"

Q_LOGGING_CATEGORY(lcKTWebClientCore, "vantrel.ktwebclientcore")
