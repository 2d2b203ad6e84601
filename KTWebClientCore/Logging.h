#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <QLoggingCategory>

/** The logging category of this library ("vantrel.ktwebclientcore"). */
KTWEBCLIENTCORE_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcKTWebClientCore)
