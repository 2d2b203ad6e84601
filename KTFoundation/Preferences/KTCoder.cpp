/*
 * Turns a tree of values and coding objects into a binary property list and reads it back under a
 * list of allowed class names. Both directions recurse through KTCoderPrivate. Writing lets an
 * object fill a coder and then encodes what it put there; reading passes the stored values to a
 * registered decoder, which pulls them out through its coder and so re-enters decode. The decoder
 * and rename tables are shared by the whole process under one mutex, and must be filled before a
 * read that needs them. An error recorded in a coder makes its object fail, and with it the
 * enclosing archive.
 */
#include <KTFoundation/Preferences/KTCoder.h>

#include <KTFoundation/Logging.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/Core/PropertyList/PropertyList.h>

#include <map>
#include <mutex>

using namespace Qt::StringLiterals;

const QString KTCoder::ErrorDomain = u"KTFoundation.KTCoder"_s;

namespace
{

const QString ArchiverKey = u"$archiver"_s;
const QString ArchiverName = u"KTKeyedArchiver"_s;
const QString VersionKey = u"$version"_s;
const QString RootKey = u"$root"_s;
const QString ClassKey = u"$class"_s;
const QString ValuesKey = u"$values"_s;
const QString FallbacksKey = u"$classes"_s;
// Counted from 0 at the root, so a value at depth 256 still passes and one at 257 is refused, in
// both directions.
constexpr int MaximumDepth = 256;

std::mutex s_registryMutex;
// Callers hold s_registryMutex while they use the returned reference. The table is built on the
// first call, so a class can be registered during static initialisation.
std::map<QString, KTCoder::Decoder> &registry()
{
    static std::map<QString, KTCoder::Decoder> decoders;
    return decoders;
}
std::map<QString, QString> &classNames()
{
    static std::map<QString, QString> names;
    return names;
}

// The class an archived name is read as (itself unless it was registered as another class's old name).
QString readingClassName(const QString &archivedName)
{
    // One lookup, not a chain: with A registered as B and B as C, an archived A is read as B.
    std::lock_guard lock(s_registryMutex);
    const auto found = classNames().find(archivedName);
    return found != classNames().end() ? found->second : archivedName;
}

bool hasDecoder(const QString &className)
{
    std::lock_guard lock(s_registryMutex);
    return registry().count(className) != 0;
}

platform::Error codingError(long code, const QString &description)
{
    return platform::Error::withDescription(KTCoder::ErrorDomain, code, description);
}

bool isNumber(const QVariant &value)
{
    // Other integer types, such as short or long in a QVariant, are not listed, so encode refuses
    // them; convert them before archiving.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

KTSecureCoding::~KTSecureCoding() = default;

// Conversions between values and their archived property-list form.
class KTCoderPrivate
{
public:
    // Returns the property-list form of the value, or nothing with the error set. One element that
    // fails makes the whole tree fail. The depth limit also ends the recursion when objects refer
    // to each other in a cycle.
    static std::optional<QVariant> encode(const QVariant &value, platform::Error &error, int depth)
    {
        if (depth > MaximumDepth) {
            error = codingError(KTCoder::InvalidValueError, u"The value is nested too deeply to be archived."_s);
            return std::nullopt;
        }
        const int type = value.typeId();
        if (type == QMetaType::QString || type == QMetaType::QByteArray || value.metaType() == QMetaType::fromType<platform::Date>())
            return value;
        if (isNumber(value)) {
            // Integers must fit the signed 64-bit range: 9223372036854775807 is accepted,
            // 9223372036854775808 is an error rather than a number that wraps to negative.
            if (type == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
                error = codingError(KTCoder::InvalidValueError, u"The number is too large to be archived."_s);
                return std::nullopt;
            }
            if (type == QMetaType::Float)
                return QVariant(value.toDouble());
            return value;
        }
        // A QStringList is stored as a plain list, so it comes back as a QVariantList of strings.
        if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
            QVariantList encoded;
            const QVariantList list = value.toList();
            for (const QVariant &element : list) {
                auto item = encode(element, error, depth + 1);
                if (!item)
                    return std::nullopt;
                encoded.append(*item);
            }
            return encoded;
        }
        if (type == QMetaType::QVariantMap) {
            QVariantMap values;
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                auto item = encode(it.value(), error, depth + 1);
                if (!item)
                    return std::nullopt;
                values.insert(it.key(), *item);
            }
            // The map's own entries sit one level down, under the values key. A caller's map that
            // happens to contain a "$class" key therefore cannot be mistaken for an archived
            // object.
            return QVariantMap {{ClassKey, KTCoder::DictionaryClass}, {ValuesKey, values}};
        }
        if (value.metaType() == QMetaType::fromType<KTCodingObject>()) {
            const KTCodingObject object = value.value<KTCodingObject>();
            if (!object) {
                error = codingError(KTCoder::InvalidValueError, u"A null object cannot be archived."_s);
                return std::nullopt;
            }
            // Each object gets a coder of its own, so equal keys in a parent and its child do not
            // collide. The object only deposits raw values here; they are encoded below, after it
            // returns, which keeps the depth count in this function.
            KTCoder coder(true);
            object->encodeWithCoder(coder);
            if (coder.m_error) {
                error = *coder.m_error;
                return std::nullopt;
            }
            QVariantMap values;
            for (auto it = coder.m_values.cbegin(); it != coder.m_values.cend(); ++it) {
                auto item = encode(it.value(), error, depth + 1);
                if (!item)
                    return std::nullopt;
                values.insert(it.key(), *item);
            }
            QVariantMap archived {{ClassKey, object->codingClassName()}, {ValuesKey, values}};
            if (const QStringList fallbacks = object->classFallbacksForKeyedArchiver(); !fallbacks.isEmpty())
                archived.insert(FallbacksKey, fallbacks);
            return archived;
        }
        // An invalid QVariant ends up here too, so an empty list element or root fails the
        // archive.
        error = codingError(KTCoder::InvalidValueError, u"A value of type %1 cannot be archived."_s.arg(QString::fromLatin1(value.typeName())));
        return std::nullopt;
    }

