/*
 * Offers one-call archiving and reading on top of KTCoder, for callers that need a result but not
 * the reason for a failure. Errors from the coder become a logged warning and an empty optional.
 * The readers share unarchive, and the container forms add their container's class to the allowed
 * names and then check the kind of the root.
 */
#include <KTFoundation/Preferences/KTKeyedArchiving.h>

#include <KTFoundation/Logging.h>
#include <KTFoundation/Preferences/KTCoder.h>

using namespace Qt::StringLiterals;

namespace
{

// The message is a prefix that tells the log which reader failed; the coder's description follows
// it.
std::optional<QVariant> unarchive(const QStringList &classes, const QByteArray &data, const QString &message)
{
    platform::Error error;
    auto root = KTCoder::unarchivedObject(classes, data, &error);
    if (!root)
        qCWarning(lcKTFoundation, "%s", qUtf8Printable(message + error.localizedDescription()));
    return root;
}

} // namespace

std::optional<QByteArray> ktArchivedDataWithRootObject(const QVariant &root)
{
    platform::Error error;
    auto data = KTCoder::archivedData(root, &error);
    if (!data)
        qCWarning(lcKTFoundation, "%s", qUtf8Printable(u"Failed to archive data: "_s + error.localizedDescription()));
    return data;
}

std::optional<QByteArray> ktKeyArchivedDataFromLegacyArchiveData(const QByteArray &legacyData)
{
    const auto object = ktUnarchivedObjectFromLegacyArchiveData(legacyData);
    return object ? ktArchivedDataWithRootObject(*object) : std::nullopt;
}

std::optional<QVariant> ktUnarchivedObjectFromLegacyArchiveData(const QByteArray &)
{
    return std::nullopt;
}

std::optional<QVariant> ktUnarchivedObjectOfClass(const QString &className, const QByteArray &data)
{
    return unarchive({className}, data, u"Failed to unarchive object: "_s);
}

std::optional<QVariantMap> ktUnarchivedDictionaryOfClasses(const QStringList &classes, const QByteArray &data)
{
    // Strings are allowed here without being listed, as values at any level of the dictionary.
    const auto root
        = unarchive(QStringList(classes) << KTCoder::DictionaryClass << KTCoder::StringClass, data, u"Failed to unarchive dictionary from data with error: "_s);
    // The allowed list would also let a lone string through as the root; that gives nothing,
    // without a warning.
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

std::optional<QVariantList> ktUnarchivedArrayOfClasses(const QStringList &classes, const QByteArray &data)
{
    // Unlike the dictionary form, strings are not added: an array of strings needs NSString in
    // classes.
    const auto root = unarchive(QStringList(classes) << KTCoder::ArrayClass, data, u"Failed to unarchive array with error: "_s);
    if (!root || root->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return root->toList();
}

std::optional<QVariantList> ktUnarchivedArrayOfClass(const QString &className, const QByteArray &data)
{
    return ktUnarchivedArrayOfClasses({className}, data);
}
