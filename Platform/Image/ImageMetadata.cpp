/*
 * Converts between encoded image bytes and the EXIF, TIFF and GPS property groups, using exiv2 on
 * memory buffers. Reading turns each exiv2 datum into a QVariant and files it under its group.
 * Writing goes the other way: the file's old metadata is cleared, each stored entry becomes text
 * that exiv2 parses into the tag's default type, and the rewritten bytes are read back from
 * exiv2's memory. Both directions share one table of group names and first pass the same format
 * check and one-time library setup. Exiv2 exceptions are caught here and become an empty or
 * missing result.
 */
#include "ImageMetadata.h"

#include "ImageProperties.h"
#include "Logging.h"

// exiv2 0.27 hands out std::auto_ptr, which newer standards deprecate; the pointers live only in this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <limits>
#include <mutex>
#include <string>

namespace platform
{

namespace
{

// Pairs a property group key with the group name exiv2 uses in its keys. The loops that read, set
// and write entries all go through this table, so a group without a row here is neither read,
// accepted nor written.
struct GroupName
{
    QString property;
    const char *exiv2;
};

const GroupName groupNames[] = {
    {ImageProperty::ExifDictionary, "Photo"},
    {ImageProperty::TIFFDictionary, "Image"},
    {ImageProperty::GPSDictionary, "GPSInfo"},
};

// Replaces exiv2's default handler, which prints to stderr. Messages below warning level are
// dropped, and trimming removes the line break exiv2 puts at the end.
void logFromExiv2(int level, const char *message)
{
    if (level >= Exiv2::LogMsg::warn)
        qCDebug(lcPlatformImage) << "exiv2:" << QString::fromUtf8(message).trimmed();
}

// Has to run before exiv2 opens an image. call_once makes concurrent first callers wait until the
// setup is done, and later calls cost almost nothing.
void prepareExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The XMP toolkit must be set up once before images are read on several threads.
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setHandler(logFromExiv2);
    });
}

bool exiv2HandlesFormat(const QByteArray &encoded)
{
    // Only formats whose metadata the rest of the system reads; exiv2 never sees GIF, BMP or ICO bytes.
    return encoded.startsWith("\xFF\xD8\xFF") || encoded.startsWith("\x89PNG\r\n\x1A\n") || encoded.startsWith("II*") || encoded.startsWith("MM\0*")
        || (encoded.startsWith("RIFF") && encoded.mid(8, 4) == "WEBP");
}

// Maps a datum to int, qlonglong, double, QString or QByteArray according to its stored type. An
// invalid QVariant means there is nothing to report, and read() then skips the tag.
QVariant variantFromDatum(const Exiv2::Exifdatum &datum)
{
    const long count = datum.count();
    // A single value is returned bare and several become a list: a SubjectArea of four shorts
    // gives a QVariantList of four ints, an Orientation of one short a plain int.
    const auto many = [&](auto element) -> QVariant {
        if (count == 1)
            return element(0);
        QVariantList list;
        for (long i = 0; i < count; ++i)
            list.append(element(i));
        return list;
    };
    switch (datum.typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        if (count < 1)
            return {};
        return many([&](long i) {
            // Values outside the int range keep their full size as qlonglong: 3000000000 is above
            // 2147483647 and would not fit an int.
            const long value = datum.toLong(i);
            return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max() ? QVariant(int(value)) : QVariant(qlonglong(value));
        });
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        if (count < 1)
            return {};
        return many([&](long i) {
            // A rational such as 1/200 becomes 0.005. The denominator is tested first so that a
            // stored x/0 is never divided here.
            const Exiv2::Rational rational = datum.toRational(i);
            return QVariant(rational.second != 0 ? double(rational.first) / double(rational.second) : double(datum.toFloat(i)));
        });
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::comment: {
        // EXIF text is stored with a terminating NUL, sometimes with several as padding; they are
        // cut off so that the QString compares equal to the plain text.
        QString text = QString::fromStdString(datum.toString());
        while (text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }
    case Exiv2::undefined: {
        // The bytes are copied exactly as stored. Single bytes have no byte order, hence
        // invalidByteOrder.
        QByteArray bytes(int(datum.size()), Qt::Uninitialized);
        datum.copy(reinterpret_cast<Exiv2::byte *>(bytes.data()), Exiv2::invalidByteOrder);
        return bytes;
    }
    default:
        return {};
    }
}

/** The text exiv2 reads into a value of \a type: numbers and rationals separated by spaces. */
std::optional<std::string> exiv2Text(const QVariant &value, Exiv2::TypeId type)
{
    const bool rational = type == Exiv2::unsignedRational || type == Exiv2::signedRational;
    // Formats one element, or gives nothing when it is neither text nor convertible to a number.
    // Text passes through unchanged, so a caller can hand over a rational already written as
    // "1/200".
    const auto one = [&](const QVariant &element) -> std::optional<QString> {
        if (element.metaType() == QMetaType::fromType<QString>())
            return element.toString();
        bool ok = false;
        const double number = element.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        if (rational) {
            // exiv2 parses rationals as numerator/denominator, so the double is approximated by a
            // fraction, at float precision.
            const Exiv2::Rational r = Exiv2::floatToRationalCast(float(number));
            return QString::number(r.first) + QLatin1Char('/') + QString::number(r.second);
        }
        // 17 significant digits are enough to restore any double exactly.
        if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble)
            return QString::number(number, 'g', 17);
        // Integer types drop the fraction: 6.9 is written as "6".
        return QString::number(qlonglong(number));
    };
    QStringList parts;
    // Bytes are written as unsigned decimal numbers, the form exiv2 reads for undefined data: the
    // bytes 0x01 0xFF become "1 255". The quint8 cast keeps 0xFF from turning into -1.
    if (value.metaType() == QMetaType::fromType<QByteArray>()) {
        for (const char byte : value.toByteArray())
            parts.append(QString::number(quint8(byte)));
    } else if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &element : value.toList()) {
            // One element that cannot be converted rejects the whole list, since leaving it out
            // would shift the values after it.
            const auto part = one(element);
            if (!part)
                return std::nullopt;
            parts.append(*part);
        }
    } else {
        const auto part = one(value);
        if (!part)
            return std::nullopt;
        parts.append(*part);
    }
    return parts.join(QLatin1Char(' ')).toStdString();
}

} // namespace

