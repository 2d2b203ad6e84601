// The factory sources: the shipped list, its installed copy (which a newer list from the maker's service
// replaces), the process-wide caches read from it, and the merge of the user's list with it.

#include <VantrelUI/Sources/PuzzleAggregator.h>

#include <VantrelUI/Document/ImportedPuzzlesSource.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <VantrelFoundation/Sources/PuzzleSourceKeys.h>

#include <KTFoundation/HTTP/KTHTTPRequest.h>
#include <KTFoundation/System/KTSystemInformation.h>
#include <KTUIKit/Application/KTApplicationFolders.h>
#include <KTWebClientCore/Encodings/KTWebEncodings.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Files/AtomicFile.h>
#include <Platform/Core/PropertyList/PropertyList.h>
#include <Platform/Core/Resources/Bundle.h>
#include <Platform/Network/URLOrigin.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QUuid>

using namespace Qt::StringLiterals;

// Keeps a versioned list of factory puzzle sources on disk and in memory, and folds it into the
// user's own list. The first lookup installs the shipped list if it is newer than the file, reads
// the file back, and splits the entries into those this program version can use and those it
// can't. A download from the service passes the same version test, replaces the file, empties the
// caches and starts a new merge. One process-wide cache object is shared by all of this, so a
// changed file shows only after the lists in it have been cleared.
Q_LOGGING_CATEGORY(lcFactorySources, "vantrel.ui.factorysources")

namespace
{

const QString defaultSourcesVersionKey = u"DefaultSourcesVersion"_s;
const QString puzzleSourcesKey = u"PuzzleSources"_s;
const QString referenceKey = u"Reference"_s;
const QString obsoleteReferencesKey = u"ObsoleteReferences"_s;
const QString legacyPremiumTemplatePath = u"/premium/xword/%Y/%m/%d/%b%d%y.puz"_s;

/** What the installed list gave; main thread only, like everything of the aggregator. */
struct FactoryCaches
{
    // No value means not loaded yet, while an empty list means loading was tried and gave nothing.
    // The difference keeps a failed read from being repeated at each lookup.
    std::optional<QVariantList> all;
    std::optional<QVariantList> usable;
    std::optional<QStringList> obsolete;
    // Set from the file when the lists are loaded. Clearing the lists alone leaves it standing;
    // clearDefaultPuzzleSourceCache also puts it back to 0.
    qint64 installedVersion = 0;
    std::optional<QByteArray> shippedOverride;
    std::optional<QString> serviceAddressOverride;
    QString newYorkTimesWebDomain = u"www.nytimes.com"_s;
};

FactoryCaches &caches()
{
    static FactoryCaches instance;
    return instance;
}

/** An integer value; a text counts by its leading decimal digits; anything else is 0. */
qint64 integerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        // A leading sign is stepped over so that the digit scan can start. A sign with no digits
        // after it fails the conversion and yields 0.
        qsizetype end = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
        // isDigit also accepts digits of other scripts, so the bound of 128 limits the scan to
        // ASCII ones.
        while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
            ++end;
        return QStringView(text).left(end).toLongLong();
    }
    default:
        return 0;
    }
}

// No value covers both unreadable bytes and a property list whose root is something other than a
// dictionary, so callers need a single test.
std::optional<QVariantMap> dictionaryFromData(const QByteArray &data)
{
    const std::optional<QVariant> root = platform::PropertyList::fromData(data);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

QByteArray shippedListData()
{
    if (caches().shippedOverride)
        return *caches().shippedOverride;
    return VantrelUIBundle().resourceData(u"DefaultPuzzleSources"_s, u"plist"_s).value_or(QByteArray());
}

} // namespace

QString PuzzleAggregator::installedDefaultPuzzleSourcesPath()
{
    // Without a support folder the path is empty, and both readers and writers of the installed
    // list test for that.
    const std::optional<QString> folder = ktApplicationSupportFolderPath();
    return folder ? QDir(*folder).filePath(u"DefaultPuzzleSources.plist"_s) : QString();
}

std::optional<QVariantMap> PuzzleAggregator::installedDefaultPuzzleSourcesDict()
{
    QFile file(installedDefaultPuzzleSourcesPath());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return dictionaryFromData(file.readAll());
}

