#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Colors/Color.h>

#include <QColorSpace>
#include <QString>

#include <optional>

/*
 * The kit's colour vocabulary over platform::Color: semantic colours, sRGB and HSB components, the hexadecimal
 * notation both ways and adjusted colours. Every colour converts to sRGB here (appearance-dependent colours
 * resolve in the current drawing appearance first), so the fallbacks for colours that cannot be converted
 * exist in the code but are never taken.
 *
 * Bytes of the hexadecimal notation are component × 255, rounded half away from zero, clamped to 0…255.
 */

/** The label colour and its lesser levels, and the semantic colours built on them. */
KTUIKIT_EXPORT platform::Color ktLabelColor();
KTUIKIT_EXPORT platform::Color ktSecondaryLabelColor();
KTUIKIT_EXPORT platform::Color ktTertiaryLabelColor();
/** The border of collections (tertiary label). */
KTUIKIT_EXPORT platform::Color ktCollectionBorderColor();
/** The background of emphasised (selected) content. */
KTUIKIT_EXPORT platform::Color ktEmphasizedContentBackgroundColor();
/** Text that is partly disabled (secondary label). */
KTUIKIT_EXPORT platform::Color ktSemiDisabledTextColor();
/** Disabled control text. */
KTUIKIT_EXPORT platform::Color ktDisabledTextColor();
/** Placeholder text (secondary label). */
KTUIKIT_EXPORT platform::Color ktPlaceholderTextForegroundColor();
/** A new appearance-sensitive colour: white 0.873 in light mode, white 0.219 in dark mode, both opaque. */
KTUIKIT_EXPORT platform::Color ktNestedGroupBackgroundColor();
/** The alternating row background for row \a iteration (the text background when the system lists none). */
KTUIKIT_EXPORT platform::Color ktColorForAlternatingRowsBackgroundAtIteration(quint64 iteration);

/**
 * A colour from hexadecimal text: fewer than 6 characters give black; otherwise, after white space and an
 * optional "#", an unsigned hexadecimal number (optional "0x") whose low 24 bits are red, green and blue.
 * Higher bits are ignored, so "#rrggbbaa" does not read back what ktHexStringRepresentation writes. Never fails.
 */
KTUIKIT_EXPORT platform::Color ktColorWithHexString(const QString &hexString);
/** "#rrggbb", with "aa" appended when alpha is not 255, resolved under the application's appearance. */
KTUIKIT_EXPORT std::optional<QString> ktHexStringRepresentation(const platform::Color &color);
/** The same string, whatever RGB colour space is passed. */
KTUIKIT_EXPORT std::optional<QString> ktHexStringRepresentationWithRGBColorSpace(const platform::Color &color, const QColorSpace &colorSpace);

/** sRGB components of the (resolved) colour. */
KTUIKIT_EXPORT std::optional<platform::Color::RGBA> ktRGBAComponents(const platform::Color &color);
/** Hue, saturation, brightness and alpha of the sRGB colour; hue 0 for greys. */
KTUIKIT_EXPORT std::optional<platform::Color::HSBA> ktHSBAComponents(const platform::Color &color);
KTUIKIT_EXPORT double ktHue(const platform::Color &color);
KTUIKIT_EXPORT double ktSaturation(const platform::Color &color);
KTUIKIT_EXPORT double ktBrightness(const platform::Color &color);
/** The colour's own alpha. */
KTUIKIT_EXPORT double ktAlpha(const platform::Color &color);
/** Grey when red, green and blue × 256, rounded, are equal (256, not 255). */
KTUIKIT_EXPORT bool ktIsGrayscale(const platform::Color &color);

/** The colour matched into \a colorSpace: sRGB (or an unset space, taken as sRGB) only; nothing otherwise. */
KTUIKIT_EXPORT std::optional<platform::Color> ktUsingColorSpace(const platform::Color &color, const QColorSpace &colorSpace);
/** Saturation s becomes s × factor + s, clamped to 0…1 (−0.25 gives three quarters, +1 doubles it). */
KTUIKIT_EXPORT platform::Color ktColorByScalingSaturation(const platform::Color &color, double factor);
/** Brightness b becomes b × factor + b, clamped to 0…1. */
KTUIKIT_EXPORT platform::Color ktColorByScalingBrightness(const platform::Color &color, double factor);
/** The colour with the given HSB components and alpha; absent ones are the colour's own. */
KTUIKIT_EXPORT platform::Color ktColorByChangingComponents(const platform::Color &color, std::optional<double> newHue, std::optional<double> newSaturation,
    std::optional<double> newBrightness, std::optional<double> newAlpha);
/** (1 − red, 1 − green, 1 − blue) with the same alpha. */
KTUIKIT_EXPORT platform::Color ktComplementaryColor(const platform::Color &color);
/** The hue turned by \a degrees (negative turns the other way). */
KTUIKIT_EXPORT platform::Color ktByRotatingColorWheel(const platform::Color &color, double degrees);
