/*
 * Describes where five publications keep their sign-in, finds the description for a source or a
 * free-form name, and reads, detects or removes what is stored there. Lookup by source tries the
 * family tests before the exact identifier; lookup by name tries the listed sources before the
 * built-in names. The operations then use the strings of the description they are called on,
 * against the keychain and the user defaults. Older item names are derived from the publication
 * names, so editing a name also changes which old items are found. The link parser at the end only
 * extracts a source name and touches no storage.
 */
#include <VantrelFoundation/Sources/PuzzleSourceCredentials.h>

#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Security/KTKeychain.h>
#include <KTFoundation/Strings/KTStringSearch.h>

#include <Platform/Core/Defaults/UserDefaults.h>

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace
{

// The trailing space belongs to the stored item names; without it no legacy item would be found.
const QString legacyItemNamePrefix = u"Vantrel: "_s;

// White space runs as one space, typographic single quotes as the apostrophe; folding comes with the comparison.
QString normalisedSourceName(const QString &name)
{
    // For example, "  Orlune’s   Crosswords " becomes "Orlune's Crosswords".
    QString text = name.simplified();
    text.replace(u'\u2019', u'\'');
    text.replace(u'\u2018', u'\'');
    return text;
}

// Only `other` is normalised here. The caller passes `normalised` already treated, so that one
// name can be compared with many without repeating the work.
bool sameSourceName(const QString &normalised, const QString &other)
{
    constexpr KTStringSearchOptions folding
        = KTStringSearchOption::CaseInsensitive | KTStringSearchOption::DiacriticInsensitive | KTStringSearchOption::WidthInsensitive;
    return ktIsEqualToString(normalisedSourceName(other), normalised, folding);
}

} // namespace

const PuzzleSourceCredentials &PuzzleSourceCredentials::newYorkTimes()
{
    // The initialisers are positional: source identifier, item name, fixed account, user name key,
    // legacy defaults keys, names. The local static is built on the first call, which matters
    // because it copies an identifier constant from another source file, and the language leaves
    // the start-up order between files open.
    static const PuzzleSourceCredentials credentials {PuzzleSource::kNewYorkTimesUniqueID, u"Vantrel: New York Times Cookies"_s, u"AuthenticationCookies"_s,
        std::nullopt, {u"NewYorkTimesCookie"_s}, {u"New York Times Premium"_s, u"New York Times"_s, u"NYT"_s, u"NY Times"_s}};
    return credentials;
}

const PuzzleSourceCredentials &PuzzleSourceCredentials::avClub()
{
    // The first name yields the current item name, so the legacy item names are "Vantrel: AV Club"
    // and "Vantrel: AVCX".
    static const PuzzleSourceCredentials credentials {PuzzleSource::kAVClubClassicUniqueID, u"Vantrel: American Values Club"_s, std::nullopt,
        u"AVClubUsername"_s, {}, {u"American Values Club"_s, u"AV Club"_s, u"AVCX"_s}};
    return credentials;
}

const PuzzleSourceCredentials &PuzzleSourceCredentials::inkubator()
{
    static const PuzzleSourceCredentials credentials {
        PuzzleSource::kInkubatorUniqueID, u"Vantrel: The Inkubator"_s, std::nullopt, u"InkubatorUsername"_s, {}, {u"The Inkubator"_s, u"Inkubator"_s}};
    return credentials;
}

const PuzzleSourceCredentials &PuzzleSourceCredentials::crosswordNation()
{
    // The single name yields exactly the current item name, so this publication has no legacy item
    // names.
    static const PuzzleSourceCredentials credentials {
        PuzzleSource::kCrosswordNationUniqueID, u"Vantrel: Crossword Nation"_s, std::nullopt, u"CrosswordNationUsername"_s, {}, {u"Crossword Nation"_s}};
    return credentials;
}

// Legacy item names are compared as exact text, so all three names here give one that differs from
// the current item name.
const PuzzleSourceCredentials &PuzzleSourceCredentials::orluneCrosswords()
{
    // The item name has the ASCII apostrophe; the first and third names the typographic right and left quotes.
    static const PuzzleSourceCredentials credentials {PuzzleSource::kOrluneCrosswordsUniqueID, u"Vantrel: Orlune's Crosswords"_s, std::nullopt,
        u"OrluneCrosswordsAccountUsername"_s, {}, {u"Orlune\u2019s Crosswords"_s, u"Orlune Crosswords"_s, u"Orlune\u2018s Crosswords"_s}};
    return credentials;
}

const QList<PuzzleSourceCredentials> &PuzzleSourceCredentials::all()
{
    static const QList<PuzzleSourceCredentials> list {newYorkTimes(), avClub(), inkubator(), crosswordNation(), orluneCrosswords()};
    return list;
}

std::optional<PuzzleSourceCredentials> PuzzleSourceCredentials::forSourceWithUniqueIdentifier(const QString &identifier)
{
    for (const PuzzleSourceCredentials &credentials : all()) {
        if (credentials.sourceUniqueIdentifier == identifier)
            return credentials;
    }
    return std::nullopt;
}

std::optional<PuzzleSourceCredentials> PuzzleSourceCredentials::forSource(const PuzzleSource &source)
{
    // The descriptions carry one identifier each, so the other members of the AV Club and New York
    // Times families would be missed by the identifier search. These tests map a whole family to
    // its shared sign-in.
    if (PuzzleSource::isAVClubSource(source))
        return avClub();
    if (PuzzleSource::isNYTSource(source))
        return newYorkTimes();
    // Exact identifier only: the Orlune Minis source, for instance, gets no credentials.
    return forSourceWithUniqueIdentifier(source.uniqueIdentifier());
}

