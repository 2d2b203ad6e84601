#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.ktfoundation"). */
KTFOUNDATION_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcKTFoundation)
