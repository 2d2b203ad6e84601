// The log's redaction rules over the texts the web calls really log: URLs built as download URLs are, form
// bodies and multipart fields of the posting calls, JSON and XML replies.

#include <KTWebClientCore/Calls/KTWebFormPostingCall.h>
#include <KTWebClientCore/Calls/KTWebFormURLEncodedRequest.h>
#include <KTWebClientCore/Encodings/KTWebEncodings.h>

#include <KTFoundation/HTTP/KTNetworkLogRedaction.h>

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/Json.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(KTNetworkLogRedaction, URLs)
{
    struct Case
    {
        const char *name;
        QString url;
        QString redacted;
    };
    const Case cases[] = {
        {"user, password and sensitive items", u"https://ann:s3cret@host.example/p?User=ann&page=2&Token=abc"_s,
            u"https://%5Bredacted%5D:%5Bredacted%5D@host.example/p?User=[redacted]&page=2&Token=[redacted]"_s},
        {"apikey and authToken are not sensitive names", u"https://host.example/?apikey=1&authToken=2&Key=3&AUTH=4"_s,
            u"https://host.example/?apikey=1&authToken=2&Key=[redacted]&AUTH=[redacted]"_s},
        {"no query", u"https://host.example/a/b"_s, u"https://host.example/a/b"_s},
        {"not a URL", u"not a url at all %zz"_s, u"not a url at all %zz"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ktRedactedURLString(c.url), c.redacted) << c.name;
}

TEST(KTNetworkLogRedaction, ContentPatterns)
{
    struct Case
    {
        const char *name;
        QString content;
        QStringList secrets;
        QString redacted;
    };
    const Case cases[] = {
        {"a form body", u"user=ann&password=s3cret word&x=1"_s, {}, u"user=[redacted]&password=[redacted] word&x=1"_s},
        {"a JSON member", u"{\"token\": \"abc\", \"n\": 5, \"pass\":1}"_s, {}, u"{token=[redacted], \"n\": 5, \"pass\":1}"_s},
        {"a JSON value with an escaped quote", uR"({"token":"ab\"cd","x":"y"})"_s, {}, uR"({token=[redacted],"x":"y"})"_s},
        {"a secret raw and as a whole XML text", u"<p>a&amp;b</p> a&b"_s, {u"a&b"_s}, u"<p>[password]</p> [password]"_s},
        {"empty content", QString(), {u"x"_s}, QString()},
        {"an empty secret is skipped", u"abc"_s, {QString()}, u"abc"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ktRedactedContent(c.content, c.secrets), c.redacted) << c.name;
}

TEST(KTNetworkLogRedaction, SecretsInEveryPlaceAndForm)
{
    const QStringList secrets {u"p@ss word"_s, u"tok\"en/+&=é"_s, u"<x&y>"_s, u"Pa55w0rd"_s};
    for (const QString &secret : secrets) {
        const QString name = secret.toHtmlEscaped();
        // A download URL built from a template: the secret in the path and under an unlisted query name.
        const QString path
            = u"https://host.example/dl/"_s + stringEncodedForURLParameterValue(secret) + u"/x?code="_s + stringEncodedForURLParameterValue(secret);
        const QString query = u"https://host.example/q?code="_s + stringEncodedForURLQuery(secret);
        const QUrl qtBuilt(u"https://host.example/"_s + secret + u"?code="_s + secret);

        const auto form = KTHTTPRequest::make<KTWebFormURLEncodedRequest>(QUrl(u"https://host.example/"_s));
        form->addRequestParameter(KTWebFormParameter::parameterWithName(u"secret"_s, secret));
        form->addRequestParameter(KTWebFormParameter::parameterWithName(u"note"_s, u"my "_s + secret));
        const auto multipart = KTHTTPRequest::make<KTWebFormPostingCall>(QUrl(u"https://host.example/"_s));
        multipart->addStringFormSection(u"secret"_s, secret);

        platform::Json reply = platform::Json::object();
        reply["session"] = secret.toStdString();
        const QString json = QString::fromUtf8(platform::serializeJson(reply));
        const QString xml = u"<r><s>"_s + secret.toHtmlEscaped() + u"</s><n>is "_s + secret.toHtmlEscaped() + u" here</n></r>"_s;

        const QList<std::pair<const char *, QString>> urls {{"path", path}, {"query", query}, {"URL made by Qt", QString::fromUtf8(qtBuilt.toEncoded())}};
        for (const auto &[place, text] : urls) {
            const QString redacted = ktRedactedURLString(text, {secret});
            EXPECT_FALSE(redacted.contains(secret) || redacted.contains(stringEncodedForURLParameterValue(secret))
                || redacted.contains(stringEncodedForURLQuery(secret)))
                << place << " " << name.toStdString() << ": " << redacted.toStdString();
        }
        const QList<std::pair<const char *, QString>> contents {{"URL-encoded body", QString::fromUtf8(*form->postData())},
            {"form log", form->stringForLoggingRequestContent()}, {"multipart field", QString::fromUtf8(*multipart->postData())}, {"JSON reply", json},
            {"XML reply", xml}};
        for (const auto &[place, text] : contents) {
            const QString redacted = ktRedactedContent(text, {secret});
            for (const QString &form : {secret, wwwFormURLEncodedString(secret.toUtf8()), stringEncodedForWWWFormURLEncoding(secret), secret.toHtmlEscaped()}) {
                if (form.size() > 2) {
                    EXPECT_FALSE(redacted.contains(form)) << place << " " << name.toStdString() << ": " << redacted.toStdString();
                }
            }
            EXPECT_TRUE(redacted.contains(KTRedactedSecretText)) << place << " " << name.toStdString();
        }
    }
}

TEST(KTNetworkLogRedaction, OAuthEndpoints)
{
    auto &defaults = platform::UserDefaults::standard();
    EXPECT_FALSE(ktOAuthEndpointNotice(u"https://accounts.example/o/oauth2/token"_s)) << "no host is built in";
    defaults.setValue(u"KTGoogleOAuthHost"_s, u"accounts.example"_s);
    defaults.setValue(u"KTTumblrHost"_s, u"www.tumblr.example"_s);
    EXPECT_EQ(ktOAuthEndpointNotice(u"https://accounts.example/o/oauth2/token"_s), u"[Google authentication tokens are not logged for security reasons]"_s);
    EXPECT_EQ(ktOAuthEndpointNotice(u"https://www.tumblr.example/oauth/access_token?x=1"_s),
        u"[Tumblr xAuth authentication details are not logged for security reasons]"_s);
    EXPECT_FALSE(ktOAuthEndpointNotice(u"https://accounts.example/other"_s));
    defaults.removeObject(u"KTGoogleOAuthHost"_s);
    defaults.removeObject(u"KTTumblrHost"_s);
}
