/*
 * Turns credentials into archived dictionaries and back. The factories collect texts under the
 * stored keys, make() archives them into credentialData, and the readers unarchive that data on
 * each call, giving a value only when the kind matches. The constructor registers the class with
 * KTCoder and reports the secret texts to KTSecretsInUse, where they stay until the destructor
 * withdraws them. encodeWithCoder and fromCoder store and restore the whole object.
 * KTPasswordRequestInfo stands apart: it sorts an HTTP error into basic or proxy authentication.
 */
#include "KTAuthenticationCredential.h"

#include <KTFoundation/HTTP/KTNetworkingError.h>
#include <KTFoundation/HTTP/KTSecretsInUse.h>
#include <KTFoundation/Preferences/KTKeyedArchiving.h>

#include <mutex>

using namespace Qt::StringLiterals;

const QString KTAuthenticationCredential::authenticationUsername = u"kKTAuthenticationUsername"_s;
const QString KTAuthenticationCredential::authenticationPassword = u"kKTAuthenticationPassword"_s;
const QString KTAuthenticationCredential::authenticationOAuthV1Token = u".authenticationOAuthV1Token"_s;
const QString KTAuthenticationCredential::authenticationOAuthV1TokenSecret = u".authenticationOAuthV1TokenSecret"_s;
// This text and the next say V1 under a V2 constant. They are the keys inside stored dictionaries,
// so with a changed spelling the tokens saved earlier would no longer be found.
const QString KTAuthenticationCredential::authenticationOAuthV2RefreshToken = u"kKTAuthenticationOAuthV1RefreshToken"_s;
const QString KTAuthenticationCredential::authenticationOAuthV2AccessToken = u"kKTAuthenticationOAuthV1AccessToken"_s;
const QString KTAuthenticationCredential::authenticationOAuthV2ClientID = u"kKTAuthenticationOAuthV2ClientID"_s;
const QString KTAuthenticationCredential::authenticationOAuthV2ClientSecret = u"kKTAuthenticationOAuthV2ClientSecret"_s;
const QString KTAuthenticationCredential::authenticationOAuthV2AccessScope = u"kKTAuthenticationOAuthV2AccessScope"_s;
const QString KTAuthenticationCredential::CodingClassName = u"KTAuthenticationCredential"_s;

QString KTAuthenticationCredential::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::authenticationKindUsernamePasswordPair:
        return u"com.fenwary.KTAuthentication.UsernamePasswordPair"_s;
    case Kind::authenticationKindOAuthV1TokenSet:
        return u"com.fenwary.KTAuthentication.OAuthV1TokenSet"_s;
    case Kind::authenticationKindOAuthV2TokenSet:
        // The text names the refresh token although the kind covers the whole set; archives are
        // matched against it exactly.
        return u"com.fenwary.KTAuthentication.OAuthV2RefreshToken"_s;
    }
    // Reached only by a number cast to Kind that no case covers. The switch has no default, so a
    // compiler can warn when a new kind is not handled.
    return QString();
}

std::optional<KTAuthenticationCredential::Kind> KTAuthenticationCredential::kindFromRawValue(const QString &rawValue)
{
    // Comparing through rawValue() keeps the texts in one place. A new kind must join this list,
    // or fromCoder returns null for its archives.
    for (Kind kind : {Kind::authenticationKindUsernamePasswordPair, Kind::authenticationKindOAuthV1TokenSet, Kind::authenticationKindOAuthV2TokenSet}) {
        if (KTAuthenticationCredential::rawValue(kind) == rawValue)
            return kind;
    }
    return std::nullopt;
}

void KTAuthenticationCredential::registerCodingClass()
{
    static std::once_flag once;
    // The flag lets every construction call this at little cost, and concurrent first callers wait
    // until the decoder is registered.
    std::call_once(once, [] { KTCoder::registerClass(CodingClassName, [](KTCoder &coder) -> KTCodingObject { return fromCoder(coder); }); });
}

