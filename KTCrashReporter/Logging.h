#pragma once

#include <KTCrashReporter/ktcrashreporter_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.ktcrashreporter"). */
KTCRASHREPORTER_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcKTCrashReporter)
