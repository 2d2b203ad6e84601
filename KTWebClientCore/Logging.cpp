#include "Logging.h"

// libxml2 and Tidy report every flaw of downloaded pages; those details are debug output.
Q_LOGGING_CATEGORY(lcKTWebClientCore, "vantrel.ktwebclientcore", QtInfoMsg)
