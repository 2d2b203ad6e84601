#pragma once

#include <PlatformSecurity/platformsecurity_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.platform.security"). */
PLATFORMSECURITY_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcPlatformSecurity)
