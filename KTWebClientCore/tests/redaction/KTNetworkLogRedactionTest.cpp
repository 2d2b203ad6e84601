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

TEST(KTNetworkLogRedaction, CredentialPairsAndMembersWhereverTheyStand)
{
    struct Case
    {
        const char *name;
        QString content;
        QString redacted;
    };
    const Case cases[] = {
        {"a pair at the start, the longest name", u"access_token=abc&x=1"_s, u"access_token=[redacted]&x=1"_s},
        {"any letter case, a value holding =", u"a PassWord=b=c&token=d"_s, u"a PassWord=[redacted]&token=[redacted]"_s},
        {"a name glued to a word or an underscore is no name", u"xpassword=1 my_token=2 pass_word=3"_s, u"xpassword=1 my_token=2 pass_word=3"_s},
        {"a name that is only the end of another", u"ausername=1&n_user=2&User=3"_s, u"ausername=1&n_user=2&User=[redacted]"_s},
        {"equals signs without names", QString(u"=a"_s).repeated(50) + u"&pwd=z"_s, QString(u"=a"_s).repeated(50) + u"&pwd=[redacted]"_s},
        {"members with white space and line breaks", u"{\"Token\" \t:\n \"v\",\n\"user\":\"ann\"}"_s, u"{Token=[redacted],\nuser=[redacted]}"_s},
        {"a member after a colon that is none", u"{\"a\": \"x:y\", \"pwd\": \"z\"}"_s, u"{\"a\": \"x:y\", pwd=[redacted]}"_s},
        {"a member whose value ends where another name begins", u"{\"token\": \"x\"user\": \"pass\": \"y\"}"_s, u"{token=[redacted]user\": pass=[redacted]}"_s},
        {"a quoted name with no colon, a value that never ends", u"\"token\" \"x\" {\"token\": \"abc"_s, u"\"token\" \"x\" {\"token\": \"abc"_s},
        {"non-ASCII text around the names", u"é password=ü {\"ñtoken\": \"x\", \"token\": \"日本\"}"_s,
            u"é password=[redacted] {\"ñtoken\": \"x\", token=[redacted]}"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ktRedactedContent(c.content, {}), c.redacted) << c.name;
}

TEST(KTNetworkLogRedaction, OverlappingSecretsAreHiddenWhole)
{
    struct Case
    {
        const char *name;
        QString content;
        QStringList secrets;
        QString redacted;
    };
    const Case cases[] = {
        {"two secrets overlapping", u"xxabcdefghiyy"_s, {u"abcdef"_s, u"defghi"_s}, u"xx[password]yy"_s},
        {"a secret repeating itself", u"<aaaaa>"_s, {u"aaa"_s}, u"<[password]>"_s},
        {"a short secret inside a long one", u"1 abc 2 xabcx"_s, {u"abc"_s, u"xabcx"_s}, u"1 [password] 2 [password]"_s},
        {"secrets side by side stay apart", u"abcdef"_s, {u"abc"_s, u"def"_s}, u"[password][password]"_s},
        {"a one-character secret", u"a-b-a"_s, {u"a"_s}, u"[password]-b-[password]"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ktRedactSecrets(c.content, c.secrets), c.redacted) << c.name;
}

TEST(KTNetworkLogRedaction, VeryLongValuesAreHiddenAndSoIsEverythingAfterThem)
{
    // Values of a few hundred kilobytes, and values of up to a million escapes (escaped quotes and backslashes):
    // more than a pattern's matcher could keep of its backtracking if it kept some for each character or escape.
    const QString longValue(400'000, u'v');
    for (const qsizetype escapeCount : {20'000, 1'000'000}) {
        const QString escapes = QString(u"\\\"\\\\"_s).repeated(escapeCount / 2) + u"tail"_s;
        const QString content = u"{\"token\": \""_s + longValue + u"\", \"password\": \""_s + escapes + u"\", \"n\": \"token=abc\"}"_s;
        // A pair's value runs to the next "&" or white space, the closing quote and brace included.
        const QString redacted = ktRedactedContent(content, {});
        EXPECT_TRUE(redacted == u"{token=[redacted], password=[redacted], \"n\": \"token=[redacted]"_s)
            << escapeCount << " escapes: " << redacted.left(100).toStdString() << "…";
    }
    const QString pair = u"a=1&password="_s + QString(1'000'000, u'p') + u"&b=2"_s;
    EXPECT_EQ(ktRedactedContent(pair, {}), u"a=1&password=[redacted]&b=2"_s);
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
