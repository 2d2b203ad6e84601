#include "KTNetworkLogRedaction.h"

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/Json.h>
#include <Platform/Core/Text/Regex.h>

#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString KTRedactedText = u"[redacted]"_s;
const QString KTRedactedSecretText = u"[password]"_s;

namespace
{

const QString PairTemplate = u"$1=[redacted]"_s;

QString percentEncoded(const QString &text, const QByteArray &kept)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kept));
}

QString wwwFormEncoded(const QString &text, const QByteArray &kept)
{
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text, kept + ' '));
    encoded.replace(u' ', u'+');
    return encoded;
}

/** The text form encoding of form field names: only a few characters and controls escaped, non-ASCII kept. */
QString wwwFormTextEncoded(const QString &text)
{
    static const QString escaped = u"\"/?&=+<>#%{}|\\^[]`"_s;
    QString result;
    for (const QChar c : text) {
        if (c == u' ') {
            result += u'+';
        } else if (escaped.contains(c) || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            for (const char byte : QString(c).toUtf8())
                result += u'%' + QString::number(quint8(byte), 16).toUpper().rightJustified(2, u'0');
        } else {
            result += c;
        }
    }
    return result;
}

QString xmlEscaped(const QString &text)
{
    QString escaped = text;
    escaped.replace(u"&"_s, u"&amp;"_s);
    escaped.replace(u"<"_s, u"&lt;"_s);
    escaped.replace(u">"_s, u"&gt;"_s);
    escaped.replace(u"\""_s, u"&quot;"_s);
    escaped.replace(u"'"_s, u"&apos;"_s);
    return escaped;
}

QString jsonEscaped(const QString &text)
{
    const QString quoted = QString::fromUtf8(platform::serializeJson(platform::toJson(text)));
    return quoted.mid(1, quoted.size() - 2);
}

const platform::Regex &pairPattern()
{
    static const platform::Regex pattern
        = *platform::Regex::make(u"(?i)\\b(password|pass|pwd|token|access_token|refresh_token|authorization|username|user)=([^&\\s]+)"_s);
    return pattern;
}

const platform::Regex &memberPattern()
{
    // A value may hold escaped characters, an escaped quote among them: the value runs to its real end.
    static const platform::Regex pattern = *platform::Regex::make(
        u"(?i)\"(password|pass|pwd|token|access_token|refresh_token|authorization|username|user)\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)+)\""_s);
    return pattern;
}

} // namespace

const QStringList &ktSensitiveQueryParameterNames()
{
    static const QStringList names {u"access_token"_s, u"auth"_s, u"authorization"_s, u"key"_s, u"pass"_s, u"password"_s, u"pwd"_s, u"refresh_token"_s,
        u"token"_s, u"username"_s, u"user"_s};
    return names;
}

QStringList ktLoggedFormsOfSecret(const QString &secret)
{
    if (secret.isEmpty())
        return {};
    const QString forms[] = {
        secret,
        percentEncoded(secret, "-_.!~*'()"), // a URL parameter value, as download URLs are built
        percentEncoded(secret, "-._~!$&'()*+,;=:@/?"), // URL query text
        percentEncoded(secret, "!$'()*,;:@/"), // a path segment or query value as the URL rules write it
        percentEncoded(secret, "!$&'()*+,;=:@"), // a path segment with its sub-delimiters kept
        percentEncoded(secret, "!$&'()*+,;=:@/"), // a path as the URL rules write it
        wwwFormEncoded(secret, "-._"), // a form body's value
        wwwFormEncoded(secret, "-._~!*'()"),
        wwwFormTextEncoded(secret), // a form field's name
        xmlEscaped(secret),
        jsonEscaped(secret),
    };
    QStringList distinct;
    for (const QString &form : forms) {
        if (!form.isEmpty() && !distinct.contains(form))
            distinct.append(form);
    }
    // Longer forms first, so a form that holds another is replaced whole.
    std::stable_sort(distinct.begin(), distinct.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return distinct;
}

QString ktRedactSecrets(const QString &text, const QStringList &secrets)
{
    if (text.isEmpty())
        return text;
    QStringList forms;
    for (const QString &secret : secrets) {
        for (const QString &form : ktLoggedFormsOfSecret(secret)) {
            if (!forms.contains(form))
                forms.append(form);
        }
    }
    std::stable_sort(forms.begin(), forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString result = text;
    for (const QString &form : std::as_const(forms))
        result.replace(form, KTRedactedSecretText);
    return result;
}

QString ktRedactedURLString(const QString &urlText, const QStringList &secrets)
{
    QString redacted = urlText;
    const QUrl url(urlText, QUrl::StrictMode);
    if (url.isValid()) {
        QUrl rebuilt = url;
        if (!rebuilt.userName().isEmpty())
            rebuilt.setUserName(KTRedactedText);
        if (!rebuilt.password().isEmpty())
            rebuilt.setPassword(KTRedactedText);
        if (rebuilt.hasQuery()) {
            QUrlQuery query(rebuilt);
            const auto items = query.queryItems(QUrl::FullyEncoded);
            if (!items.isEmpty()) {
                QList<QPair<QString, QString>> redactedItems;
                for (const auto &[name, value] : items) {
                    const QString decodedName = QUrl::fromPercentEncoding(name.toUtf8());
                    const bool sensitive = ktSensitiveQueryParameterNames().contains(decodedName.toLower());
                    redactedItems.append({name, sensitive ? KTRedactedText : value});
                }
                QUrlQuery rebuiltQuery;
                rebuiltQuery.setQueryItems(redactedItems);
                rebuilt.setQuery(rebuiltQuery.query(QUrl::FullyEncoded), QUrl::StrictMode);
            }
        }
        if (rebuilt.isValid())
            redacted = QString::fromUtf8(rebuilt.toEncoded());
    }
    return ktRedactSecrets(redacted, secrets);
}

QString ktRedactedContent(const QString &content, const QStringList &secrets)
{
    if (content.isEmpty())
        return content;
    QString redacted = ktRedactSecrets(content, secrets);
    redacted = pairPattern().stringByReplacingMatches(redacted, PairTemplate);
    redacted = memberPattern().stringByReplacingMatches(redacted, PairTemplate);
    return redacted;
}

std::optional<QString> ktOAuthEndpointNotice(const QString &redactedRequestURLText)
{
    auto &defaults = platform::UserDefaults::standard();
    const QString google = defaults.stringForKey(u"KTGoogleOAuthHost"_s).value_or(QString());
    if (!google.isEmpty() && redactedRequestURLText.contains(google + u"/o/oauth2/token"_s))
        return u"[Google authentication tokens are not logged for security reasons]"_s;
    const QString tumblr = defaults.stringForKey(u"KTTumblrHost"_s).value_or(QString());
    if (!tumblr.isEmpty() && redactedRequestURLText.contains(tumblr + u"/oauth/access_token"_s))
        return u"[Tumblr xAuth authentication details are not logged for security reasons]"_s;
    return std::nullopt;
}
