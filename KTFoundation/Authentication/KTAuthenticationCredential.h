#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <KTFoundation/Preferences/KTCoder.h>

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

/**
 * One credential of a kind: a user name and password, an OAuth 1 token set or an OAuth 2 token set, kept as a
 * keyed archive of a dictionary from text to text under the stored keys below. Archivable as a whole.
 */
class KTFOUNDATION_EXPORT KTAuthenticationCredential : public KTSecureCoding
{
public:
    enum class Kind {
        authenticationKindUsernamePasswordPair,
        authenticationKindOAuthV1TokenSet,
        authenticationKindOAuthV2TokenSet,
    };
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString &rawValue);

    // Keys inside the credential's dictionary; stored forms, exact.
    static const QString authenticationUsername;
    static const QString authenticationPassword;
    static const QString authenticationOAuthV1Token;
    static const QString authenticationOAuthV1TokenSecret;
    static const QString authenticationOAuthV2RefreshToken;
    static const QString authenticationOAuthV2AccessToken;
    static const QString authenticationOAuthV2ClientID;
    static const QString authenticationOAuthV2ClientSecret;
    static const QString authenticationOAuthV2AccessScope;

    static const QString CodingClassName;

    KTAuthenticationCredential(Kind credentialKind, QByteArray credentialData, QString credentialUsageNotes);
    ~KTAuthenticationCredential() override;

    static std::shared_ptr<KTAuthenticationCredential> usernamePassword(const QString &username, const QString &password);
    /** The client secret is accepted and not stored. */
    static std::shared_ptr<KTAuthenticationCredential> oauthV1(const QString &clientSecret, const QString &accessToken, const QString &accessTokenSecret);
    static std::shared_ptr<KTAuthenticationCredential> oauthV2(const std::optional<QString> &clientID, const std::optional<QString> &clientSecret,
        const std::optional<QString> &accessScope, const std::optional<QString> &accessToken, const std::optional<QString> &refreshToken);

    Kind credentialKind;
    QByteArray credentialData;
    QString credentialUsageNotes;

    std::optional<QString> username() const;
    std::optional<QString> password() const;
    std::optional<QString> oauthV1Token() const;
    std::optional<QString> oauthV1TokenSecret() const;
    std::optional<QString> oauthV2AccessToken() const;
    std::optional<QString> oauthV2RefreshToken() const;
    std::optional<QString> oauthV2ClientID() const;
    std::optional<QString> oauthV2ClientSecret() const;
    std::optional<QString> oauthV2AccessScope() const;
    /** The unarchived dictionary whatever the kind, or nothing when the data does not unarchive. */
    std::optional<QVariantMap> credentialDictionary() const;

    QString codingClassName() const override { return CodingClassName; }
    void encodeWithCoder(KTCoder &coder) const override;
    /** Null unless the archive names one of the three kinds and holds the data. */
    static std::shared_ptr<KTAuthenticationCredential> fromCoder(KTCoder &coder);
    /** Registers the decoder with KTCoder (done once, on first use of the class's factories or readers). */
    static void registerCodingClass();

private:
    std::optional<QString> value(Kind kind, const QString &key) const;
};

/** One request for a password: what the user typed, whether they cancelled, and who asked. */
class KTFOUNDATION_EXPORT KTPasswordRequestInfo
{
public:
    KTPasswordRequestInfo() = default;
    /** 401 under "HTTPStatusCode" marks basic authentication, 407 a proxy. */
    explicit KTPasswordRequestInfo(const class KTNetworkingError &authenticationError);
    KTPasswordRequestInfo(bool userCanceled, bool isForBasicHTTPAuth, bool isForProxy, QString userName, QString password, QString passwordAdvice,
        std::optional<QVariantList> authenticationCredentials);

    bool userCanceled = false;
    bool isForBasicHTTPAuth = false;
    bool isForProxy = false;
    QString userName;
    QString password;
    QString passwordAdvice;
    std::optional<QVariantList> authenticationCredentials;
};
