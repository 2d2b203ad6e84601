#pragma once

#include <Gridscape/gridscape_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.gridscape"). */
GRIDSCAPE_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcGridscape)