    // Checks a stored value against the allowed names and rebuilds it. Lists and dictionaries pass
    // the same allowed list to their contents; an object's contents are instead checked when its
    // decoder asks for them, against the classes named there.
    static std::optional<QVariant> decode(const QVariant &stored, const QStringList &allowed, platform::Error &error, int depth)
    {
        auto refuse = [&](const QString &className) -> std::optional<QVariant> {
            error = codingError(KTCoder::DisallowedClassError, u"The archive holds a value of class “%1”, which is not allowed here."_s.arg(className));
            return std::nullopt;
        };
        if (depth > MaximumDepth) {
            error = codingError(KTCoder::CorruptArchiveError, u"The archive is nested too deeply."_s);
            return std::nullopt;
        }
        const int type = stored.typeId();
        if (type == QMetaType::QString)
            return allowed.contains(KTCoder::StringClass) ? std::optional(stored) : refuse(KTCoder::StringClass);
        if (type == QMetaType::QByteArray)
            return allowed.contains(KTCoder::DataClass) ? std::optional(stored) : refuse(KTCoder::DataClass);
        if (stored.metaType() == QMetaType::fromType<platform::Date>())
            return allowed.contains(KTCoder::DateClass) ? std::optional(stored) : refuse(KTCoder::DateClass);
        if (isNumber(stored))
            return allowed.contains(KTCoder::NumberClass) ? std::optional(stored) : refuse(KTCoder::NumberClass);
        if (type == QMetaType::QVariantList) {
            // The container and its elements must both be allowed: a list holding "a" needs
            // NSArray and NSString, and with only NSString it is refused as NSArray.
            if (!allowed.contains(KTCoder::ArrayClass))
                return refuse(KTCoder::ArrayClass);
            QVariantList decoded;
            const QVariantList list = stored.toList();
            for (const QVariant &element : list) {
                auto item = decode(element, allowed, error, depth + 1);
                if (!item)
                    return std::nullopt;
                decoded.append(*item);
            }
            return decoded;
        }
        if (type != QMetaType::QVariantMap) {
            error = codingError(KTCoder::CorruptArchiveError, u"The archive holds a value of an unknown kind."_s);
            return std::nullopt;
        }
        const QVariantMap map = stored.toMap();
        QString className = readingClassName(map.value(ClassKey).toString());
        // Fallbacks are tried only when the recorded class has no decoder. If none of them has one
        // either, className stays as it was and the errors below name it.
        if (!className.isEmpty() && !hasDecoder(className) && className != KTCoder::DictionaryClass) {
            const QStringList fallbacks = map.value(FallbacksKey).toStringList();
            for (const QString &fallback : fallbacks) {
                if (const QString name = readingClassName(fallback); hasDecoder(name)) {
                    className = name;
                    break;
                }
            }
        }
        const QVariant values = map.value(ValuesKey);
        if (className.isEmpty() || values.typeId() != QMetaType::QVariantMap) {
            error = codingError(KTCoder::CorruptArchiveError, u"The archive holds an object without a class."_s);
            return std::nullopt;
        }
        // Checked after renames and fallbacks are resolved, so callers list the name the object is
        // read as, not the one in the archive.
        if (!allowed.contains(className))
            return refuse(className);
        if (className == KTCoder::DictionaryClass) {
            QVariantMap decoded;
            const QVariantMap entries = values.toMap();
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
                auto item = decode(it.value(), allowed, error, depth + 1);
                if (!item)
                    return std::nullopt;
                decoded.insert(it.key(), *item);
            }
            return decoded;
        }
        KTCoder::Decoder decoder;
        {
            // The decoder is copied out and the lock released before it runs. It may decode nested
            // objects, which take this same non-recursive mutex again and would deadlock.
            std::lock_guard lock(s_registryMutex);
            const auto found = registry().find(className);
            if (found != registry().end())
                decoder = found->second;
        }
        if (!decoder) {
            error = codingError(KTCoder::DisallowedClassError, u"The archive holds an object of class “%1”, which cannot be read."_s.arg(className));
            return std::nullopt;
        }
        KTCoder coder(false);
        // The values go in still encoded. Passing on the depth makes nested reads continue the
        // count instead of starting again at 0.
        coder.m_values = values.toMap();
        coder.m_depth = depth + 1;
        KTCodingObject object;
        try {
            object = decoder(coder);
        } catch (...) {
            // A decoder is outside code as far as the archive is concerned; its failure is a damaged archive.
            object = nullptr;
        }
        // A recorded error wins even if the decoder returned an object, so a decoder that ignores
        // a failed read cannot yield a half-filled result.
        if (!object || coder.m_error) {
            error = coder.m_error.value_or(codingError(KTCoder::CorruptArchiveError, u"An object of class “%1” could not be read."_s.arg(className)));
            return std::nullopt;
        }
        return QVariant::fromValue(object);
    }
};

