#pragma once

#include <PlatformUI/platformui_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.platform.ui"). */
PLATFORMUI_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcPlatformUI)