// The version inside the data decides, not its origin. With 12 installed, an offered 12 is ignored
// and 13 replaces the file. A missing or unreadable file counts as 0, and so does a candidate
// without a version, which therefore can't displace a list numbered 0 or higher.
void PuzzleAggregator::installDefaultPuzzleSourcesIfNewer(const QByteArray &candidate)
{
    const qint64 installed = integerValue(installedDefaultPuzzleSourcesDict().value_or(QVariantMap()).value(defaultSourcesVersionKey));
    const qint64 offered = integerValue(dictionaryFromData(candidate).value_or(QVariantMap()).value(defaultSourcesVersionKey));
    const QString path = installedDefaultPuzzleSourcesPath();
    if (installed >= offered || path.isEmpty())
        return;
    qCInfo(lcFactorySources, "Updating default puzzle sources to version %lld", offered);
    if (const auto error = platform::writeFileAtomically(path.toStdString(), candidate))
        qCWarning(lcFactorySources, "The default puzzle sources could not be installed: %ls", qUtf16Printable(error->localizedDescription()));
}

// Fills the caches in two stages: the whole list from the file, then the usable and obsolete parts
// derived from it. Accessors that dereference those optionals must call this first.
void PuzzleAggregator::cacheDefaultPuzzleSourceInformation()
{
    FactoryCaches &cache = caches();
    if (!cache.all) {
        // Must come before the file is read, so that a newer shipped list is what gets loaded in
        // this same pass.
        installDefaultPuzzleSourcesIfNewer(shippedListData());
        // Set before the read so that a missing file leaves an empty list, which the loop below
        // can dereference.
        cache.all = QVariantList();
        if (const auto installed = installedDefaultPuzzleSourcesDict()) {
            cache.installedVersion = integerValue(installed->value(defaultSourcesVersionKey));
            cache.all = installed->value(puzzleSourcesKey).toList();
        }
    }
    if (cache.usable && cache.obsolete)
        return;
    // Both parts are rebuilt together, since one pass over the list puts an entry in one or the
    // other.
    cache.usable = QVariantList();
    cache.obsolete = QStringList();
    for (const QVariant &element : std::as_const(*cache.all)) {
        const QVariantMap dictionary = element.toMap();
        if (PuzzleSource::currentVantrelVersionCanUsePuzzleSourceDictionary(dictionary))
            cache.usable->append(dictionary);
        else if (const QVariant identifier = dictionary.value(kPuzzleSourceUniqueIdentifer); identifier.typeId() == QMetaType::QString)
            cache.obsolete->append(identifier.toString());
    }
}

QVariantList PuzzleAggregator::defaultPuzzleSourceDicts()
{
    cacheDefaultPuzzleSourceInformation();
    // A copy, so the imported-puzzles entry added next doesn't end up in the cache. Through this
    // entry the imported source also counts as a factory source in lookups and merges.
    QVariantList dictionaries = *caches().usable;
    dictionaries.append(importedPuzzlesSourceDictionary());
    return dictionaries;
}

// Never triggers a load: it has no value before the first one or after a clear, and it leaves out
// the imported-puzzles entry.
std::optional<QVariantList> PuzzleAggregator::cachedDefaultPuzzleSourceDicts()
{
    return caches().usable;
}

bool PuzzleAggregator::isFenwaryFactorySourceUUID(const QString &identifier)
{
    return defaultPuzzleSourceInfoForUUID(identifier).has_value();
}

bool PuzzleAggregator::isFenwaryFactorySource(const PuzzleSource *source)
{
    return source && isFenwaryFactorySourceUUID(source->uniqueIdentifier());
}

// Gives a source without an identifier the one of the factory entry whose current or former
// address equals its template. It searches the whole loaded list, including entries this version
// can't use, but doesn't load it, so the lists must be cached beforehand; otherwise the result is
// a fresh UUID.
QString PuzzleAggregator::uniqueIdentifierForPuzzleSourceURLTemplate(const QString &urlTemplate)
{
    for (const QVariant &element : caches().all.value_or(QVariantList())) {
        const QVariantMap dictionary = element.toMap();
        const bool matches
            = dictionary.value(referenceKey).toString() == urlTemplate || dictionary.value(obsoleteReferencesKey).toStringList().contains(urlTemplate);
        if (!matches)
            continue;
        if (const QString identifier = dictionary.value(kPuzzleSourceUniqueIdentifer).toString(); !identifier.isEmpty())
            return identifier;
        // The first matching entry decides. If it has no identifier, later entries aren't tried
        // and a new UUID is made.
        break;
    }
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool PuzzleAggregator::userHasDeletedFactorySourceWithUUID(const QString &identifier)
{
    return platform::UserDefaults::standard().objectForKey(kUserDeletedFactorySourcesKey).toStringList().contains(identifier);
}

void PuzzleAggregator::addUserDeletedFactorySourceUUID(const QString &identifier)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    QStringList deleted = defaults.objectForKey(kUserDeletedFactorySourcesKey).toStringList();
    // A repeated identifier may be stored twice, which changes nothing because the reader only
    // asks whether it is contained.
    deleted.append(identifier);
    defaults.setValue(kUserDeletedFactorySourcesKey, deleted);
}

