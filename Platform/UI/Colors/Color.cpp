/*
 * Builds colours of three kinds and turns them into sRGB components on demand. Fixed colours carry
 * their components, system colours are looked up in an appearance's palette, and dynamic pairs
 * pick a member by light or dark and resolve that in turn. Component accessors, blending and alpha
 * changes first resolve under the current drawing appearance, so their results no longer follow
 * it. Equality and hashing instead compare the unresolved definition, and so do not depend on the
 * appearance.
 */
#include "Color.h"

#include <QHashFunctions>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace platform
{

// Defined outside the class body because it holds two Color values, which needs Color to be
// complete; the header gets by with a shared pointer to it.
struct Color::Pair
{
    Color light;
    Color dark;
};

namespace
{

Color::RGBA rgbaFromQColor(const QColor &color)
{
    if (!color.isValid())
        return {};
    // An extended-range colour is kept as it is, since converting it to plain RGB would lose
    // components outside 0…1.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

QColor paletteColor(const QPalette &palette, Color::SystemColor color)
{
    // Scales the alpha the palette colour already has instead of replacing it: 0.8 with a factor
    // of 0.5 gives 0.4.
    auto withAlpha = [](QColor c, double alpha) {
        c.setAlphaF(float(c.alphaF() * alpha));
        return c;
    };
    switch (color) {
    case Color::SystemColor::Label:
        return palette.color(QPalette::Active, QPalette::WindowText);
    case Color::SystemColor::SecondaryLabel:
        return withAlpha(palette.color(QPalette::Active, QPalette::WindowText), 0.5);
    case Color::SystemColor::TertiaryLabel:
        return withAlpha(palette.color(QPalette::Active, QPalette::WindowText), 0.26);
    case Color::SystemColor::DisabledControlText:
        return palette.color(QPalette::Disabled, QPalette::ButtonText);
    case Color::SystemColor::SelectedContentBackground:
        return palette.color(QPalette::Active, QPalette::Highlight);
    case Color::SystemColor::TextBackground:
    case Color::SystemColor::AlternatingContentBackground:
        return palette.color(QPalette::Active, QPalette::Base);
    case Color::SystemColor::ControlText:
        return palette.color(QPalette::Active, QPalette::ButtonText);
    case Color::SystemColor::AlternatingContentBackgroundAlternate:
        return palette.color(QPalette::Active, QPalette::AlternateBase);
    case Color::SystemColor::UnemphasizedSelectedContentBackground: {
        const QColor inactive = palette.color(QPalette::Inactive, QPalette::Highlight);
        // An inactive highlight equal to the active one would not show the loss of focus, so a
        // grey is used in that case.
        if (inactive != palette.color(QPalette::Active, QPalette::Highlight))
            return inactive;
        return Appearance::isDarkPalette(palette) ? QColor(0x46, 0x46, 0x46) : QColor(0xDC, 0xDC, 0xDC);
    }
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}

} // namespace

Color Color::fromSRGB(double red, double green, double blue, double alpha)
{
    Color color;
    // Only alpha is clamped; red, green and blue pass through, which keeps extended-range colours
    // intact.
    color.m_rgba = {red, green, blue, std::clamp(alpha, 0.0, 1.0)};
    return color;
}

Color Color::fromHSB(double hue, double saturation, double brightness, double alpha)
{
    // Wrap the hue into 0…1 here: QColor would reject a negative or undefined one.
    double h = std::isfinite(hue) ? std::fmod(hue, 1.0) : 0.0;
    // fmod() keeps the sign of its argument, so a hue of -0.25 is still -0.25 here and becomes
    // 0.75.
    if (h < 0)
        h += 1.0;
    const double s = saturation;
    const double v = brightness;
    const double sector = h * 6.0;
    // A tiny negative hue can round to exactly 1.0 after the wrap, giving sector 6. Capping at 5
    // makes f equal 1, and the last case then yields the same red as hue 0.
    const int i = std::min(5, int(std::floor(sector)));
    const double f = sector - i;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    // Example: hue 0.25 at full saturation and brightness gives sector 1.5, so i = 1, f = 0.5, p =
    // 0 and q = 0.5, and the result is (0.5, 1, 0).
    switch (i) {
    case 0:
        return fromSRGB(v, t, p, alpha);
    case 1:
        return fromSRGB(q, v, p, alpha);
    case 2:
        return fromSRGB(p, v, t, alpha);
    case 3:
        return fromSRGB(p, q, v, alpha);
    case 4:
        return fromSRGB(t, p, v, alpha);
    default:
        return fromSRGB(v, p, q, alpha);
    }
}

Color Color::fromWhite(double white, double alpha)
{
    return fromSRGB(white, white, white, alpha);
}

Color Color::fromQColor(const QColor &color)
{
    const RGBA c = rgbaFromQColor(color);
    return fromSRGB(c.red, c.green, c.blue, c.alpha);
}

Color Color::system(SystemColor systemColor)
{
    Color color;
    color.m_kind = Kind::System;
    color.m_system = systemColor;
    return color;
}

Color Color::dynamic(const Color &light, const Color &dark)
{
    Color color;
    color.m_kind = Kind::Dynamic;
    // Kind and pair are set together, which is why the code for dynamic colours uses m_pair
    // without a null check. The pair is const, so copies of the colour can share it.
    color.m_pair = std::make_shared<const Pair>(Pair {light, dark});
    return color;
}

QList<Color> Color::alternatingContentBackgroundColors()
{
    return {system(SystemColor::AlternatingContentBackground), system(SystemColor::AlternatingContentBackgroundAlternate)};
}

std::optional<Color::SystemColor> Color::systemColor() const
{
    if (m_kind != Kind::System)
        return std::nullopt;
    return m_system;
}

Color Color::lightModeColor() const
{
    return m_pair ? m_pair->light : *this;
}

Color Color::darkModeColor() const
{
    return m_pair ? m_pair->dark : *this;
}

Color Color::resolved(const Appearance &appearance) const
{
    switch (m_kind) {
    case Kind::Fixed:
        return *this;
    case Kind::System:
        return fromQColor(paletteColor(appearance.palette(), m_system));
    case Kind::Dynamic:
        // The same appearance is passed down, so a nested pair or system colour resolves
        // consistently. The recursion ends because a pair can only contain colours made before it.
        return (appearance.isDark() ? m_pair->dark : m_pair->light).resolved(appearance);
    }
    return *this;
}

Color Color::resolved() const
{
    // A fixed colour does not need the drawing appearance, so the lookup is skipped.
    if (m_kind == Kind::Fixed)
        return *this;
    return resolved(Appearance::currentDrawing());
}

QColor Color::toQColor(const Appearance &appearance) const
{
    const RGBA c = resolved(appearance).m_rgba;
    // Qt gives components outside 0…1 the extended-range form on its own.
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

QColor Color::toQColor() const
{
    const RGBA c = resolved().m_rgba;
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

Color::RGBA Color::rgba() const
{
    return resolved().m_rgba;
}

Color::HSBA Color::hsba() const
{
    const RGBA c = rgba();
    const double maximum = std::max({c.red, c.green, c.blue});
    const double minimum = std::min({c.red, c.green, c.blue});
    const double delta = maximum - minimum;
    HSBA result;
    result.alpha = c.alpha;
    result.brightness = maximum;
    // Black has a maximum of 0; the test avoids dividing by it.
    result.saturation = maximum > 0 ? delta / maximum : 0.0;
    // With a delta of 0 the colour is grey and the hue keeps its default 0. Example: (0.5, 1, 0)
    // has its maximum in green, so hue = 2 + (0 - 0.5) / 1 = 1.5, and 1.5 / 6 = 0.25.
    if (delta > 0) {
        double hue;
        if (maximum == c.red)
            hue = (c.green - c.blue) / delta;
        else if (maximum == c.green)
            hue = 2.0 + (c.blue - c.red) / delta;
        else
            hue = 4.0 + (c.red - c.green) / delta;
        hue /= 6.0;
        // Reds with more blue than green come out negative: (1, 0, 0.5) gives -0.5 / 6, about
        // -0.083, which wraps to about 0.917. A value that rounds up to 1 is folded back to 0
        // below.
        if (hue < 0)
            hue += 1.0;
        result.hue = hue >= 1.0 ? 0.0 : hue;
    }
    return result;
}

double Color::whiteComponent() const
{
    const RGBA c = rgba();
    return (c.red + c.green + c.blue) / 3.0;
}

Color Color::withAlphaComponent(double alpha) const
{
    const RGBA c = rgba();
    return fromSRGB(c.red, c.green, c.blue, alpha);
}

Color Color::blended(double fraction, const Color &other) const
{
    const RGBA a = rgba();
    const RGBA b = other.rgba();
    // The clamp keeps the mix between the two colours, so 0 or less gives this colour and 1 or
    // more the other. Alpha is mixed like the other components.
    const double f = std::clamp(fraction, 0.0, 1.0);
    auto mix = [f](double x, double y) { return x + (y - x) * f; };
    return fromSRGB(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), mix(a.alpha, b.alpha));
}

bool Color::operator==(const Color &other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Fixed:
        return m_rgba == other.m_rgba;
    case Kind::System:
        return m_system == other.m_system;
    case Kind::Dynamic:
        // Copies share one pair, so the pointer test settles the common case; pairs built
        // separately are compared member by member.
        return m_pair == other.m_pair || (m_pair->light == other.m_pair->light && m_pair->dark == other.m_pair->dark);
    }
    return false;
}

std::size_t Color::hash() const
{
    switch (m_kind) {
    case Kind::Fixed:
        // The first argument is a seed that differs by kind. Pairs hash their members and not the
        // pointer, so equal pairs built separately hash alike, as operator== requires.
        return qHashMulti(0, m_rgba.red, m_rgba.green, m_rgba.blue, m_rgba.alpha);
    case Kind::System:
        return qHashMulti(1, int(m_system));
    case Kind::Dynamic:
        return qHashMulti(2, m_pair->light.hash(), m_pair->dark.hash());
    }
    return 0;
}

} // namespace platform
