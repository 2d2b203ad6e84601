#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>

/** Stops the process with "<what> in <where> has not been implemented". Never returns. */
[[noreturn]] KTFOUNDATION_EXPORT void ktUnimplemented(const QString &what, const QString &where);
