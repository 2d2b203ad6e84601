/*
 * Checks the error, logging and credential types that surround an HTTP request, by building values
 * directly and comparing their codes, texts and stored data; no request is sent. Errors come from
 * a code, an HTTP status, a session error or a legacy dictionary, and each route has its own rules
 * for the text shown and the text logged. Logging events are checked for how they look up
 * diagnostics and turn values into text. Credentials go through their dictionary form and an
 * archive, and the status kept in an error decides what kind of password request it leads to.
 */
#include <KTFoundation/Authentication/KTAuthenticationCredential.h>
#include <KTFoundation/HTTP/KTNetworkLogging.h>
#include <KTFoundation/HTTP/KTNetworkingError.h>
#include <KTFoundation/Preferences/KTKeyedArchiving.h>

#include <Platform/Network/URLError.h>

#include <gtest/gtest.h>

#include <QUrl>

using namespace Qt::StringLiterals;

TEST(KTNetworkingError, CodesAndDescriptions)
{
    struct Case
    {
        const char *name;
        KTNetworkingError error;
        long code;
        QString description;
    };
    // Statuses 401 and 403 become code 200, while 404 and 407 become 202 with the status in the
    // user info. Text passed in with a status does not show up in the description. The time-out is
    // cut, not rounded: 90.9 reads as 90 seconds. A 202 made without a status reads as response
    // code 0, and a code with no text of its own, such as 203, falls back to the unknown error
    // text.
    const Case cases[] = {
        {"no host", KTNetworkingError::networkingErrorWithCode(103), 103, u"Error getting the host from the URL"_s},
        {"401", KTNetworkingError::httpErrorWithStatusCode(401, u"ignored"_s), 200, u"Authentication failed."_s},
        {"403", KTNetworkingError::httpErrorWithStatusCode(403, std::nullopt), 200, u"Authentication failed."_s},
        {"407", KTNetworkingError::httpErrorWithStatusCode(407, std::nullopt), 202, u"Unexpected response code 407"_s},
        {"404", KTNetworkingError::httpErrorWithStatusCode(404, u"page text"_s), 202, u"The specified URL could not be found (HTTP status 404)."_s},
        {"status without number", KTNetworkingError::networkingErrorWithCode(202), 202, u"Unexpected response code 0"_s},
        {"time-out of 90.9 seconds", KTNetworkingError::networkingErrorWithCode(204, {{KTNetworkingErrorTimeoutDurationKey, 90.9}}), 204,
            u"timed out after 90 seconds"_s},
        {"unused 203", KTNetworkingError::networkingErrorWithCode(203), 203, u"Unknown request error, code: 203"_s},
        {"untrusted certificate",
            KTNetworkingError::networkingErrorWithSessionDataTaskError(platform::urlError(platform::URLErrorCode::ServerCertificateUntrusted)), 201,
            u"A secure connection could not be established. Your site may be configured with an encryption certificate that is not trusted by this device."_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.error.code(), c.code) << c.name;
        EXPECT_EQ(c.error.localizedDescription(), c.description) << c.name;
        // The log text is the description behind a fixed prefix, whichever route made the error.
        EXPECT_EQ(c.error.localizedDescriptionForLogging(), u"Networking error: "_s + c.description) << c.name;
    }

    // The message given with a status is kept in the user info even though localizedDescription
    // passes over it. Without one, a text is made from the number, as in HTTP Error 403.
    const auto forbidden = KTNetworkingError::httpErrorWithStatusCode(403, std::nullopt);
    EXPECT_EQ(forbidden.userInfo().value(platform::Error::LocalizedDescriptionKey).toString(), u"HTTP Error 403"_s);
    const auto notFound = KTNetworkingError::httpErrorWithStatusCode(404, u"page text"_s);
    EXPECT_EQ(notFound.userInfo().value(platform::Error::LocalizedDescriptionKey).toString(), u"page text"_s);

    // A certificate failure is turned into this type's own code 201, and the session's error stays
    // reachable as the underlying error with its code -1202.
    const auto tls = KTNetworkingError::networkingErrorWithSessionDataTaskError(platform::urlError(platform::URLErrorCode::ServerCertificateUntrusted));
    // Has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(tls.underlyingError());
    EXPECT_EQ(tls.underlyingError()->code(), -1202);

    // A foreign error keeps domain and code only; its description is the session's fixed text.
    const auto offline = KTNetworkingError::networkingErrorWithSessionDataTaskError(platform::urlError(platform::URLErrorCode::NotConnectedToInternet));
    EXPECT_EQ(offline.domain(), platform::URLErrorDomain);
    EXPECT_EQ(offline.code(), -1009);
    EXPECT_TRUE(offline.userInfo().isEmpty());
    EXPECT_EQ(offline.localizedDescriptionForLogging(), u"Networking error: The Internet connection appears to be offline."_s);

    EXPECT_TRUE(KTNetworkingError::userCancelledError().code() == 3072);
}

