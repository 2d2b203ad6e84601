#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/Core/Text/NumberFormatter.h>

#include <QString>
#include <QVariant>

#include <optional>

/**
 * Formats an image dimension held in pixels for a text field and reads the user's text back. At a pixel scale
 * factor of exactly 1 the text is in pixels ("640px"); at any other factor it is in points, pixels divided by the
 * factor ("320pt"). Read values are always pixels: a text ending in "px" is pixels as written, one ending in "pt"
 * is points times the factor, and a text without either suffix is in the unit shown.
 */
class KTUIKIT_EXPORT KTImageDimensionFormatter
{
public:
    /** Formatters in the locale named (the user's locale when empty). */
    explicit KTImageDimensionFormatter(const QString &localeIdentifier = {});

    const platform::NumberFormatter &pxFormatter() const { return m_pxFormatter; }
    const platform::NumberFormatter &ptFormatter() const { return m_ptFormatter; }
    /** The formatter of the unit shown: pixels at a factor of exactly 1, else points. */
    const platform::NumberFormatter &displayFormatter() const;

    /** Pixels per point; the caller keeps it non-zero (a screen's backing scale in practice). */
    double pixelScaleFactor() const { return m_pixelScaleFactor; }
    void setPixelScaleFactor(double factor) { m_pixelScaleFactor = factor; }

    /** The text of a whole number of pixels; "" for anything else (nothing, text, a fraction). */
    std::optional<QString> stringForObjectValue(const QVariant &object) const;
    /**
     * Reads \a text into pixels. On success \a object (when given) receives the number (a double, not rounded);
     * otherwise it is left alone and \a errorDescription (when given) receives the kit's "Invalid number.".
     */
    bool getObjectValue(QVariant *object, const QString &text, QString *errorDescription = nullptr) const;
    /** The display formatter's reading of \a text, times the factor. */
    std::optional<double> numberFromString(const QString &text) const;

private:
    platform::NumberFormatter m_pxFormatter;
    platform::NumberFormatter m_ptFormatter;
    double m_pixelScaleFactor = 1.0;
};
