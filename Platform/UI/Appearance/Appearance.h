#pragma once

#include <PlatformUI/platformui_export.h>

#include <QList>
#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace platform
{

/**
 * A named appearance: light, dark, or one of their high-contrast forms. Appearances decide which member of
 * an appearance-sensitive colour and which palette a view draws with.
 *
 * The application's appearance is either set (forced) or none, in which case the application follows the
 * desktop. The desktop's light or dark comes from the application palette: it is dark when the window
 * colour is darker than the window text. Qt 6.4 has no colour-scheme setting and no high-contrast setting,
 * so following the desktop gives light or dark only.
 *
 * Every widget has an effective appearance: its own (setAppearance), else the nearest ancestor's, else the
 * application's effective appearance. While a view paints (see DrawingAppearanceScope) and inside
 * performAsCurrentDrawingAppearance(), the current drawing appearance is set; colours resolve against it.
 *
 * Main thread only.
 */
class PLATFORMUI_EXPORT Appearance
{
public:
    enum class Name { Light, Dark, HighContrastLight, HighContrastDark };

    /**
     * Posted on the default notification centre, with no sender and no user info, each time the
     * application's effective appearance changes; only real changes are posted, once each.
     */
    static const QString EffectiveAppearanceDidChangeNotification;

    constexpr Appearance() = default;
    constexpr explicit Appearance(Name name)
        : m_name(name)
    {
    }
    static constexpr Appearance named(Name name) { return Appearance(name); }

    Name name() const { return m_name; }
    /** The name as text: "light", "dark", "highContrastLight", "highContrastDark". */
    QString nameString() const;

    /**
     * The best match for this appearance among \a names: this appearance's own name when listed, else (for
     * the high-contrast ones) the plain appearance of the same lightness; nothing when neither is listed.
     */
    std::optional<Name> bestMatch(const QList<Name> &names) const;
    bool isDark() const { return m_name == Name::Dark || m_name == Name::HighContrastDark; }
    bool isHighContrast() const { return m_name == Name::HighContrastLight || m_name == Name::HighContrastDark; }

    /**
     * The palette of this appearance: the application's palette when this is the application's effective
     * appearance, else a built-in palette for it.
     */
    QPalette palette() const;
    /** The built-in palette of an appearance (the one installed when the application is forced to it). */
    static QPalette builtInPalette(Name name);

    /** Runs \a block with this appearance as the current drawing appearance, then restores the previous one. */
    void performAsCurrentDrawingAppearance(const std::function<void()> &block) const;

    /** The appearance colours resolve against now: the one set by a paint scope or performAs…, else the application's effective one. */
    static Appearance currentDrawing();

    /** The appearance the application is forced to, or nothing when it follows the desktop. */
    static std::optional<Appearance> applicationAppearance();
    /**
     * Forces the application to \a appearance (installing its palette with the Fusion style, which honours
     * palettes), or with nothing follows the desktop again (restoring the desktop's style and palette).
     */
    static void setApplicationAppearance(std::optional<Appearance> appearance);
    /** The forced appearance, else the desktop's. */
    static Appearance effectiveApplicationAppearance();
    /** The desktop's appearance as the application palette shows it (light or dark). */
    static Appearance desktopAppearance();
    /** Whether \a palette is dark: its window colour is darker than its window text. */
    static bool isDarkPalette(const QPalette &palette);

    /** The appearance set on \a widget itself, if any. */
    static std::optional<Appearance> appearance(const QWidget *widget);
    /**
     * Sets (or with nothing clears) the appearance of \a widget and its descendants; the widget also gets the
     * appearance's palette, so Qt's own controls inside draw to match.
     */
    static void setAppearance(QWidget *widget, std::optional<Appearance> appearance);
    /** The widget's own appearance, else its nearest ancestor's, else the application's effective appearance. */
    static Appearance effectiveAppearance(const QWidget *widget);

    bool operator==(const Appearance &) const = default;

private:
    Name m_name = Name::Light;
};

} // namespace platform
