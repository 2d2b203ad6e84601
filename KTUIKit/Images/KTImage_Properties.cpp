// Properties of the image source and animation stepping of KTImage.
#include "KTImage.h"

#include <Platform/Image/ImageProperties.h>
#include <Platform/Image/ImageSource.h>

#include <cmath>

using platform::ImageProperty;

namespace
{

/** A property value that is a number (not a Boolean, not text). */
std::optional<double> numberValue(const QVariant &value)
{
    // The stored type decides, not whether a conversion would work: a QString holding "12" could
    // be turned into a double, yet it yields nothing here.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

/** A number with an integral value, as an int. */
std::optional<int> integerValue(const QVariant &value)
{
    const auto number = numberValue(value);
    // The trunc comparison refuses fractions and also NaN, which never equals itself. The
    // magnitude test refuses infinities and anything beyond int, so the cast below is always
    // defined. The test is symmetric, so -2147483648 is refused as well although an int could hold
    // it.
    if (!number || std::trunc(*number) != *number || std::abs(*number) > 2147483647.0)
        return std::nullopt;
    return int(*number);
}

// Turns the platform's null property marker into an empty optional, so the lookups built on this
// have a single form of "no value" to test for.
std::optional<QVariant> present(const QVariant &value)
{
    if (ImageProperty::isNullProperty(value))
        return std::nullopt;
    return value;
}

// Compares the exact stored type, so a value that is merely convertible to a map does not count as
// a property group.
bool isDictionary(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QVariantMap>();
}

} // namespace

std::optional<QVariantMap> KTImage::imageSourceProperties() const
{
    return m_imageSource->properties();
}

std::optional<QVariantMap> KTImage::imageProperties() const
{
    return imagePropertiesAtIndex(0);
}

std::optional<QVariantMap> KTImage::imagePropertiesAtIndex(std::optional<int> index) const
{
    // An index outside the source falls back to the first image instead of failing: with three
    // images, both 3 and -1 read image 0. An empty source is still asked for index 0.
    int at = index.value_or(0);
    if (at < 0 || at >= m_imageSource->count())
        at = 0;
    return m_imageSource->propertiesAtIndex(at);
}

std::optional<QVariant> KTImage::valueForPropertyNamed(const QString &name, std::optional<int> index) const
{
    const auto properties = imagePropertiesAtIndex(index);
    if (!properties)
        return std::nullopt;
    return present(properties->value(name));
}

std::optional<QString> KTImage::stringForPropertyNamed(const QString &name, std::optional<int> index) const
{
    const auto value = valueForPropertyNamed(name, index);
    // Only real text passes. A number is not formatted into a string, although toString() could do
    // so.
    if (!value || value->metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value->toString();
}

namespace
{

// Second step of a nested lookup: the callers fetch a group such as the TIFF dictionary from the
// image's properties, and this reads one entry from it. A missing group, a group that is not a
// dictionary and a null entry all give the same empty result.
std::optional<QVariant> groupValue(const std::optional<QVariant> &group, const QString &name)
{
    if (!group || !isDictionary(*group))
        return std::nullopt;
    return present(group->toMap().value(name));
}

} // namespace

std::optional<QVariant> KTImage::valueForEXIFPropertyNamed(const QString &name, std::optional<int> index) const
{
    return groupValue(valueForPropertyNamed(ImageProperty::ExifDictionary, index), name);
}

std::optional<QVariant> KTImage::valueForTIFFPropertyNamed(const QString &name, std::optional<int> index) const
{
    return groupValue(valueForPropertyNamed(ImageProperty::TIFFDictionary, index), name);
}

std::optional<QString> KTImage::stringForTIFFPropertyNamed(const QString &name, std::optional<int> index) const
{
    const auto value = valueForTIFFPropertyNamed(name, index);
    if (!value || value->metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value->toString();
}

std::optional<QVariant> KTImage::valueForGIFPropertyNamed(const QString &name, std::optional<int> index) const
{
    return groupValue(valueForPropertyNamed(ImageProperty::GIFDictionary, index), name);
}

// Filters out Booleans and text but hands back the original variant, so the double, float and int
// variants below each convert from the stored value themselves.
std::optional<QVariant> KTImage::numberForGIFPropertyNamed(const QString &name, std::optional<int> index) const
{
    const auto value = valueForGIFPropertyNamed(name, index);
    if (!value || !numberValue(*value))
        return std::nullopt;
    return value;
}

std::optional<double> KTImage::doubleForGIFPropertyNamed(const QString &name, std::optional<int> index) const
{
    const auto value = numberForGIFPropertyNamed(name, index);
    return value ? std::optional(value->toDouble()) : std::nullopt;
}

std::optional<float> KTImage::floatForGIFPropertyNamed(const QString &name, std::optional<int> index) const
{
    const auto value = numberForGIFPropertyNamed(name, index);
    return value ? std::optional(value->toFloat()) : std::nullopt;
}

std::optional<int> KTImage::intForGIFPropertyNamed(const QString &name, std::optional<int> index) const
{
    const auto value = numberForGIFPropertyNamed(name, index);
    if (!value)
        return std::nullopt;
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined. For example, 3.9 gives 3, -3.9 gives -3, and an unsigned 4294967295 gives
    // 2147483647.
    const double number = value->toDouble();
    // Truncated like an integer conversion of a number object, and kept within int.
    return int(std::clamp(std::trunc(number), -2147483648.0, 2147483647.0));
}

int KTImage::imageOrientation() const
{
    const auto value = valueForTIFFPropertyNamed(platform::ImageProperty::TIFFOrientation, 0);
    const auto orientation = value ? integerValue(*value) : std::nullopt;
    // A missing, fractional or out-of-range orientation counts as 1, the upright one, so callers
    // can rely on a value from 1 to 8.
    return orientation && *orientation >= 1 && *orientation <= 8 ? *orientation : 1;
}

QSizeF KTImage::sizePropertyFromImageSource() const
{
    // Orientations 5 to 8 turn the picture by a quarter, which exchanges its sides: a stored 4000
    // by 3000 image with orientation 6 is reported as 3000 by 4000.
    const bool exchanged = imageOrientation() >= 5;
    const auto width = valueForPropertyNamed(ImageProperty::PixelWidth, 0);
    const auto height = valueForPropertyNamed(ImageProperty::PixelHeight, 0);
    QSizeF size;
    // Both numbers must be present. If either is missing, the pair comes from the decoded first
    // image, so a property and a decoded side are never mixed.
    if (width && height && numberValue(*width) && numberValue(*height))
        size = QSizeF(std::trunc(width->toDouble()), std::trunc(height->toDouble()));
    else
        size = QSizeF(firstCGImage().size());
    return exchanged ? size.transposed() : size;
}

std::optional<QList<int>> KTImage::subjectArea() const
{
    const auto value = valueForEXIFPropertyNamed(ImageProperty::ExifSubjectArea, 0);
    if (!value || value->metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    QList<int> area;
    // One element that is not a whole number voids the entire area, because dropping it would
    // shift the meaning of those after it.
    for (const QVariant &element : value->toList()) {
        const auto integer = integerValue(element);
        if (!integer)
            return std::nullopt;
        area.append(*integer);
    }
    if (area.size() < 2)
        return std::nullopt;

    // The centre moves with the pixels of the upright copy: w and h are the stored width and height.
    const int w = firstCGImage().width();
    const int h = firstCGImage().height();
    const int x = area[0];
    const int y = area[1];
    const int orientation = imageOrientation();
    QPoint upright;
    // Worked example with w = 4000, h = 3000 and the stored point (100, 200): orientation 3 gives
    // (3900, 2800), orientation 6 gives (2800, 100) and orientation 8 gives (200, 3900). The last
    // two lie within the upright 3000 by 4000 picture.
    switch (orientation) {
    case 2:
        upright = {w - x, y};
        break;
    case 3:
        upright = {w - x, h - y};
        break;
    case 4:
        upright = {x, h - y};
        break;
    case 5:
        upright = {y, x};
        break;
    case 6:
        upright = {h - y, x};
        break;
    case 7:
        upright = {h - y, w - x};
        break;
    case 8:
        upright = {y, w - x};
        break;
    default:
        upright = {x, y};
        break;
    }
    QList<int> result {upright.x(), upright.y()};
    // Four elements are a centre with a width and a height, so the extents change places for the
    // quarter-turned orientations. Three elements are a centre and one extent, which no turn
    // affects.
    if (area.size() == 4) {
        if (orientation >= 5)
            result << area[3] << area[2];
        else
            result << area[2] << area[3];
    } else if (area.size() == 3) {
        result << area[2];
    }
    return result;
}

bool KTImage::isAnimatable() const
{
    return nativeFormatUTI() == platform::ImageType::GIF && m_imageSource->count() > 1;
}

// Steps to the following frame and wraps to 0 after the last one; a position outside the source
// also restarts at 0. A file loop count of 0, or none at all, never stops the animation. Otherwise
// it stops once loopCount exceeds the file's number: with 3 in the file, loopCount 3 still
// continues and 4 ends it.
std::optional<int> KTImage::nextImageIndex(int from, int loopCount) const
{
    const std::optional<int> fileLoopCount = intForGIFPropertyNamed(ImageProperty::GIFLoopCount, from);
    if (fileLoopCount && *fileLoopCount != 0 && *fileLoopCount < loopCount)
        return std::nullopt;
    if (from >= 0 && from + 1 < m_imageSource->count())
        return from + 1;
    return 0;
}

std::optional<double> KTImage::nextImageDelay(int from, int loopCount) const
{
    Q_UNUSED(loopCount);
    // The delay belongs to the frame being left, not to the one that follows. It is empty when
    // that frame's GIF properties hold no number.
    return doubleForGIFPropertyNamed(ImageProperty::GIFDelayTime, from);
}
