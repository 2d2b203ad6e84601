/*
 * Supplies named interface colours and converts, inspects and adjusts colours. Component access
 * goes through srgb(), which resolves a system or dynamic colour in the current drawing
 * appearance, so a colour derived from those components is a snapshot that no longer follows the
 * appearance. ktHexStringRepresentation() differs in switching to the effective appearance before
 * it resolves. The scaling functions convert with ktUsingColorSpace(), change one HSB component
 * and build a new colour from the result.
 */
#include "KTColorExtensions.h"

#include <KTUIKit/Shell/KTDrawingAppearance.h>
#include <KTUIKit/Views/KTAppearanceSensitiveColor.h>

#include <KTFoundation/Errors/KTException.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using platform::Color;

namespace
{

// Rounds to the nearest byte, so 0.5 gives 127.5 and then 128. The clamp keeps components outside
// 0…1 from producing more than two hex digits.
int byteOf(double component)
{
    return int(std::clamp(std::round(component * 255.0), 0.0, 255.0));
}

// Conversion to sRGB: every colour has one here, resolved in the current drawing appearance.
std::optional<Color::RGBA> srgb(const Color &color)
{
    return color.rgba();
}

Color scaled(const Color &color, double factor, bool saturation)
{
    const auto converted = ktUsingColorSpace(color, QColorSpace(QColorSpace::SRgb));
    if (!converted)
        ktRaiseProgrammerErrorExceptionWithDescription(u"Attempted to adjust saturation on color that can't be converted to components"_s);
    Color::HSBA hsba = converted->hsba();
    // A reference into hsba, so the assignment below changes the very value passed to fromHSB().
    double &component = saturation ? hsba.saturation : hsba.brightness;
    component = std::clamp(component * factor + component, 0.0, 1.0);
    return Color::fromHSB(hsba.hue, hsba.saturation, hsba.brightness, hsba.alpha);
}

} // namespace

Color ktLabelColor()
{
    return Color::system(Color::SystemColor::Label);
}

Color ktSecondaryLabelColor()
{
    return Color::system(Color::SystemColor::SecondaryLabel);
}

Color ktTertiaryLabelColor()
{
    return Color::system(Color::SystemColor::TertiaryLabel);
}

Color ktCollectionBorderColor()
{
    return ktTertiaryLabelColor();
}

Color ktEmphasizedContentBackgroundColor()
{
    return Color::system(Color::SystemColor::SelectedContentBackground);
}

Color ktSemiDisabledTextColor()
{
    return ktSecondaryLabelColor();
}

Color ktDisabledTextColor()
{
    return Color::system(Color::SystemColor::DisabledControlText);
}

Color ktPlaceholderTextForegroundColor()
{
    return ktSecondaryLabelColor();
}

Color ktNestedGroupBackgroundColor()
{
    return KTAppearanceSensitiveColor(Color::fromWhite(0.873), Color::fromWhite(0.219));
}

Color ktColorForAlternatingRowsBackgroundAtIteration(quint64 iteration)
{
    const QList<Color> colors = Color::alternatingContentBackgroundColors();
    // An empty list would make the remainder below divide by zero.
    if (colors.isEmpty())
        return Color::system(Color::SystemColor::TextBackground);
    // The remainder is taken in unsigned 64-bit arithmetic before the cast, so a huge iteration
    // can't turn into a negative index. With two colours, iteration 5 picks index 1.
    return colors.at(qsizetype(iteration % quint64(colors.size())));
}

// Scans leniently: optional space, "#", more space and "0x", then hex digits up to the first other
// character. "#FF8000" reads as 0xFF8000 and splits into 255, 128 and 0, giving red 1, green about
// 0.502 and blue 0. Text shorter than six characters, or without leading digits, leaves the value
// at 0 and gives opaque black.
Color ktColorWithHexString(const QString &hexString)
{
    quint64 value = 0;
    if (hexString.size() >= 6) {
        qsizetype i = 0;
        const qsizetype n = hexString.size();
        auto skipSpace = [&] {
            while (i < n && hexString.at(i).isSpace())
                ++i;
        };
        skipSpace();
        if (i < n && hexString.at(i) == u'#')
            ++i;
        skipSpace();
        auto hexDigit = [&](qsizetype at) -> int {
            if (at >= n)
                return -1;
            const char16_t c = hexString.at(at).unicode();
            if (c >= u'0' && c <= u'9')
                return c - u'0';
            if (c >= u'a' && c <= u'f')
                return c - u'a' + 10;
            if (c >= u'A' && c <= u'F')
                return c - u'A' + 10;
            return -1;
        };
        // The prefix is skipped only when a hex digit follows it; otherwise the "0" is read as the
        // number and the scan stops at the "x".
        if (i + 1 < n && hexString.at(i) == u'0' && (hexString.at(i + 1) == u'x' || hexString.at(i + 1) == u'X') && hexDigit(i + 2) >= 0)
            i += 2;
        bool overflow = false;
        for (int digit = hexDigit(i); digit >= 0; digit = hexDigit(++i)) {
            // Checked before the shift, while the top four bits are still there to be lost.
            // Seventeen digits starting with 1 trigger it, and the all-ones value then yields
            // white.
            if (value > (std::numeric_limits<quint64>::max() >> 4))
                overflow = true;
            value = (value << 4) | quint64(digit);
        }
        // A number too long for 64 bits reads as the largest one, as the platform's scanner does.
        if (overflow)
            value = std::numeric_limits<quint64>::max();
    }
    const double red = double((value >> 16) & 0xFF) / 255.0;
    const double green = double((value >> 8) & 0xFF) / 255.0;
    const double blue = double(value & 0xFF) / 255.0;
    return Color::fromSRGB(red, green, blue, 1.0);
}