KTAuthenticationCredential::KTAuthenticationCredential(Kind kind, QByteArray data, QString notes)
    : credentialKind(kind)
    , credentialData(std::move(data))
    , credentialUsageNotes(std::move(notes))
{
    registerCodingClass();
    // The secrets inside stay known to the network log's redaction for as long as the credential lives.
    if (const auto dictionary = credentialDictionary()) {
        // The user name, client ID and access scope are not treated as secrets. A key the
        // dictionary lacks yields an empty text here.
        for (const QString &key : {authenticationPassword, authenticationOAuthV1Token, authenticationOAuthV1TokenSecret, authenticationOAuthV2RefreshToken,
                 authenticationOAuthV2AccessToken, authenticationOAuthV2ClientSecret})
            KTSecretsInUse::add(this, dictionary->value(key).toString());
    }
}

KTAuthenticationCredential::~KTAuthenticationCredential()
{
    KTSecretsInUse::removeOwner(this);
}

namespace
{
std::shared_ptr<KTAuthenticationCredential> make(KTAuthenticationCredential::Kind kind, const QVariantMap &dictionary)
{
    // A failed archive becomes empty data: the credential still exists, but its readers return
    // nothing.
    return std::make_shared<KTAuthenticationCredential>(kind, ktArchivedDataWithRootObject(dictionary).value_or(QByteArray()), QString());
}
} // namespace

std::shared_ptr<KTAuthenticationCredential> KTAuthenticationCredential::usernamePassword(const QString &username, const QString &password)
{
    return make(Kind::authenticationKindUsernamePasswordPair, {{authenticationUsername, username}, {authenticationPassword, password}});
}

std::shared_ptr<KTAuthenticationCredential> KTAuthenticationCredential::oauthV1(const QString &, const QString &accessToken, const QString &accessTokenSecret)
{
    return make(Kind::authenticationKindOAuthV1TokenSet, {{authenticationOAuthV1Token, accessToken}, {authenticationOAuthV1TokenSecret, accessTokenSecret}});
}

std::shared_ptr<KTAuthenticationCredential> KTAuthenticationCredential::oauthV2(const std::optional<QString> &clientID,
    const std::optional<QString> &clientSecret, const std::optional<QString> &accessScope, const std::optional<QString> &accessToken,
    const std::optional<QString> &refreshToken)
{
    QVariantMap dictionary;
    // The first element spells out std::pair so that the type of the list can be deduced; the
    // braced ones are then converted to it.
    for (const auto &[key, value] : {std::pair {authenticationOAuthV2ClientID, clientID}, {authenticationOAuthV2ClientSecret, clientSecret},
             {authenticationOAuthV2AccessToken, accessToken}, {authenticationOAuthV2RefreshToken, refreshToken},
             {authenticationOAuthV2AccessScope, accessScope}}) {
        // An absent value gets no key, which keeps absent distinct from empty. With just an access
        // token given, the dictionary has one entry and oauthV2RefreshToken() returns nothing.
        if (value)
            dictionary.insert(key, *value);
    }
    return make(Kind::authenticationKindOAuthV2TokenSet, dictionary);
}

// Nothing is cached, so a change to the public credentialData field shows in the next read, and
// each read pays for a full unarchiving.
std::optional<QVariantMap> KTAuthenticationCredential::credentialDictionary() const
{
    // Empty data, as make() leaves after a failed archive, does not reach the unarchiver.
    if (credentialData.isEmpty())
        return std::nullopt;
    return ktUnarchivedDictionaryOfClasses({KTCoder::StringClass}, credentialData);
}

// All the typed readers end here. The kind is checked first, so asking a password credential for
// an OAuth 2 token returns nothing without unarchiving.
std::optional<QString> KTAuthenticationCredential::value(Kind kind, const QString &key) const
{
    if (credentialKind != kind)
        return std::nullopt;
    const auto dictionary = credentialDictionary();
    if (!dictionary)
        return std::nullopt;
    const QVariant found = dictionary->value(key);
    // A missing key gives an invalid QVariant, which fails this test too. toString() alone would
    // turn it into an empty text, and a stored number into digits.
    if (found.typeId() != QMetaType::QString)
        return std::nullopt;
    return found.toString();
}

