#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QString>

/**
 * "Today, 3:45 PM", "Yesterday, …" or "Tomorrow, …" for a moment on one of those days of the user's
 * calendar (and within two days of now), else the short date and time. Thread-safe.
 */
KTFOUNDATION_EXPORT QString ktNaturalLanguageDescription(platform::Date date);
