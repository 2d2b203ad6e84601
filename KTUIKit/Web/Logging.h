#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <QLoggingCategory>

/** The logging category of the kit's web classes ("vantrel.ktuikit.web"). */
KTUIKITWEB_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcKTUIKitWeb)