std::optional<QString> KTAuthenticationCredential::username() const
{
    return value(Kind::authenticationKindUsernamePasswordPair, authenticationUsername);
}

std::optional<QString> KTAuthenticationCredential::password() const
{
    return value(Kind::authenticationKindUsernamePasswordPair, authenticationPassword);
}

std::optional<QString> KTAuthenticationCredential::oauthV1Token() const
{
    return value(Kind::authenticationKindOAuthV1TokenSet, authenticationOAuthV1Token);
}

std::optional<QString> KTAuthenticationCredential::oauthV1TokenSecret() const
{
    return value(Kind::authenticationKindOAuthV1TokenSet, authenticationOAuthV1TokenSecret);
}

std::optional<QString> KTAuthenticationCredential::oauthV2AccessToken() const
{
    return value(Kind::authenticationKindOAuthV2TokenSet, authenticationOAuthV2AccessToken);
}

std::optional<QString> KTAuthenticationCredential::oauthV2RefreshToken() const
{
    return value(Kind::authenticationKindOAuthV2TokenSet, authenticationOAuthV2RefreshToken);
}

std::optional<QString> KTAuthenticationCredential::oauthV2ClientID() const
{
    return value(Kind::authenticationKindOAuthV2TokenSet, authenticationOAuthV2ClientID);
}

std::optional<QString> KTAuthenticationCredential::oauthV2ClientSecret() const
{
    return value(Kind::authenticationKindOAuthV2TokenSet, authenticationOAuthV2ClientSecret);
}

std::optional<QString> KTAuthenticationCredential::oauthV2AccessScope() const
{
    return value(Kind::authenticationKindOAuthV2TokenSet, authenticationOAuthV2AccessScope);
}

void KTAuthenticationCredential::encodeWithCoder(KTCoder &coder) const
{
    // The kind is stored as text and not as the enum's number, so reordering Kind does not change
    // what existing archives mean.
    coder.encodeObject(rawValue(credentialKind), u"credentialKind"_s);
    coder.encodeObject(credentialData, u"credentialData"_s);
    coder.encodeObject(credentialUsageNotes, u"credentialUsageNotes"_s);
}

std::shared_ptr<KTAuthenticationCredential> KTAuthenticationCredential::fromCoder(KTCoder &coder)
{
    const auto kindText = coder.decodeString(u"credentialKind"_s);
    // An unknown text is handled like a missing one, so an archive of a kind this code does not
    // know is refused as a whole.
    const auto kind = kindText ? kindFromRawValue(*kindText) : std::nullopt;
    if (!kind)
        return nullptr;
    const auto data = coder.decodeData(u"credentialData"_s);
    if (!data)
        return nullptr;
    // The notes are optional and default to empty. The constructor reports the decoded secrets
    // again, with the new object as their owner.
    return std::make_shared<KTAuthenticationCredential>(*kind, *data, coder.decodeString(u"credentialUsageNotes"_s).value_or(QString()));
}

KTPasswordRequestInfo::KTPasswordRequestInfo(const KTNetworkingError &authenticationError)
{
    const QVariant status = authenticationError.userInfo().value(KTNetworkingErrorUserInfoStatusCodeKey);
    bool ok = false;
    const qlonglong code = status.toLongLong(&ok);
    // toLongLong() also converts the text "401", so texts are turned away by type. A missing key
    // leaves ok false. Either way both flags keep their default of false.
    if (!ok || status.typeId() == QMetaType::QString)
        return;
    // 401 gives basic true and proxy false, 407 the reverse, and 500 leaves both false.
    isForBasicHTTPAuth = code == 401;
    isForProxy = code == 407;
}

KTPasswordRequestInfo::KTPasswordRequestInfo(
    bool canceled, bool basic, bool proxy, QString user, QString pass, QString advice, std::optional<QVariantList> credentials)
    : userCanceled(canceled)
    , isForBasicHTTPAuth(basic)
    , isForProxy(proxy)
    , userName(std::move(user))
    , password(std::move(pass))
    , passwordAdvice(std::move(advice))
    , authenticationCredentials(std::move(credentials))
{
}
