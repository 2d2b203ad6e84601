#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.platform"). */
PLATFORMCORE_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcPlatformCore)