KTCoder::KTCoder(bool encoding)
    : m_encoding(encoding)
{
}

void KTCoder::registerClass(const QString &className, Decoder decoder)
{
    std::lock_guard lock(s_registryMutex);
    registry()[className] = std::move(decoder);
}

std::optional<QByteArray> KTCoder::archivedData(const QVariant &root, platform::Error *error)
{
    platform::Error failure;
    const auto encoded = KTCoderPrivate::encode(root, failure, 0);
    std::optional<QByteArray> data;
    if (encoded) {
        const QVariantMap archive {{ArchiverKey, ArchiverName}, {VersionKey, qint64(1)}, {RootKey, *encoded}};
        QString reason;
        data = platform::PropertyList::toData(archive, platform::PropertyList::Format::Binary, &reason);
        if (!data)
            failure = codingError(InvalidValueError, reason);
    }
    // The caller's error is written only on failure; after success it keeps its previous content.
    if (!data && error)
        *error = failure;
    return data;
}

std::optional<QVariant> KTCoder::unarchivedObject(const QStringList &allowedClasses, const QByteArray &data, platform::Error *error)
{
    // Preset for data that does not parse, has no dictionary at its root, or lacks the expected
    // archiver name, version 1 or root key. Once decode runs, it replaces this with its own
    // reason.
    platform::Error failure = codingError(CorruptArchiveError, u"The data is not an archive."_s);
    std::optional<QVariant> result;
    const auto parsed = platform::PropertyList::fromData(data);
    if (parsed && parsed->typeId() == QMetaType::QVariantMap) {
        const QVariantMap archive = parsed->toMap();
        if (archive.value(ArchiverKey).toString() == ArchiverName && archive.value(VersionKey).toLongLong() == 1 && archive.contains(RootKey))
            result = KTCoderPrivate::decode(archive.value(RootKey), allowedClasses, failure, 0);
    }
    if (!result && error)
        *error = failure;
    return result;
}

