/*
 * Turns stored property-list dictionaries into puzzle sources, writes sources back to dictionaries
 * and copies them. Reading is lenient: small helpers accept numbers, Booleans or text for the same
 * value, and a value that is missing or of the wrong type generally leaves a default instead of
 * failing. The dictionary constructor first runs the plain constructor and then overwrites what
 * the dictionary supplies, including the identifier. Reading, writing and copying each handle the
 * properties one by one, so a new stored property has to be added in all three places.
 */
#include "PuzzleSource.h"

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <KTFoundation/Strings/KTStringUtilities.h>

using namespace Qt::StringLiterals;

// These strings are keys of the stored format. Changing one means that values already saved under
// the old key are no longer found.
const QString kPuzzleSourceNameKey = u"Name"_s;
const QString kPuzzleSourceDisplayNameKey = u"DisplayName"_s;
const QString kPuzzleSourceActiveKey = u"Active"_s;
const QString kPuzzleSourceAvailableDaysKey = u"Available"_s;
const QString kPuzzleSourceAvailableDaysOfMonthKey = u"AvailableDaysOfMonth"_s;
const QString kPuzzleSourceFaviconKey = u"Image"_s;
const QString kPuzzleSourceFaviconNameKey = u"FaviconName"_s;
const QString kPuzzleSourceUniqueIdentifer = u"UniqueIdentifier"_s;
const QString kPuzzleFileFormatKey = u"PuzzleFileFormat"_s;
const QString kPuzzleAuthenticationPageURLKey = u"AuthenticationPageURL"_s;
const QString kPuzzleAuthenticationPageScriptKey = u"AuthenticationPageScript"_s;
const QString kPuzzleAuthenticationPOSTTemplate = u"AuthenticationPOSTTemplate"_s;
const QString kPuzzleSuspensionExplanationKey = u"PuzzleSuspensionExplanation"_s;
const QString kPuzzleSourceURLKey = u"PuzzleURLTemplate"_s;
// Read as a fallback but not written: a template found under this key is saved under
// "PuzzleURLTemplate" the next time the source is persisted.
const QString kLegacyPuzzleSourceURLKey = u"Reference"_s;
const QString kPuzzlePublicationTimeZoneKey = u"PublicationTimeZone"_s;
const QString kPuzzleSourceTypeKey = u"SourceType"_s;
const QString kPuzzleSourceTypeGroup = u"group"_s;
const QString kPuzzleSourceChildIdentifiersKey = u"ChildSourceIdentifiers"_s;

const QString PuzzleSource::defaultPublicationTimeZoneName = u"America/New_York"_s;

namespace
{

bool isText(const QVariant &value)
{
    // Compares the exact type, because a QVariant holding a number would also convert to a string.
    return value.metaType() == QMetaType::fromType<QString>();
}

bool isList(const QVariant &value)
{
    // QVariantList and QStringList are distinct types to QVariant, so both are tested; toList()
    // then reads either one.
    return value.metaType() == QMetaType::fromType<QVariantList>() || value.metaType() == QMetaType::fromType<QStringList>();
}

// The integer a property-list value stands for: numbers and Booleans as such, text by its leading digits
// (as "12 days" reads 12), anything else 0.
qint64 integerValue(const QVariant &value)
{
    if (isText(value)) {
        // " -12 days" is trimmed, the sign and two digits move `end` to 3, and "-12" is converted.
        // With no digits, or a number too large for 64 bits, toLongLong() gives 0.
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
            ++end;
        while (end < text.size() && text[end].isDigit())
            ++end;
        return text.left(end).toLongLong();
    }
    return value.toLongLong();
}

// The Boolean a property-list value stands for; text is true when it starts with Y, T or a non-zero digit.
bool booleanValue(const QVariant &value)
{
    if (isText(value)) {
        const QString text = value.toString().trimmed();
        // Signs and zeros are skipped until another character decides: "-01" reaches the 1 and is
        // true, "No" stops at N and is false, and "000" runs out of characters and is false.
        for (const QChar c : text) {
            if (c == u'+' || c == u'-' || c == u'0')
                continue;
            return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
        }
        return false;
    }
    return value.toBool();
}

} // namespace