TEST(KTNetworkingError, LegacyDictionary)
{
    // An empty dictionary means no error, just as an absent one does.
    EXPECT_FALSE(KTNetworkingError::errorWithLegacyErrorDictionary(QVariantMap()));
    EXPECT_FALSE(KTNetworkingError::errorWithLegacyErrorDictionary(std::nullopt));

    // A fault gets code -2 whatever QKFaultCode says; the 4 from the dictionary turns up only in
    // the text.
    const auto fault
        = KTNetworkingError::errorWithLegacyErrorDictionary(QVariantMap {{u"QKFault"_s, true}, {u"QKFaultCode"_s, 4}, {u"QKFaultString"_s, u"Bad login"_s}});
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->code(), -2);
    EXPECT_TRUE(fault->isFaultError());
    EXPECT_FALSE(fault->isDownloadError());
    const QString logged = u"--Fault Error--\nFault code: 4\nFault string: Bad login"_s;
    EXPECT_EQ(fault->localizedDescriptionForLogging(), u"Networking error: "_s + logged);
    EXPECT_EQ(fault->localizedDescription(), logged);
    // This form returns the bare fault string, without the heading and code that the other two
    // descriptions include.
    EXPECT_EQ(fault->localizedDescriptionFromLegacyDictionary(), u"Bad login"_s);

    // Without a QKStatusCode the status is -1, and the message then says that the server did not
    // respond. With 500 present, the message names that number instead.
    EXPECT_EQ(KTNetworkingError::statusCodeForError({{u"QKDownloadError"_s, true}}), -1);
    EXPECT_EQ(KTNetworkingError::errorMessageForSpecifiedErrorType({{u"QKDownloadError"_s, true}}), u"the server did not respond."_s);
    EXPECT_EQ(
        KTNetworkingError::errorMessageForSpecifiedErrorType({{u"QKDownloadError"_s, true}, {u"QKStatusCode"_s, 500}}), u"unexpected response code 500."_s);
    // The no-data flag goes before the status: 500 is still in the dictionary but is not
    // mentioned.
    EXPECT_EQ(KTNetworkingError::errorMessageForSpecifiedErrorType({{u"QKDownloadError"_s, true}, {u"QKStatusCode"_s, 500}, {u"QKNoDataError"_s, true}}),
        u"empty response."_s);
    EXPECT_EQ(
        KTNetworkingError::errorMessageForSpecifiedErrorType({{u"QKParseError"_s, true}, {u"QKParseErrorTitle"_s, u"T"_s}, {u"QKParseErrorMessage"_s, u"M"_s}}),
        u"T: M"_s);

    // The template depends on the error: a fault blames the server, a plain 202 only says that an
    // error occurred. Both leave %command% and %weblog% for errorMessageFromTemplate to fill in.
    EXPECT_EQ(KTNetworkingError::baseTemplateForPresentingError(*fault), u"Can\u2019t %command% for %weblog% because the server reported an error: "_s);
    EXPECT_EQ(KTNetworkingError::baseTemplateForPresentingError(KTNetworkingError::networkingErrorWithCode(202)),
        u"Can\u2019t %command% for %weblog% because an error occurred: "_s);
    // The command is put into lower case to fit the middle of a sentence, so Post becomes post,
    // while the weblog name keeps its capitals.
    EXPECT_EQ(KTNetworkingError::errorMessageFromTemplate(u"Can't %command% for %weblog%"_s, u"Blog"_s, u"Post"_s), u"Can't post for Blog"_s);
    // An absent weblog name leaves its placeholder standing; it is not replaced with empty text.
    EXPECT_EQ(KTNetworkingError::errorMessageFromTemplate(u"%command% %weblog%"_s, std::nullopt, u"Post"_s), u"post %weblog%"_s);
}