// Writes lowercase digits, two per component, and adds alpha only when its byte isn't 255: opaque
// red is "#ff0000", half-transparent red "#ff000080". An alpha of 0.999 rounds to 255 and is left
// out.
std::optional<QString> ktHexStringRepresentation(const Color &color)
{
    std::optional<Color::RGBA> components;
    ktPerformWithEffectiveAppearanceAsDrawingAppearance([&] { components = srgb(color); });
    if (!components)
        return std::nullopt;
    // The padding keeps each component at two digits, so 5 becomes "05" and later digits don't
    // shift.
    auto hex = [](int byte) { return QString::number(byte, 16).rightJustified(2, u'0'); };
    QString text = u"#"_s + hex(byteOf(components->red)) + hex(byteOf(components->green)) + hex(byteOf(components->blue));
    const int alpha = byteOf(components->alpha);
    if (alpha != 255)
        text += hex(alpha);
    return text;
}

std::optional<QString> ktHexStringRepresentationWithRGBColorSpace(const Color &color, const QColorSpace &)
{
    return ktHexStringRepresentation(color);
}

std::optional<Color::RGBA> ktRGBAComponents(const Color &color)
{
    return srgb(color);
}

std::optional<Color::HSBA> ktHSBAComponents(const Color &color)
{
    if (!srgb(color))
        return std::nullopt;
    return color.hsba();
}

double ktHue(const Color &color)
{
    const auto hsba = ktHSBAComponents(color);
    return hsba ? hsba->hue : 0.0;
}

double ktSaturation(const Color &color)
{
    const auto hsba = ktHSBAComponents(color);
    return hsba ? hsba->saturation : 0.0;
}

double ktBrightness(const Color &color)
{
    const auto hsba = ktHSBAComponents(color);
    return hsba ? hsba->brightness : 0.0;
}

// Reads alpha straight from the colour, with no conversion to components, so it has no fallback
// value as hue, saturation and brightness do.
double ktAlpha(const Color &color)
{
    return color.alphaComponent();
}

// Compares rounded levels rather than exact doubles, so tiny conversion differences still count as
// grey: 0.5 and 0.501 both give level 128, while 0.503 gives 129.
bool ktIsGrayscale(const Color &color)
{
    const auto rgba = srgb(color);
    if (!rgba)
        return false;
    auto level = [](double component) { return std::round(component * 256.0); };
    const double blue = level(rgba->blue);
    return level(rgba->red) == blue && level(rgba->green) == blue;
}

// Only sRGB is supported as a target. An invalid colour space, such as a default-constructed one,
// is taken to mean sRGB; any other space gives no colour.
std::optional<Color> ktUsingColorSpace(const Color &color, const QColorSpace &colorSpace)
{
    if (colorSpace.isValid() && colorSpace != QColorSpace(QColorSpace::SRgb))
        return std::nullopt;
    const auto rgba = srgb(color);
    if (!rgba)
        return std::nullopt;
    return Color::fromSRGB(rgba->red, rgba->green, rgba->blue, rgba->alpha);
}

Color ktColorByScalingSaturation(const Color &color, double factor)
{
    return scaled(color, factor, true);
}

Color ktColorByScalingBrightness(const Color &color, double factor)
{
    return scaled(color, factor, false);
}

Color ktColorByChangingComponents(
    const Color &color, std::optional<double> newHue, std::optional<double> newSaturation, std::optional<double> newBrightness, std::optional<double> newAlpha)
{
    // Without components the hue, saturation and brightness start from 0, while alpha is still
    // taken from the colour itself through ktAlpha() below.
    const auto hsba = ktHSBAComponents(color).value_or(Color::HSBA {0, 0, 0, 0});
    return Color::fromHSB(
        newHue.value_or(hsba.hue), newSaturation.value_or(hsba.saturation), newBrightness.value_or(hsba.brightness), newAlpha.value_or(ktAlpha(color)));
}

// Inverts each sRGB component and keeps alpha: (1, 0.5, 0) becomes (0, 0.5, 1). This differs from
// turning the hue by 180 degrees, because light colours become dark.
Color ktComplementaryColor(const Color &color)
{
    const auto rgba = srgb(color);
    if (!rgba)
        return color;
    return Color::fromSRGB(1.0 - rgba->red, 1.0 - rgba->green, 1.0 - rgba->blue, rgba->alpha);
}

// Works in degrees and converts back to 0…1. Hue 0.9 is 324 degrees; turned by 60 it reaches 384,
// wraps to 24 and becomes about 0.067. Hue 0.1 turned by −90 gives −54 degrees, or −0.15, which
// fromHSB() wraps to 0.85.
Color ktByRotatingColorWheel(const Color &color, double degrees)
{
    const auto hsba = ktHSBAComponents(color);
    if (!hsba)
        return color;
    // The remainder keeps the sign of the dividend; Color::fromHSB wraps a negative hue into 0…1.
    const double hue = std::fmod(degrees + hsba->hue * 360.0, 360.0) / 360.0;
    return Color::fromHSB(hue, hsba->saturation, hsba->brightness, hsba->alpha);
}
