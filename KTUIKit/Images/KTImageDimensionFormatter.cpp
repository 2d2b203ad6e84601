/*
 * Turns pixel counts into localized text in pixels or points, and such text back into pixels. Two
 * number formatters, one per unit, are made once for the locale; the pixel scale factor picks the
 * one used for display and converts between the units. The factor can change at any time, since
 * each call reads it afresh.
 */
#include "KTImageDimensionFormatter.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

KTImageDimensionFormatter::KTImageDimensionFormatter(const QString &localeIdentifier)
    : m_pxFormatter(u"#px"_s, localeIdentifier)
    , m_ptFormatter(u"#pt"_s, localeIdentifier)
{
}

const platform::NumberFormatter &KTImageDimensionFormatter::displayFormatter() const
{
    return m_pixelScaleFactor == 1.0 ? m_pxFormatter : m_ptFormatter;
}

std::optional<QString> KTImageDimensionFormatter::stringForObjectValue(const QVariant &object) const
{
    double pixels = 0;
    switch (object.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        pixels = object.toDouble();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        pixels = object.toDouble();
        // Fractions, infinities and NaN give an empty string, not nullopt, just as unsupported
        // types do below.
        if (!std::isfinite(pixels) || pixels != std::trunc(pixels))
            return QString();
        break;
    default:
        return QString();
    }
    // Points are cut toward zero: 641 pixels at factor 2 make 320.5 and show as 320.
    const double points = std::trunc(pixels / m_pixelScaleFactor);
    // A factor of zero ends here too, as the division then gives infinity or NaN.
    if (!std::isfinite(points) || std::abs(points) > double(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    const QString text = displayFormatter().stringFromNumber(points);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool KTImageDimensionFormatter::getObjectValue(QVariant *object, const QString &text, QString *errorDescription) const
{
    // A pixel text is pixels whatever the screen; points and unmarked text follow the factor.
    const bool pixels = text.endsWith(u"px"_s);
    const platform::NumberFormatter &formatter = pixels ? m_pxFormatter : text.endsWith(u"pt"_s) ? m_ptFormatter : displayFormatter();
    const std::optional<double> value = formatter.numberFromString(text);
    if (!value) {
        if (errorDescription)
            *errorDescription = KTUIKitLocalizedString(u"Invalid number."_s);
        return false;
    }
    // At factor 2, "320pt" gives 640 while "320px" stays 320.
    if (object)
        *object = QVariant(pixels ? *value : *value * m_pixelScaleFactor);
    return true;
}

std::optional<double> KTImageDimensionFormatter::numberFromString(const QString &text) const
{
    // Unlike in getObjectValue(), the suffix does not choose the formatter here, so the factor
    // applies to whatever the display formatter accepts.
    const std::optional<double> value = displayFormatter().numberFromString(text);
    if (!value)
        return std::nullopt;
    return *value * m_pixelScaleFactor;
}
