#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.ktuikit"). */
KTUIKIT_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcKTUIKit)