std::optional<QVariantMap> PuzzleAggregator::defaultPuzzleSourceInfoForUUID(const QString &identifier)
{
    for (const QVariant &element : defaultPuzzleSourceDicts()) {
        const QVariantMap dictionary = element.toMap();
        if (dictionary.value(kPuzzleSourceUniqueIdentifer).toString() == identifier)
            return dictionary;
    }
    return std::nullopt;
}

QStringList PuzzleAggregator::obsoletePuzzleSourceUUIDs()
{
    cacheDefaultPuzzleSourceInformation();
    return *caches().obsolete;
}

bool PuzzleAggregator::isObsoletePuzzleSourceUUID(const QString &identifier)
{
    return obsoletePuzzleSourceUUIDs().contains(identifier);
}

void PuzzleAggregator::clearCachedDefaultPuzzleSourceDicts()
{
    caches().all.reset();
    caches().usable.reset();
    caches().obsolete.reset();
}

void PuzzleAggregator::clearDefaultPuzzleSourceCache()
{
    caches().installedVersion = 0;
    clearCachedDefaultPuzzleSourceDicts();
}

// Leaves loaded lists alone. The data is looked at on the next load after a clear, and then still
// has to carry a higher version than the installed file.
void PuzzleAggregator::setShippedDefaultPuzzleSourcesData(const std::optional<QByteArray> &data)
{
    caches().shippedOverride = data;
}

QString PuzzleAggregator::newYorkTimesWebDomain()
{
    return caches().newYorkTimesWebDomain;
}

void PuzzleAggregator::setNewYorkTimesWebDomain(const QString &domain)
{
    caches().newYorkTimesWebDomain = domain;
}

void PuzzleAggregator::setFactorySourcesServiceAddress(const std::optional<QString> &address)
{
    caches().serviceAddressOverride = address;
}