TEST(KTNetworkLogging, EventsAndDiagnostics)
{
    KTNetworkLoggingEvent event(KTNetworkLoggingEventPhase::request, u"content"_s, std::nullopt);
    EXPECT_FALSE(event.eventContentIsRedacted);
    EXPECT_TRUE(event.diagnostics.isEmpty());
    auto first = std::make_shared<KTNetworkEventDiagnostic>(
        KTNetworkLoggingDiagnosticName::requestURL, u"Request URL"_s, QVariant(QUrl(u"https://example.org/a b"_s)));
    // Shares its name with the first diagnostic on purpose. Both are kept and the lookup returns
    // the one added earlier, so removing the first brings this one into view.
    auto second = std::make_shared<KTNetworkEventDiagnostic>(KTNetworkLoggingDiagnosticName::requestURL, u"Request URL"_s, QVariant(u"other"_s));
    event.addDiagnostic(first);
    event.addDiagnostic(second);
    EXPECT_EQ(event.diagnostic(KTNetworkLoggingDiagnosticName::requestURL), first);
    // A URL is written in its encoded form, so the space in the path becomes %20.
    EXPECT_EQ(first->stringValue(), u"https://example.org/a%20b"_s);
    event.removeDiagnostic(first);
    EXPECT_EQ(event.diagnostic(KTNetworkLoggingDiagnosticName::requestURL), second);

    EXPECT_EQ(KTNetworkEventDiagnostic(u"x"_s, u"X"_s, 404).stringValue(), u"404"_s);
    // A value with no text form, such as a list, is treated like an invalid one: both give the
    // placeholder, not an empty string.
    EXPECT_EQ(KTNetworkEventDiagnostic(u"x"_s, u"X"_s, QVariantList {1, 2}).stringValue(), u"<missing value>"_s);
    EXPECT_EQ(KTNetworkEventDiagnostic(u"x"_s, u"X"_s, QVariant()).stringValue(), u"<missing value>"_s);

    EXPECT_EQ(ktNetworkLoggingDiagnosticName(u"com.fenwary.ktfoundation.kthttprequest.url"_s), KTNetworkLoggingDiagnosticName::requestURL);
    // Names are matched with letter case, so URL in capitals finds nothing.
    EXPECT_FALSE(ktNetworkLoggingDiagnosticName(u"com.fenwary.ktfoundation.kthttprequest.URL"_s));
}