ImageMetadata ImageMetadata::read(const QByteArray &encoded)
{
    ImageMetadata metadata;
    if (!exiv2HandlesFormat(encoded))
        return metadata;
    prepareExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(encoded.constData()), long(encoded.size()));
        if (!image.get())
            return metadata;
        image->readMetadata();
        for (const Exiv2::Exifdatum &datum : image->exifData()) {
            const std::string groupName = datum.groupName();
            for (const GroupName &group : groupNames) {
                if (groupName != group.exiv2)
                    continue;
                // The datum's group has matched. An unsupported value ends the search through the
                // table, and the loop goes on to the next datum.
                const QVariant value = variantFromDatum(datum);
                if (!value.isValid())
                    break;
                // The nested map lives inside a QVariant, so it is taken out as a copy, changed
                // and put back. A tag that occurs twice in a group keeps its later value.
                QVariantMap entries = metadata.m_groups.value(group.property).toMap();
                entries.insert(QString::fromStdString(datum.tagName()), value);
                metadata.m_groups.insert(group.property, entries);
            }
        }
    } catch (const std::exception &error) {
        qCDebug(lcPlatformImage) << "exiv2 could not read the metadata:" << error.what();
        // Groups collected before the exception are discarded too, so callers get no partial
        // result.
        return {};
    }
    return metadata;
}

// Refusing null values and unknown groups means that a group in m_groups has at least one entry,
// which isEmpty() relies on. Setting the same key again replaces its value.
bool ImageMetadata::setValueMatchingImageProperty(const QString &group, const QString &key, const QVariant &value)
{
    if (ImageProperty::isNullProperty(value))
        return false;
    for (const GroupName &known : groupNames) {
        if (known.property != group)
            continue;
        QVariantMap entries = m_groups.value(group).toMap();
        entries.insert(key, value);
        m_groups.insert(group, entries);
        return true;
    }
    return false;
}

std::optional<QByteArray> ImageMetadata::replacingMetadata(const QByteArray &encoded) const
{
    if (!exiv2HandlesFormat(encoded)) {
        // With nothing to write, a format exiv2 does not handle passes through unchanged; with
        // entries to write, the call fails instead of losing them silently.
        if (isEmpty())
            return encoded;
        return std::nullopt;
    }
    prepareExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(encoded.constData()), long(encoded.size()));
        if (!image.get())
            return std::nullopt;
        // The existing metadata is read before it is cleared, because reading afterwards would
        // bring it back. The ICC profile is not among the things cleared.
        image->readMetadata();
        image->clearExifData();
        image->clearIptcData();
        image->clearXmpPacket();
        image->clearXmpData();
        image->clearComment();
        Exiv2::ExifData &exif = image->exifData();
        for (const GroupName &group : groupNames) {
            const QVariantMap entries = m_groups.value(group.property).toMap();
            for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
                const std::string name = std::string("Exif.") + group.exiv2 + '.' + entry.key().toStdString();
                // The inner try keeps an unknown tag name, for which ExifKey throws, from reaching
                // the outer handler and failing the whole write.
                try {
                    const Exiv2::ExifKey exifKey(name);
                    // The tag's default type decides the format, not the type of the QVariant: a
                    // double 4.0 is written as "4" for a short tag and as a fraction for a
                    // rational one.
                    const auto text = exiv2Text(entry.value(), exifKey.defaultTypeId());
                    if (!text)
                        continue;
                    Exiv2::Value::AutoPtr value = Exiv2::Value::create(exifKey.defaultTypeId());
                    // A nonzero result means that exiv2 could not parse the text as this type; the
                    // entry is skipped and the others are still written.
                    if (value->read(*text) != 0)
                        continue;
                    // exiv2 clones the key and the value, so both may go out of scope after this
                    // call.
                    exif.add(exifKey, value.get());
                } catch (const Exiv2::AnyError &) {
                    // A key exiv2 does not know cannot be written; the others still are.
                    qCDebug(lcPlatformImage) << "exiv2 does not know the metadata entry" << QString::fromStdString(name);
                }
            }
        }
        // The image was opened from memory, so the rewritten file ends up in exiv2's own buffer
        // and the caller's bytes stay as they were. The steps below copy it out.
        image->writeMetadata();
        Exiv2::BasicIo &io = image->io();
        io.open();
        const long size = io.size();
        QByteArray result(size, Qt::Uninitialized);
        io.seek(0, Exiv2::BasicIo::beg);
        const long read = io.read(reinterpret_cast<Exiv2::byte *>(result.data()), size);
        io.close();
        // A short read would leave the end of the uninitialised buffer undefined, so it counts as
        // failure.
        if (read != size)
            return std::nullopt;
        return result;
    } catch (const std::exception &error) {
        qCDebug(lcPlatformImage) << "exiv2 could not write the metadata:" << error.what();
        return std::nullopt;
    }
}

} // namespace platform

#pragma GCC diagnostic pop
