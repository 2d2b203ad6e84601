#pragma once

#include <PlatformUI/platformui_export.h>

#include <QFont>
#include <QString>

#include <optional>

namespace platform
{

/** Traits a font can be converted to have, as a bit set. */
enum class FontTrait : unsigned {
    Italic = 0x1,
    Bold = 0x2,
    Unbold = 0x4,
    Unitalic = 0x8,
    Condensed = 0x10,
    Expanded = 0x20,
    FixedPitch = 0x40,
};

/**
 * Font conversions and names on top of QFont and the desktop's font configuration.
 * Main thread only: it needs the QGuiApplication's font database.
 */
class PLATFORMUI_EXPORT FontManager
{
public:
    /** The desktop's user-interface font at the given point size. */
    static QFont systemFont(qreal pointSize);
    /** The font at another point size, same family and style. */
    static QFont convertFontToSize(const QFont &font, qreal pointSize);
    /** The font with one trait added or removed (bold, italic, their opposites, width, fixed pitch). */
    static QFont convertFontToHaveTrait(const QFont &font, FontTrait trait);
    /** The family the font actually resolves to on this machine (after substitution), if any. */
    static std::optional<QString> familyName(const QFont &font);
    /**
     * The PostScript name of the face the font resolves to, read from the face's own naming table;
     * nothing when the face has none.
     */
    static std::optional<QString> postScriptName(const QFont &font);
};

} // namespace platform