PuzzleSource::PuzzleSource(const QString &sourceName, const QString &downloadURLTemplate, qint64 expectedPuzzleDays)
    : m_sourceName(sourceName)
    , m_downloadURLTemplate(downloadURLTemplate)
    , m_uniqueIdentifier(ktUniqueIdentifierString())
    , m_expectedPuzzleDays(expectedPuzzleDays)
{
}

// A missing name or template becomes an empty string, and a missing day mask becomes 0.
PuzzleSource::PuzzleSource(const QVariantMap &dictionary)
    : PuzzleSource(dictionary.value(kPuzzleSourceNameKey).toString(), puzzleURLTemplateFromDictionary(dictionary).value_or(QString()),
        integerValue(dictionary.value(kPuzzleSourceAvailableDaysKey)))
{
    const QVariant daysOfMonth = dictionary.value(kPuzzleSourceAvailableDaysOfMonthKey);
    // A wrong type or an empty list leaves the property unset, so an unset and an empty list look
    // the same afterwards. An entry that is not a number becomes 0.
    if (isList(daysOfMonth) && !daysOfMonth.toList().isEmpty()) {
        QList<qint64> days;
        for (const QVariant &day : daysOfMonth.toList())
            days.append(integerValue(day));
        m_expectedDaysOfMonth = days;
    }
    const QVariant displayName = dictionary.value(kPuzzleSourceDisplayNameKey);
    // An empty name is not kept, because displayName() returns any configured name, even an empty
    // one, and would hide the source name.
    if (isText(displayName) && !displayName.toString().isEmpty())
        m_configuredDisplayName = displayName.toString();
    // An unknown zone identifier leaves the property unset, and publicationTimeZone() then uses
    // the default zone.
    if (dictionary.contains(kPuzzlePublicationTimeZoneKey))
        m_publicationTimeZone = platform::TimeZone::fromIdentifier(dictionary.value(kPuzzlePublicationTimeZoneKey).toString());
    m_puzzleFileFormat = qint32(integerValue(dictionary.value(kPuzzleFileFormatKey)));
    // Only a value that is present and reads as false deactivates the source; without the key it
    // stays active.
    if (dictionary.contains(kPuzzleSourceActiveKey) && !booleanValue(dictionary.value(kPuzzleSourceActiveKey)))
        m_active = false;
    // Replaces the random identifier made by the delegated constructor. Without the key the result
    // is empty, not a new identifier that would differ on each load.
    m_uniqueIdentifier = dictionary.value(kPuzzleSourceUniqueIdentifer).toString();
    if (!m_imageData && dictionary.contains(kPuzzleSourceFaviconNameKey))
        m_imageName = dictionary.value(kPuzzleSourceFaviconNameKey).toString();
    const QString pageURL = dictionary.value(kPuzzleAuthenticationPageURLKey).toString();
    if (!pageURL.isEmpty()) {
        // Strict parsing makes a malformed address invalid, and the property then stays unset.
        const QUrl url(pageURL, QUrl::StrictMode);
        if (url.isValid())
            m_authenticationPageURL = url;
    }
    // Presence of the key is what counts for the script and the POST template: an empty string is
    // kept as a set value and is written back.
    if (dictionary.contains(kPuzzleAuthenticationPageScriptKey))
        m_authenticationPageScript = dictionary.value(kPuzzleAuthenticationPageScriptKey).toString();
    if (dictionary.contains(kPuzzleAuthenticationPOSTTemplate))
        m_authenticationPOSTTemplate = dictionary.value(kPuzzleAuthenticationPOSTTemplate).toString();
    const QVariant explanation = dictionary.value(kPuzzleSuspensionExplanationKey);
    // Accepts any value convertible to text, not only strings. An empty text may be stored, but
    // isPuzzleSuspended() then stays false and the key is not persisted.
    if (explanation.isValid() && explanation.canConvert<QString>())
        m_puzzleSuspensionExplanation = explanation.toString();
    const QVariant children = dictionary.value(kPuzzleSourceChildIdentifiersKey);
    // The source type is not consulted here: a non-empty list of children alone makes
    // isGroupSource() true.
    if (isList(children) && !children.toList().isEmpty()) {
        QStringList identifiers;
        for (const QVariant &identifier : children.toList())
            identifiers.append(identifier.toString());
        m_childSourceIdentifiers = identifiers;
    }
}

