#pragma once

#include <VantrelUI/Completion/SymbolInterior.h>
#include <VantrelUI/vantrelui_export.h>

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

class QFont;
class QIcon;
class QPainter;
class QWidget;

/**
 * The icon of the Copy GIF button: two overlapping documents that glow while the pointer is over the button and
 * in the drag's image. Glowing fills the inside of the symbol's outline with a translucent blue (following the
 * outline exactly, through SymbolInterior's mask) and casts a soft dark shadow under the symbol.
 *
 * The icon keeps room for the shadow around the symbol whether it glows or not, so glowing never moves it.
 * Nothing about the glow is computed while the icon does not glow. Main thread only (the mask cache has no lock).
 *
 * A button shows it by setting icon() and size() as its icon and icon size whenever its glow, font, palette or
 * scale changes:
 * \code
 * const CopyGIFIcon icon = CopyGIFIcon::forWidget(*button, hoverProgress);
 * button->setIconSize(icon.size().toSize());
 * button->setIcon(icon.icon());
 * \endcode
 */
class VANTRELUI_EXPORT CopyGIFIcon
{
public:
    /** The symbol's image among VantrelUI's images. */
    static inline const QString SymbolName = QStringLiteral("DocOnDoc");
    /** Points of room around the symbol for the shadow. */
    static constexpr double ShadowMargin = 2.0;
    /** The shadow's blur, in points (about two standard deviations), and how far it falls below the symbol. */
    static constexpr double ShadowRadius = 1.0;
    static constexpr double ShadowOffset = 1.0;
    /** The glow's fill is this much smaller than the symbol, about its centre, so that it stays inside the outline. */
    static constexpr double FillScale = 0.9;
    /** Points of room around the glowing icon of a drag, whose symbol follows a 32-point font. */
    static constexpr double DragImagePadding = 16.0;

    /** The blue that fills the symbol and the black of its shadow, both at 30 % opacity. */
    static QColor glowFillColor();
    static QColor glowShadowColor();

    /**
     * An icon in `environment`, drawn in `color`, glowing at `glow`: 0 does not glow, 1 glows fully, and values
     * between fade the glow in or out.
     */
    CopyGIFIcon(double glow, SymbolInterior::Environment environment, QColor color);

    /** The environment of an icon beside text in `font`: a square symbol a third larger than the font's pixel size. */
    static SymbolInterior::Environment environment(const QFont &font, double displayScale);
    /** The icon of a control: in its font, at its device pixel ratio, in the colour of its button text. */
    static CopyGIFIcon forWidget(const QWidget &widget, double glow);

    bool isGlowing() const { return m_glow > 0; }
    double glow() const { return m_glow; }
    const SymbolInterior::Environment &iconEnvironment() const { return m_environment; }
    /** The icon's size in points: the symbol with ShadowMargin on every side. */
    QSizeF size() const;

    /** Draws the icon with its top left corner at `topLeft`, in the painter's coordinates. */
    void draw(QPainter &painter, QPointF topLeft) const;
    /** The icon as an image at the environment's scale (that device pixel ratio), transparent around it. */
    QImage image() const;
    /** image() as an icon for a button. */
    QIcon icon() const;

    /** The image of a drag of the GIF: the icon glowing in a 32-point font, with DragImagePadding around it. */
    static QImage dragImage(double displayScale, const QColor &color);

private:
    double m_glow = 0.0;
    SymbolInterior::Environment m_environment;
    QColor m_color;
};
