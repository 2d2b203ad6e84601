#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KTCoder;

/**
 * An object that can be written into a keyed archive and read back by class name (see KTCoder).
 * Register a decoder for each class with KTCoder::registerClass before unarchiving it.
 */
class KTFOUNDATION_EXPORT KTSecureCoding
{
public:
    virtual ~KTSecureCoding();
    /** The name the archive records for this object's class. */
    virtual QString codingClassName() const = 0;
    /** Writes the object's state into \a coder with KTCoder::encodeObject. */
    virtual void encodeWithCoder(KTCoder &coder) const = 0;
    /**
     * Older names of the class, recorded in the archive: a reader that has no decoder for codingClassName()
     * builds the object with the first of these it has one for.
     */
    virtual QStringList classFallbacksForKeyedArchiver() const { return {}; }
};

using KTCodingObject = std::shared_ptr<KTSecureCoding>;
Q_DECLARE_METATYPE(KTCodingObject)

/**
 * The keyed coder of the kit's archives: one object's keyed values while it is encoded or decoded.
 *
 * An archive is a binary property list. Plain values keep their property-list form and have fixed class
 * names: QString "NSString", QByteArray "NSData", numbers and booleans "NSNumber", platform::Date "NSDate",
 * QVariantList "NSArray", QVariantMap "NSDictionary" (string keys). Objects (KTCodingObject in a QVariant)
 * are dictionaries tagged with their class name. Reading always names the classes allowed at each place;
 * anything else fails the decoding with an error, so an archive cannot make the reader build objects it did
 * not ask for.
 */
class KTFOUNDATION_EXPORT KTCoder
{
public:
    /** Builds an object from a decoding coder; returns null (optionally after failWithError) when it cannot. */
    using Decoder = std::function<KTCodingObject(KTCoder &coder)>;

    static inline const QString StringClass = QStringLiteral("NSString");
    static inline const QString DataClass = QStringLiteral("NSData");
    static inline const QString NumberClass = QStringLiteral("NSNumber");
    static inline const QString DateClass = QStringLiteral("NSDate");
    static inline const QString ArrayClass = QStringLiteral("NSArray");
    static inline const QString DictionaryClass = QStringLiteral("NSDictionary");

    /** The error domain of archiving failures. */
    static const QString ErrorDomain;
    enum ErrorCode : long {
        /** The data is no archive of this kit, or is damaged. */
        CorruptArchiveError = 4864,
        /** The archive holds a class the reader did not allow or that has no decoder. */
        DisallowedClassError = 4865,
        /** A value cannot be stored in an archive. */
        InvalidValueError = 4866,
    };

    /** Registers the decoder of \a className (thread-safe; a later registration replaces an earlier one). */
    static void registerClass(const QString &className, Decoder decoder);
    /**
     * Reads objects archived under \a archivedName as \a className: the allowed classes and the decoder are
     * those of \a className. For classes that were renamed (thread-safe).
     */
    static void registerClassName(const QString &archivedName, const QString &className);

    /** The archive of \a root; on failure nothing, and \a error (when given) says why. */
    static std::optional<QByteArray> archivedData(const QVariant &root, platform::Error *error = nullptr);
    /** The root of \a data when it and everything inside is of \a allowedClasses; else nothing and \a error. */
    static std::optional<QVariant> unarchivedObject(const QStringList &allowedClasses, const QByteArray &data, platform::Error *error = nullptr);

    /** True while an object is being written; false while it is being read. */
    bool isEncoding() const { return m_encoding; }
    /** Archives are always keyed. */
    bool allowsKeyedCoding() const { return true; }

    /** Writes \a value under \a key (encoding only). */
    void encodeObject(const QVariant &value, const QString &key);

    bool containsValueForKey(const QString &key) const;
    /**
     * The value under \a key when it is of one of \a allowedClasses (nested values too); invalid when the key
     * is absent. A value of another class fails the whole decoding (see error()).
     */
    QVariant decodeObjectOfClasses(const QStringList &allowedClasses, const QString &key);
    QVariant decodeObjectOfClass(const QString &allowedClass, const QString &key);
    std::optional<QString> decodeString(const QString &key);
    std::optional<QByteArray> decodeData(const QString &key);
    /** An array of \a classes, logging "Failed to decode array with error: …" when decoding fails. */
    std::optional<QVariantList> decodeArray(const QStringList &classes, const QString &key);

    /**
     * Unkeyed values: each call writes the next value, stored in order under "$0", "$1"…; reading takes them
     * back in the same order. A value missing or of another kind fails the decoding and reads as nothing.
     */
    void encodeValue(quint32 value);
    std::optional<quint32> decodeUInt32Value();

    /** Marks the decoding as failed; the first error is kept. */
    void failWithError(const platform::Error &error);
    const std::optional<platform::Error> &error() const { return m_error; }

private:
    explicit KTCoder(bool encoding);
    friend class KTCoderPrivate;

    bool m_encoding;
    int m_depth = 0;
    int m_unkeyedIndex = 0;
    QVariantMap m_values;
    std::optional<platform::Error> m_error;
};