PuzzleSource::~PuzzleSource() = default;

std::shared_ptr<PuzzleSource> PuzzleSource::puzzleSourceWithName(const QString &sourceName, const QString &downloadURLTemplate, qint64 expectedPuzzleDays)
{
    return std::make_shared<PuzzleSource>(sourceName, downloadURLTemplate, expectedPuzzleDays);
}

std::shared_ptr<PuzzleSource> PuzzleSource::puzzleSourceWithPropertyListDictionary(const QVariantMap &dictionary)
{
    return std::make_shared<PuzzleSource>(dictionary);
}

std::optional<QString> PuzzleSource::puzzleURLTemplateFromDictionary(const QVariantMap &dictionary)
{
    const QVariant current = dictionary.value(kPuzzleSourceURLKey);
    // An empty current template counts as missing, so the older key gets its turn. The older value
    // may itself be empty, so callers have to test for an empty result as well as for none.
    if (isText(current) && !current.toString().isEmpty())
        return current.toString();
    const QVariant legacy = dictionary.value(kLegacyPuzzleSourceURLKey);
    if (isText(legacy))
        return legacy.toString();
    return std::nullopt;
}

bool PuzzleSource::currentVantrelVersionCanOpenPuzzleFormat(qint32 format)
{
    // The unsigned cast lets one comparison reject negatives too: -1 becomes 4294967295, which is
    // above 2.
    return quint32(format) <= 2;
}

bool PuzzleSource::currentVantrelVersionCanUsePuzzleSourceDictionary(const QVariantMap &dictionary)
{
    // A group passes without a template or format check, judged by its type key alone.
    if (dictionary.value(kPuzzleSourceTypeKey).toString() == kPuzzleSourceTypeGroup)
        return true;
    // A dictionary without a format key reads as format 0 and passes the format test.
    return !puzzleURLTemplateFromDictionary(dictionary).value_or(QString()).isEmpty()
        && currentVantrelVersionCanOpenPuzzleFormat(qint32(integerValue(dictionary.value(kPuzzleFileFormatKey))));
}

