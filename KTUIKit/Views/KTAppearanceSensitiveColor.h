#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Colors/Color.h>

#include <QRectF>

class QPainter;

/**
 * A colour standing for a light-mode and a dark-mode colour, answering every request with the member that
 * matches the current drawing appearance (ktIsDarkMode). Nothing is cached: the member is chosen anew at each
 * use, so a view keeps one such colour and only redraws when the appearance changes. Members may themselves
 * be system colours or appearance-sensitive colours, resolved again under the same appearance.
 *
 * It is a platform::Color (a dynamic pair): every component read and derived colour of Color resolves the
 * member first, and a derived colour is fixed at the moment it is made. Instances are immutable. Two are
 * equal when their light and their dark members are equal; one never equals a plain colour. Decoding one from
 * an archive gives black in both modes (the pair itself is not archived).
 */
class KTUIKIT_EXPORT KTAppearanceSensitiveColor : public platform::Color
{
public:
    /** Black in both modes. */
    KTAppearanceSensitiveColor();
    KTAppearanceSensitiveColor(const platform::Color &lightModeColor, const platform::Color &darkModeColor);

    /** Whether \a color is an appearance-sensitive pair. */
    static bool isAppearanceSensitive(const platform::Color &color) { return color.isDynamic(); }

    /** Sets the resolved member as the painter's brush and pen colour. */
    void set(QPainter &painter) const;
    /** Sets the resolved member as the painter's brush. */
    void setFill(QPainter &painter) const;
    /** Sets the resolved member as the painter's pen colour. */
    void setStroke(QPainter &painter) const;
    /** Fills \a rect with the resolved member. */
    void drawSwatchInRect(QPainter &painter, const QRectF &rect) const;
};
