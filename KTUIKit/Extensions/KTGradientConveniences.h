#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Colors/Color.h>

#include <QGradient>

#include <optional>

/**
 * Whether colour stops were given to \a gradient. \note QGradient::stops() of a gradient without any answers
 * black and white, which is also what it paints: callers with no stops should draw no gradient at all.
 */
KTUIKIT_EXPORT bool ktHasColorStops(const QGradient &gradient);
/** The colour of stop \a index, nothing when there is no such stop (nor any for a gradient without stops). */
KTUIKIT_EXPORT std::optional<platform::Color> ktColorStopColorAtIndex(const QGradient &gradient, qsizetype index);
/** Whether every stop is opaque (also true without stops). */
KTUIKIT_EXPORT bool ktIsOpaque(const QGradient &gradient);
