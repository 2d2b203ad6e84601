#pragma once

#include <PlatformCloud/platformcloud_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.platform.cloud"). */
PLATFORMCLOUD_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcPlatformCloud)