void KTCoder::encodeObject(const QVariant &value, const QString &key)
{
    Q_ASSERT(m_encoding);
    // An invalid value writes no key, so the reader sees it as absent.
    if (value.isValid())
        m_values.insert(key, value);
}

bool KTCoder::containsValueForKey(const QString &key) const
{
    return m_values.contains(key);
}

QVariant KTCoder::decodeObjectOfClasses(const QStringList &allowedClasses, const QString &key)
{
    Q_ASSERT(!m_encoding);
    // After the first error further reads return invalid values, so a decoder may read its fields
    // in a row and leave the failure to decode.
    if (m_error || !m_values.contains(key))
        return QVariant();
    platform::Error failure;
    const auto decoded = KTCoderPrivate::decode(m_values.value(key), allowedClasses, failure, m_depth);
    if (!decoded) {
        failWithError(failure);
        return QVariant();
    }
    return *decoded;
}

QVariant KTCoder::decodeObjectOfClass(const QString &allowedClass, const QString &key)
{
    return decodeObjectOfClasses({allowedClass}, key);
}

std::optional<QString> KTCoder::decodeString(const QString &key)
{
    const QVariant value = decodeObjectOfClass(StringClass, key);
    // Nothing means an absent key or a failure, which error() tells apart. A stored empty string
    // is valid and is returned.
    return value.isValid() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QByteArray> KTCoder::decodeData(const QString &key)
{
    const QVariant value = decodeObjectOfClass(DataClass, key);
    return value.isValid() ? std::optional(value.toByteArray()) : std::nullopt;
}

std::optional<QVariantList> KTCoder::decodeArray(const QStringList &classes, const QString &key)
{
    const QVariant value = decodeObjectOfClasses(QStringList(classes) << ArrayClass, key);
    // An error left by an earlier read of this coder is logged here as well. An absent key gives
    // nothing without a warning.
    if (m_error) {
        qCWarning(lcKTFoundation, "%s", qUtf8Printable(u"Failed to decode array with error: "_s + m_error->localizedDescription()));
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return value.toList();
}

void KTCoder::registerClassName(const QString &archivedName, const QString &className)
{
    std::lock_guard lock(s_registryMutex);
    classNames()[archivedName] = className;
}

void KTCoder::encodeValue(quint32 value)
{
    Q_ASSERT(m_encoding);
    // These entries share the map with keyed values, so an object's own keys must not look like
    // "$0".
    m_values.insert(u"$"_s + QString::number(m_unkeyedIndex++), qint64(value));
}

std::optional<quint32> KTCoder::decodeUInt32Value()
{
    Q_ASSERT(!m_encoding);
    const QString key = u"$"_s + QString::number(m_unkeyedIndex++);
    const QVariant value = decodeObjectOfClass(NumberClass, key);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    // Accepts 0 to 4294967295; -1, 4294967296 and a stored 3.0 fail. A missing value also fails,
    // unlike in the keyed readers.
    if (!value.isValid() || !ok || value.typeId() == QMetaType::Double || number < 0 || number > qint64(std::numeric_limits<quint32>::max())) {
        failWithError(codingError(CorruptArchiveError, u"The archive lacks an unsigned 32-bit value."_s));
        return std::nullopt;
    }
    return quint32(number);
}

void KTCoder::failWithError(const platform::Error &error)
{
    // Keeps the root cause: a class refused by decode is not overwritten by the vaguer error
    // decodeUInt32Value adds afterwards.
    if (!m_error)
        m_error = error;
}