std::optional<PuzzleSourceCredentials> PuzzleSourceCredentials::matching(const QString &sourceName, const QList<std::shared_ptr<PuzzleSource>> &among)
{
    const QString name = normalisedSourceName(sourceName);
    // Stops here so that an empty name cannot match a source whose own name is empty.
    if (name.isEmpty())
        return std::nullopt;
    for (const auto &source : among) {
        if (!source || !(sameSourceName(name, source->sourceName()) || sameSourceName(name, source->displayName())))
            continue;
        // A source of that name without credentials (a user's own, say) does not decide.
        if (auto credentials = forSource(*source))
            return credentials;
    }
    // Reached when no listed source decided, so a known name still resolves with an empty list:
    // "av club" gives the AV Club description.
    for (const PuzzleSourceCredentials &credentials : all()) {
        for (const QString &known : credentials.names) {
            if (sameSourceName(name, known))
                return credentials;
        }
    }
    return std::nullopt;
}

// For the New York Times this gives four names, from "Vantrel: New York Times Premium" to
// "Vantrel: NY Times"; none equals the current name, which ends in "Cookies".
QStringList PuzzleSourceCredentials::legacyKeychainItemNames() const
{
    QStringList itemNames;
    for (const QString &name : names) {
        const QString itemName = legacyItemNamePrefix + name;
        if (itemName != keychainItemName && !itemNames.contains(itemName))
            itemNames << itemName;
    }
    return itemNames;
}

QStringList PuzzleSourceCredentials::storedKeychainAccountNames() const
{
    return KTKeychain::accountNamesForItemName(keychainItemName);
}

// Although const, this can change the keychain: a secret found only under a legacy name is copied
// to the current one. The current name is asked first, so a newer secret there is never replaced
// by an old one.
std::optional<QString> PuzzleSourceCredentials::storedPassword(const QString &account) const
{
    if (auto secret = KTKeychain::secureStringForItemName(keychainItemName, account))
        return secret;
    for (const QString &legacyName : legacyKeychainItemNames()) {
        const std::optional<QString> found = KTKeychain::secureStringForItemName(legacyName, account);
        if (!found)
            continue;
        KTKeychain::setSecureString(found, keychainItemName, account);
        // The old item goes only once the copy reads back the same.
        if (KTKeychain::secureStringForItemName(keychainItemName, account) == found)
            KTKeychain::removeSecureItemName(legacyName, account);
        // The secret is returned whether or not the copy worked. After a failed copy the legacy
        // item is still there, and the next call tries again.
        return found;
    }
    return std::nullopt;
}

// Differs from hasStoredCredentials in two ways: legacy items count and a remembered user name
// does not. With only "AVClubUsername" set, this returns false and the other true; with only an
// item named "Vantrel: AVCX", it is the reverse. Legacy items are just looked at here, not moved.
bool PuzzleSourceCredentials::hasLinkedAccount(const platform::UserDefaults &defaults) const
{
    if (!storedKeychainAccountNames().isEmpty())
        return true;
    for (const QString &legacyName : legacyKeychainItemNames()) {
        if (!KTKeychain::accountNamesForItemName(legacyName).isEmpty())
            return true;
    }
    for (const QString &key : legacyDefaultsKeys) {
        if (defaults.objectForKey(key).isValid())
            return true;
    }
    return false;
}

bool PuzzleSourceCredentials::hasStoredCredentials(const platform::UserDefaults &defaults) const
{
    if (!storedKeychainAccountNames().isEmpty())
        return true;
    if (usernameDefaultsKey && defaults.objectForKey(*usernameDefaultsKey).isValid())
        return true;
    for (const QString &key : legacyDefaultsKeys) {
        if (defaults.objectForKey(key).isValid())
            return true;
    }
    return false;
}

void PuzzleSourceCredentials::removeStoredCredentials(platform::UserDefaults &defaults) const
{
    // The account names are collected before the first removal, so the loop does not depend on the
    // items it deletes.
    for (const QString &account : storedKeychainAccountNames())
        KTKeychain::removeSecureItemName(keychainItemName, account);
    if (usernameDefaultsKey)
        defaults.removeObject(*usernameDefaultsKey);
    for (const QString &key : legacyDefaultsKeys)
        defaults.removeObject(key);
}

// Must stay lower case, because fromURL lowers the link's scheme before comparing.
const QString PuzzleSourceCredentialResetRequest::urlScheme = u"vantrel"_s;

std::optional<PuzzleSourceCredentialResetRequest> PuzzleSourceCredentialResetRequest::fromURL(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty() || url.scheme().toLower() != urlScheme)
        return std::nullopt;
    // "vantrel:reset-auth?source=…" has no host: its path names the action.
    const QString action = url.host().isEmpty() ? url.path() : url.host();
    if (action.toLower() != u"reset-auth"_s)
        return std::nullopt;
    PuzzleSourceCredentialResetRequest request;
    // A request without a name differs from no request: the link was recognised but names no
    // source.
    if (!url.hasQuery())
        return request;
    const QUrlQuery query(url);
    // Full decoding turns "AV%20Club" into "AV Club". The name is trimmed but otherwise left as
    // written.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name.toLower() != u"source"_s)
            continue;
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            request.sourceName = trimmed;
        // The first "source" item settles the matter even when blank, so "?source=&source=NYT"
        // gives a request without a name.
        break;
    }
    return request;
}
