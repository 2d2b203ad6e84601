#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.foundation"). */
VANTRELFOUNDATION_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcVantrelFoundation)
