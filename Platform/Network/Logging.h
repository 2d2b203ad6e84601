#pragma once

#include <PlatformNetwork/platformnetwork_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.platform.network"). */
PLATFORMNETWORK_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcPlatformNetwork)
