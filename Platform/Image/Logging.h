#pragma once

#include <PlatformImage/platformimage_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.platform.image"). */
PLATFORMIMAGE_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcPlatformImage)
