#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Colors/Color.h>

#include <QGradient>

#include <optional>

/** The colour of stop \a index, nothing when there is no such stop. */
KTUIKIT_EXPORT std::optional<platform::Color> ktColorStopColorAtIndex(const QGradient &gradient, qsizetype index);
/** Whether every stop is opaque (also true without stops). */
KTUIKIT_EXPORT bool ktIsOpaque(const QGradient &gradient);
