#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.ui"). */
VANTRELUI_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcVantrelUI)