TEST(KTAuthenticationCredential, KindsArchivesAndPasswordRequests)
{
    const auto pair = KTAuthenticationCredential::usernamePassword(u"ann"_s, QString());
    EXPECT_EQ(pair->username(), u"ann"_s);
    // The password is optional, and an empty optional would not equal an empty string. The check
    // therefore tells a blank password from a missing one.
    EXPECT_EQ(pair->password(), QString()) << "an empty password is a password";
    EXPECT_FALSE(pair->oauthV2AccessToken());

    // Values passed as nullopt stay absent and do not turn into empty strings, as the two checks
    // that follow show.
    const auto oauth2 = KTAuthenticationCredential::oauthV2(std::nullopt, std::nullopt, std::nullopt, u"access"_s, u"refresh"_s);
    EXPECT_FALSE(oauth2->username());
    EXPECT_FALSE(oauth2->oauthV2ClientID());
    EXPECT_EQ(oauth2->oauthV2AccessToken(), u"access"_s);
    const auto dictionary = oauth2->credentialDictionary();
    ASSERT_TRUE(dictionary);
    // Only the two tokens that were given have a key; the three absent values leave none. The
    // exact key strings are part of the check, so renaming one fails here.
    EXPECT_EQ(dictionary->keys(), (QStringList {u"kKTAuthenticationOAuthV1AccessToken"_s, u"kKTAuthenticationOAuthV1RefreshToken"_s}));

    const auto oauth1 = KTAuthenticationCredential::oauthV1(u"client"_s, u"token"_s, u"secret"_s);
    EXPECT_EQ(oauth1->credentialDictionary()->value(u".authenticationOAuthV1Token"_s).toString(), u"token"_s);
    EXPECT_EQ(KTAuthenticationCredential::rawValue(KTAuthenticationCredential::Kind::authenticationKindOAuthV2TokenSet),
        u"com.fenwary.KTAuthentication.OAuthV2RefreshToken"_s);

    // The archive round trip, and an archive naming a kind that does not exist.
    pair->credentialUsageNotes = u"daily puzzles"_s;
    // The credential is wrapped as a KTCodingObject inside a variant, which is the form the
    // archiver takes and also the form that comes back.
    const auto archive = ktArchivedDataWithRootObject(QVariant::fromValue(KTCodingObject(pair)));
    ASSERT_TRUE(archive);
    const auto back = ktUnarchivedObjectOfClass(KTAuthenticationCredential::CodingClassName, *archive);
    ASSERT_TRUE(back);
    // The variant holds a pointer to the general coding type, so a cast is needed to reach the
    // credential's fields. It gives null if the decoder built another class.
    const auto restored = std::dynamic_pointer_cast<KTAuthenticationCredential>(back->value<KTCodingObject>());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->credentialKind, pair->credentialKind);
    EXPECT_EQ(restored->credentialData, pair->credentialData);
    EXPECT_EQ(restored->credentialUsageNotes, u"daily puzzles"_s);

    auto foreign = std::make_shared<KTAuthenticationCredential>(*pair);
    // Poses as a credential by returning its class name, but writes a kind that no credential has.
    // Unarchiving therefore gets as far as the credential's own decoding, which must refuse it and
    // not return a half-filled object.
    class Foreign : public KTSecureCoding
    {
    public:
        QString codingClassName() const override { return KTAuthenticationCredential::CodingClassName; }
        void encodeWithCoder(KTCoder &coder) const override
        {
            coder.encodeObject(u"com.example.Other"_s, u"credentialKind"_s);
            coder.encodeObject(QByteArray("x"), u"credentialData"_s);
        }
    };
    const auto foreignArchive = ktArchivedDataWithRootObject(QVariant::fromValue(KTCodingObject(std::make_shared<Foreign>())));
    ASSERT_TRUE(foreignArchive);
    EXPECT_FALSE(ktUnarchivedObjectOfClass(KTAuthenticationCredential::CodingClassName, *foreignArchive));

    // The error code is 200 in each row, so only the status in the user info can make the
    // difference: 401 asks for a Basic password, 407 for a proxy password, and 403 sets neither
    // flag.
    for (const auto &[status, basic, proxy] : {std::tuple {401, true, false}, {403, false, false}, {407, false, true}}) {
        const KTPasswordRequestInfo info(KTNetworkingError::networkingErrorWithCode(200, {{KTNetworkingErrorUserInfoStatusCodeKey, status}}));
        EXPECT_EQ(info.isForBasicHTTPAuth, basic) << status;
        EXPECT_EQ(info.isForProxy, proxy) << status;
    }
}