QVariantMap PuzzleSource::propertyListDictionaryForPersisting() const
{
    QVariantMap dictionary;
    dictionary.insert(kPuzzleSourceNameKey, m_sourceName);
    if (m_configuredDisplayName && !m_configuredDisplayName->isEmpty())
        dictionary.insert(kPuzzleSourceDisplayNameKey, *m_configuredDisplayName);
    dictionary.insert(kPuzzleSourceActiveKey, m_active);
    if (!m_downloadURLTemplate.isEmpty())
        dictionary.insert(kPuzzleSourceURLKey, m_downloadURLTemplate);
    // Written even when 0, like the name, active flag, identifier and format, which do not depend
    // on being set.
    dictionary.insert(kPuzzleSourceAvailableDaysKey, qint32(m_expectedPuzzleDays));
    if (m_expectedDaysOfMonth && !m_expectedDaysOfMonth->isEmpty()) {
        QVariantList days;
        for (const qint64 day : *m_expectedDaysOfMonth)
            days.append(day);
        dictionary.insert(kPuzzleSourceAvailableDaysOfMonthKey, days);
    }
    // Only a zone set on the source itself is written, so a source on the default zone is not
    // pinned to it by saving.
    if (m_publicationTimeZone)
        dictionary.insert(kPuzzlePublicationTimeZoneKey, m_publicationTimeZone->identifier());
    dictionary.insert(kPuzzleSourceUniqueIdentifer, m_uniqueIdentifier);
    dictionary.insert(kPuzzleFileFormatKey, m_puzzleFileFormat);
    // The percent-encoded form is written because the constructor parses this text in strict mode.
    if (m_authenticationPageURL)
        dictionary.insert(kPuzzleAuthenticationPageURLKey, m_authenticationPageURL->toString(QUrl::FullyEncoded));
    if (m_authenticationPageScript)
        dictionary.insert(kPuzzleAuthenticationPageScriptKey, *m_authenticationPageScript);
    if (m_authenticationPOSTTemplate)
        dictionary.insert(kPuzzleAuthenticationPOSTTemplate, *m_authenticationPOSTTemplate);
    // isPuzzleSuspended() also guarantees that the optional holds a value, which makes the
    // dereference valid; isGroupSource() does the same for the child list below.
    if (isPuzzleSuspended())
        dictionary.insert(kPuzzleSuspensionExplanationKey, *m_puzzleSuspensionExplanation);
    if (m_imageData)
        dictionary.insert(kPuzzleSourceFaviconKey, *m_imageData);
    if (isGroupSource()) {
        // The type is saved with the children so that
        // currentVantrelVersionCanUsePuzzleSourceDictionary() accepts a group that has no
        // template.
        dictionary.insert(kPuzzleSourceTypeKey, kPuzzleSourceTypeGroup);
        dictionary.insert(kPuzzleSourceChildIdentifiersKey, *m_childSourceIdentifiers);
    }
    return dictionary;
}

std::shared_ptr<PuzzleSource> PuzzleSource::copy() const
{
    auto copy = std::make_shared<PuzzleSource>(m_sourceName, m_downloadURLTemplate, m_expectedPuzzleDays);
    // Also overwrites the random identifier the constructor has just made, so the copy keeps the
    // identity of the original.
    copyPropertiesTo(*copy);
    return copy;
}

// The copy constructor is deleted, so the fields are assigned by hand; a member left out here
// silently keeps its default in every copy.
void PuzzleSource::copyPropertiesTo(PuzzleSource &copy) const
{
    copy.m_sourceName = m_sourceName;
    copy.m_downloadURLTemplate = m_downloadURLTemplate;
    copy.m_expectedPuzzleDays = m_expectedPuzzleDays;
    copy.m_active = m_active;
    copy.m_imageData = m_imageData;
    copy.m_uniqueIdentifier = m_uniqueIdentifier;
    copy.m_puzzleFileFormat = m_puzzleFileFormat;
    copy.m_authenticationPageURL = m_authenticationPageURL;
    copy.m_authenticationPageScript = m_authenticationPageScript;
    copy.m_authenticationPOSTTemplate = m_authenticationPOSTTemplate;
    copy.m_puzzleSuspensionExplanation = m_puzzleSuspensionExplanation;
    copy.m_childSourceIdentifiers = m_childSourceIdentifiers;
    copy.m_expectedDaysOfMonth = m_expectedDaysOfMonth;
    copy.m_configuredDisplayName = m_configuredDisplayName;
    // A source with its own zone names and finds its files by dates in that zone, so a copy must keep it
    // (and its image name); the aggregator copies every stored user source at each launch.
    copy.m_imageName = m_imageName;
    copy.m_publicationTimeZone = m_publicationTimeZone;
}

platform::TimeZone PuzzleSource::publicationTimeZone() const
{
    if (m_publicationTimeZone)
        return *m_publicationTimeZone;
    // Looked up once, on the first call that needs it, and reused by all sources without a zone;
    // UTC stands in if the system does not know the name.
    static const platform::TimeZone newYork = platform::TimeZone::fromIdentifier(defaultPublicationTimeZoneName).value_or(platform::TimeZone::utc());
    return newYork;
}