std::optional<QUrl> PuzzleAggregator::factorySourcesUpdateURL()
{
    // An override wins over the bundle's value even when it is blank, and a blank address means
    // that no update is requested.
    const QString address = caches().serviceAddressOverride.value_or(platform::Bundle::mainBundle().infoValue(FactorySourcesServiceKey).toString()).trimmed();
    if (address.isEmpty())
        return std::nullopt;
    // Strict parsing rejects a malformed address instead of repairing it, so the checks below
    // judge what was actually configured.
    const QUrl service(address, QUrl::StrictMode);
    // The reply decides which sign-in pages and scripts the program shows: it comes over TLS, or from this computer.
    const bool usable = service.isValid() && !service.host().isEmpty()
        && (service.scheme() == u"https"_s || (service.scheme() == u"http"_s && platform::isLoopbackHost(service.host())));
    if (!usable) {
        qCWarning(lcFactorySources, "The factory-source service address is not an https address; no update is asked for");
        return std::nullopt;
    }
    const platform::Bundle &bundle = platform::Bundle::mainBundle();
    const QVariant buildVersion = bundle.infoValue(u"CFBundleVersion"_s);
    // The order must follow the numbered markers in the query text. A build version that isn't
    // text is sent as an empty value.
    const QStringList values {bundle.bundleIdentifier(), buildVersion.typeId() == QMetaType::QString ? buildVersion.toString() : QString(),
        KTSystemInformation::userFriendlySystemVersion().value_or(QString()), KTSystemInformation::platformIdentifier()};
    QString query = u"product=%1&version=%2&system=%3&platform=%4"_s;
    for (const QString &value : values)
        query = query.arg(stringEncodedForURLParameterValue(value));
    QUrl url = service;
    // Replaces whatever path the configured address had, as the next call does with its query;
    // scheme, host and port are kept.
    url.setPath(u"/vantrel/puzzles/current.php"_s);
    url.setQuery(query, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Builds a new list from the user's sources and the factory's, then hands it over in one step.
// User sources keep their order, obsolete ones drop out, and factory sources the user neither has
// nor deleted are added.
void PuzzleAggregator::updatePreferenceSourceDicts()
{
    // Also loads the caches, which the identifier lookup by address in the loop depends on.
    const QVariantList factory = defaultPuzzleSourceDicts();
    SourceList merged;
    if (puzzleSources().isEmpty()) {
        merged = puzzleSourceArrayFromPropertyList(factory);
    } else {
        QSet<QString> seen;
        for (const auto &source : puzzleSources()) {
            // Work is done on copies, so the current sources stay unchanged until the merged list
            // is set. One whose copy isn't a PuzzleSourceUI is left out.
            auto copy = std::dynamic_pointer_cast<PuzzleSourceUI>(source->copy());
            if (!copy)
                continue;
            // Has to precede the obsolete and factory checks, since both go by identifier. A
            // source known only by an old address can thus still be recognised as a factory one.
            if (copy->uniqueIdentifier().isEmpty())
                copy->setUniqueIdentifier(uniqueIdentifierForPuzzleSourceURLTemplate(copy->downloadURLTemplate()));
            const QString identifier = copy->uniqueIdentifier();
            if (isObsoletePuzzleSourceUUID(identifier))
                continue;
            if (const auto definition = defaultPuzzleSourceInfoForUUID(identifier)) {
                // A factory source takes the factory's values; only whether it is switched on is the user's.
                const bool active = copy->isActive();
                copy = PuzzleSourceUI::puzzleSourceWithPropertyListDictionary(*definition);
                copy->setActive(active);
            }
            seen.insert(identifier);
            merged.append(copy);
        }
        for (qsizetype index = 0; index < factory.size(); ++index) {
            const QVariantMap dictionary = factory.at(index).toMap();
            const QString identifier = dictionary.value(kPuzzleSourceUniqueIdentifer).toString();
            if (seen.contains(identifier) || userHasDeletedFactorySourceWithUUID(identifier))
                continue;
            // A new source goes to its place in the factory order, or to the end if the list is
            // shorter. With factory A, B, C and user list A, X, B enters at 1 and C at 2, giving
            // A, B, C, X.
            const qsizetype position = std::min(factory.indexOf(dictionary), merged.size());
            merged.insert(position, PuzzleSourceUI::puzzleSourceWithPropertyListDictionary(dictionary));
        }
    }
    if (!userHasDeletedFactorySourceWithUUID(kNewYorkTimesPremiumDailySourceIdentifier)) {
        // A copy of the old subscription address gives way to the factory New York Times source.
        const QString legacyTemplate = newYorkTimesWebDomain() + legacyPremiumTemplatePath;
        for (const auto &source : std::as_const(merged)) {
            // The template is compared as plain text with its placeholders in place, and contains
            // lets any scheme precede the domain. A match is switched off but stays in the list.
            if (source->downloadURLTemplate().contains(legacyTemplate) && !isFenwaryFactorySourceUUID(source->uniqueIdentifier()))
                source->setActive(false);
        }
    }
    setPuzzleSources(merged);
}

void PuzzleAggregator::updateFenwarySourceDicts()
{
    // The queued work holds only a weak reference, so waiting for its turn doesn't prolong the
    // aggregator's life. The object must be owned by a shared_ptr, or the reference is expired
    // from the start and nothing is sent.
    platform::MainQueue::async([weakSelf = weak_from_this()] {
        if (weakSelf.expired())
            return;
        const std::optional<QUrl> url = factorySourcesUpdateURL();
        if (!url)
            return;
        const auto request = KTHTTPRequest::requestWithURL(*url);
        request->setMaximumResponseBytes(MaximumFactoryListBytes);
        // Held weakly here: the exchange keeps its request while it runs, and a strong hold would be a cycle.
        request->send([weakSelf, weakRequest = std::weak_ptr<KTHTTPRequest>(request)] {
            const auto self = weakSelf.lock();
            const auto answered = weakRequest.lock();
            if (self && answered)
                self->puzzleSourcesPlistDownloaded(answered->responseData());
        });
    });
}

// Accepts a reply only if it is within the size limit, parses to a dictionary and carries a higher
// version than the cached one. A reply numbered the same as the loaded list changes nothing.
void PuzzleAggregator::puzzleSourcesPlistDownloaded(const std::optional<QByteArray> &responseData)
{
    if (!responseData || responseData->size() > MaximumFactoryListBytes)
        return;
    const std::optional<QVariantMap> list = dictionaryFromData(*responseData);
    if (!list)
        return;
    const qint64 version = integerValue(list->value(defaultSourcesVersionKey));
    if (version <= caches().installedVersion)
        return;
    qCInfo(lcFactorySources, "Updating default puzzle sources to version %lld", version);
    // The parsed list is written out again as XML, so the file's format doesn't depend on the
    // format of the reply.
    const std::optional<QByteArray> bytes = platform::PropertyList::toData(*list, platform::PropertyList::Format::XML);
    const QString path = installedDefaultPuzzleSourcesPath();
    if (!bytes || path.isEmpty())
        return;
    if (const auto error = platform::writeFileAtomically(path.toStdString(), *bytes)) {
        qCWarning(lcFactorySources, "The new default puzzle sources could not be installed: %ls", qUtf16Printable(error->localizedDescription()));
        // After a failed write the caches are kept, and the list in use remains the one loaded
        // before.
        return;
    }
    // The order matters: the file is already written, clearing forces it to be read again, and
    // only then can the merge see the new entries.
    clearDefaultPuzzleSourceCache();
    updatePreferenceSourceDicts();
}
