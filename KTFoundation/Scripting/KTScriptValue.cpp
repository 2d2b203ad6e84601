/*
 * Converts values to and from the forms QtDBus marshals. Outgoing values go through one recursive
 * switch that wraps the contents of lists and dictionaries in QDBusVariant, so that they can mix
 * types. Incoming ones pass between convert(), which handles ready Qt values, and
 * convertArgument(), which walks a QDBusArgument stream; the two call each other for nested
 * content. Both share one `unsupported` slot, filled by the first signature that has no
 * conversion. The stream moves on with each read, so containers must be read in order and only
 * once.
 */
#include "KTScriptValue.h"

#include <KTFoundation/Bookmarks/KTBookmark.h>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDebug>

using namespace Qt::Literals::StringLiterals;

namespace
{

constexpr quint64 MinimalBookmark = 512;

QString descriptionOf(const QVariant &value)
{
    if (value.canConvert<QString>() && value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QVariantMap) {
        const QString text = value.toString();
        // An empty text is kept only for a real string; for another type it says nothing, so the
        // debug output below is used instead.
        if (!text.isEmpty() || value.typeId() == QMetaType::QString)
            return text;
    }
    QString text;
    // The temporary QDebug is destroyed at the end of this statement, which flushes its output
    // into text before the return.
    QDebug(&text).noquote().nospace() << value;
    return text;
}

// Each conversion notes in `unsupported` the first signature it meets that converts to nothing. A received
// argument can be read only once, so the conversion and the search are one pass.
std::optional<QVariant> convert(const QVariant &value, std::optional<QString> &unsupported);

void note(std::optional<QString> &unsupported, const QString &signature)
{
    // Later signatures are dropped, so the one reported is the first met in reading order.
    if (!unsupported)
        unsupported = signature;
}

std::optional<QVariant> convertArgument(const QDBusArgument &argument, std::optional<QString> &unsupported)
{
    // Taken before any read, because extracting a value moves the argument on to what follows it.
    const QString signature = argument.currentSignature();
    switch (argument.currentType()) {
    case QDBusArgument::ArrayType: {
        // Bytes are read in one piece. Item by item they would be lost, since convert() has no
        // case for a single byte.
        if (signature == u"ay") {
            QByteArray bytes;
            argument >> bytes;
            return QVariant(bytes);
        }
        QVariantList items;
        argument.beginArray();
        while (!argument.atEnd()) {
            // asVariant() moves past the item even when it converts to nothing, so the loop still
            // ends. An "av" of 1, an object path and "x" gives the list 1, "x" and notes "o".
            if (std::optional<QVariant> item = convert(argument.asVariant(), unsupported))
                items.append(*item);
        }
        argument.endArray();
        return QVariant(items);
    }
    case QDBusArgument::MapType: {
        if (signature != u"a{sv}") {
            note(unsupported, signature);
            return std::nullopt;
        }
        QVariantMap record;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            // The key must be read before the value, in stream order, and the value is read even
            // if it is then dropped.
            const QString key = argument.asVariant().toString();
            const std::optional<QVariant> value = convert(argument.asVariant(), unsupported);
            argument.endMapEntry();
            if (value)
                record.insert(key, *value);
        }
        argument.endMap();
        // An empty dictionary gives nothing without noting a signature, so callers can get neither
        // a value nor an unsupported type.
        if (record.isEmpty())
            return std::nullopt;
        return QVariant(record);
    }
    case QDBusArgument::VariantType: {
        QDBusVariant variant;
        argument >> variant;
        return convert(variant.variant(), unsupported);
    }
    case QDBusArgument::BasicType:
        return convert(argument.asVariant(), unsupported);
    default:
        note(unsupported, signature);
        return std::nullopt;
    }
}

std::optional<QVariant> convert(const QVariant &value, std::optional<QString> &unsupported)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Double:
        return QVariant(value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Unsigned 32-bit values above 2147483647 wrap: 4294967295 becomes -1. 64-bit values keep
        // their own signedness below.
        return QVariant(qint32(value.toLongLong()));
    case QMetaType::LongLong:
        return QVariant(value.toLongLong());
    case QMetaType::ULongLong:
        return QVariant(value.toULongLong());
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    default:
        break;
    }
    // The QtDBus types get their ids at run time, so they cannot be case labels and are compared
    // by meta type.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return convert(value.value<QDBusVariant>().variant(), unsupported);
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return convertArgument(value.value<QDBusArgument>(), unsupported);
    note(unsupported, ktDBusSignatureOf(value));
    return std::nullopt;
}

} // namespace

QVariant ktDBusValueFromValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(qint32(value.toLongLong()));
    case QMetaType::Long:
    case QMetaType::LongLong:
        // The cast fixes the type to one QtDBus marshals as "x", whatever the width of long on the
        // platform.
        return QVariant(qlonglong(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QVariant(qulonglong(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QUrl:
        return ktDBusValueWithFileURL(value.toUrl());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QVariantList items;
        const QVariantList list = value.toList();
        // Each item is converted first and then wrapped, so nested lists and dictionaries recurse:
        // 1 and "x" travel as variants of "i" and "s".
        for (const QVariant &item : list)
            items.append(QVariant::fromValue(QDBusVariant(ktDBusValueFromValue(item))));
        // QtDBus marshals a list of variants as "av".
        return QVariant(items);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap record;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            record.insert(it.key(), QVariant::fromValue(QDBusVariant(ktDBusValueFromValue(it.value()))));
        return QVariant(record);
    }
    default:
        return QVariant(descriptionOf(value));
    }
}

std::optional<QVariant> ktValueFromDBusValue(const QVariant &argument, std::optional<QString> *unsupportedSignature)
{
    // A local slot is used so that the caller's string is overwritten on each call, back to
    // nothing when all converted. Value and signature are independent: a list with one unsupported
    // item returns both.
    std::optional<QString> unsupported;
    std::optional<QVariant> value = convert(argument, unsupported);
    if (unsupportedSignature)
        *unsupportedSignature = unsupported;
    return value;
}

QString ktDBusSignatureOf(const QVariant &argument)
{
    // currentSignature() only looks at the argument and reads nothing from it.
    if (argument.metaType() == QMetaType::fromType<QDBusArgument>())
        return argument.value<QDBusArgument>().currentSignature();
    if (argument.metaType() == QMetaType::fromType<QDBusVariant>())
        return u"v"_s;
    if (const char *signature = QDBusMetaType::typeToSignature(argument.metaType()))
        return QString::fromLatin1(signature);
    // Types that QtDBus has no signature for are reported by their Qt type name.
    return QString::fromLatin1(argument.typeName());
}

QVariant ktDBusValueWithFileURL(const QUrl &url)
{
    return QVariant(QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)));
}

QVariant ktDBusValueWithFilePath(const QString &path)
{
    return ktDBusValueWithFileURL(QUrl::fromLocalFile(path));
}

std::optional<QVariant> ktDBusValueWithBookmarkDataForFile(const QString &path)
{
    const std::optional<QByteArray> data = KTBookmark::bookmarkDataForURL(QUrl::fromLocalFile(path), MinimalBookmark);
    return data ? std::optional<QVariant>(QVariant(*data)) : std::nullopt;
}
