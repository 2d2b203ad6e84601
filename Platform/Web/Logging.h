#pragma once

#include <PlatformWeb/platformweb_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.platform.web"). */
PLATFORMWEB_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcPlatformWeb)
