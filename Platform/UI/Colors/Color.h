#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Appearance/Appearance.h>

#include <QColor>
#include <QList>

#include <cstddef>
#include <memory>
#include <optional>

namespace platform
{

/**
 * A colour as the interface kit uses it, resolved to a QColor only where it is used. Three kinds:
 * - a fixed colour in sRGB (components may lie outside 0…1: extended range);
 * - a system colour, resolved from the palette of the appearance it is drawn in;
 * - a dynamic pair: a light-mode and a dark-mode colour, chosen by the appearance (each member may itself be
 *   a system colour or a pair, resolved again under the same appearance).
 *
 * Resolution without an appearance argument uses Appearance::currentDrawing(). Component accessors and
 * derived colours act on the resolved colour, so a derived colour of a pair is fixed at the moment it is made.
 * Every colour converts to sRGB. Copies are cheap; instances are immutable.
 */
class PLATFORMUI_EXPORT Color
{
public:
    enum class Kind { Fixed, System, Dynamic };

    enum class SystemColor {
        Label,
        SecondaryLabel,
        TertiaryLabel,
        DisabledControlText,
        SelectedContentBackground,
        TextBackground,
        ControlText,
        /** The first and second colours of alternating table rows. */
        AlternatingContentBackground,
        AlternatingContentBackgroundAlternate,
        /**
         * Selected content in a view that does not have the focus: the palette's inactive highlight where the
         * style sets one apart from the active highlight, else a neutral grey for light or dark.
         */
        UnemphasizedSelectedContentBackground,
    };

    struct RGBA
    {
        double red = 0, green = 0, blue = 0, alpha = 1;
        bool operator==(const RGBA &) const = default;
    };
    /** Hue in 0…1 (0 for greys, never negative), saturation and brightness in 0…1 for in-range colours. */
    struct HSBA
    {
        double hue = 0, saturation = 0, brightness = 0, alpha = 1;
        bool operator==(const HSBA &) const = default;
    };

    /** Opaque black. */
    Color() = default;

    static Color fromSRGB(double red, double green, double blue, double alpha = 1.0);
    /** An sRGB colour from hue, saturation and brightness; a hue outside 0…1 (negative too) wraps around. */
    static Color fromHSB(double hue, double saturation, double brightness, double alpha = 1.0);
    /** A grey of the given whiteness. */
    static Color fromWhite(double white, double alpha = 1.0);
    /** The QColor's sRGB components (an invalid QColor gives opaque black). */
    static Color fromQColor(const QColor &color);
    static Color system(SystemColor color);
    static Color dynamic(const Color &light, const Color &dark);
    static Color black() { return fromSRGB(0, 0, 0); }
    static Color white() { return fromSRGB(1, 1, 1); }
    static Color clear() { return fromSRGB(0, 0, 0, 0); }
    /** The system's alternating row backgrounds, in order. */
    static QList<Color> alternatingContentBackgroundColors();

    Kind kind() const { return m_kind; }
    bool isDynamic() const { return m_kind == Kind::Dynamic; }
    std::optional<SystemColor> systemColor() const;
    /** The members of a dynamic pair; other kinds answer themselves for both. */
    Color lightModeColor() const;
    Color darkModeColor() const;

    /** The fixed colour this stands for in \a appearance (a fixed colour answers itself). */
    Color resolved(const Appearance &appearance) const;
    /** The fixed colour this stands for in the current drawing appearance. */
    Color resolved() const;
    QColor toQColor(const Appearance &appearance) const;
    QColor toQColor() const;

    /** Components of the resolved colour, in sRGB. */
    RGBA rgba() const;
    HSBA hsba() const;
    double redComponent() const { return rgba().red; }
    double greenComponent() const { return rgba().green; }
    double blueComponent() const { return rgba().blue; }
    double alphaComponent() const { return rgba().alpha; }
    double hueComponent() const { return hsba().hue; }
    double saturationComponent() const { return hsba().saturation; }
    double brightnessComponent() const { return hsba().brightness; }
    /** The luminance-free grey level: the mean of red, green and blue. */
    double whiteComponent() const;

    /** The resolved colour with another alpha (fixed). */
    Color withAlphaComponent(double alpha) const;
    /** The resolved colour blended towards \a other (resolved in the same appearance) by \a fraction 0…1. */
    Color blended(double fraction, const Color &other) const;

    /** Same kind and same components, system colour or members; a pair never equals a fixed colour. */
    bool operator==(const Color &other) const;
    std::size_t hash() const;

private:
    struct Pair;

    Kind m_kind = Kind::Fixed;
    RGBA m_rgba;
    SystemColor m_system = SystemColor::Label;
    std::shared_ptr<const Pair> m_pair;
};

} // namespace platform

template<>
struct std::hash<platform::Color>
{
    std::size_t operator()(const platform::Color &color) const noexcept { return color.hash(); }
};
