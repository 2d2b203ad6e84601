/*
 * Makes, checks and rewrites web addresses held as text. Both the validity check and the https
 * upgrade rely on ktURLWithUnicodeString to turn text into a QUrl, so they accept the same
 * addresses. The upgrade fetches its host list from the user defaults on each call and hands back
 * its input when a step fails. Query parsing works on the plain text and needs no valid URL.
 */
#include "KTURLStringUtilities.h"

#include <KTFoundation/Logging.h>
#include <KTFoundation/Strings/KTStringUtilities.h>

#include <Platform/Core/Defaults/UserDefaults.h>

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace
{

// Percent-decoding that gives up (answers the text unchanged) on a malformed escape or bytes that are not UTF-8.
QString percentDecodedOrUnchanged(const QString &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'%') {
            bytes += QString(text.at(i)).toUtf8();
            continue;
        }
        bool ok = false;
        const int value = i + 2 < text.size() ? text.mid(i + 1, 2).toInt(&ok, 16) : 0;
        if (!ok || text.mid(i + 1, 2).contains(u'+') || text.mid(i + 1, 2).contains(u'-'))
            return text;
        bytes += char(value);
        i += 2;
    }
    // Bytes that are not UTF-8 decode to U+FFFD, which encodes back to other bytes, so the round
    // trip detects them: "%FF" stays "%FF", while "%C3%A9" becomes "é".
    const QString decoded = QString::fromUtf8(bytes);
    return decoded.toUtf8() == bytes ? decoded : text;
}

} // namespace

std::optional<QUrl> ktURLWithUnicodeString(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    // The encoded form carries the host in its ASCII form; read back, the URL keeps it so.
    const QByteArray encoded = url.toEncoded(QUrl::FullyEncoded);
    // A host without an ASCII form makes the whole text count as no URL. An address with no host
    // at all passes this test.
    if (!url.host().isEmpty() && QUrl::toAce(url.host()).isEmpty())
        return std::nullopt;
    const QUrl result = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

bool ktIsValidWebURLString(const QString &text)
{
    const qsizetype marker = text.indexOf(u"://"_s);
    return marker >= 0 && marker + 3 < text.size() && ktURLWithUnicodeString(text).has_value();
}

bool ktIsValidEmailString(const QString &text)
{
    const qsizetype at = text.indexOf(u'@');
    return at > 0 && at < text.size() - 1;
}

QMap<QString, QString> ktQueryParametersFromURLString(const QString &text)
{
    const qsizetype question = text.indexOf(u'?');
    // A "?" at the very end has no query after it, so the whole text is split instead.
    const QString query = question >= 0 && question + 1 < text.size() ? text.mid(question + 1) : text;
    QMap<QString, QString> parameters;
    // Splitting comes before decoding, so an escaped "&" or "=" stays part of its key or value.
    // Only the first "=" divides a piece: "k=a=b" gives "k" the value "a=b".
    for (const QString &piece : query.split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            continue;
        parameters.insert(percentDecodedOrUnchanged(piece.left(equals)), percentDecodedOrUnchanged(piece.mid(equals + 1)));
    }
    return parameters;
}

QString ktCanonicalURLString(const QString &text)
{
    const QString trimmed = ktStringByTrimmingWhitespaceAndNewlines(text);
    if (trimmed.contains(u"://"_s))
        return trimmed;
    return u"https://"_s + trimmed;
}

QList<KTHTTPSUpgradeHost> ktHTTPSUpgradeHosts()
{
    QList<KTHTTPSUpgradeHost> hosts;
    const auto entries = platform::UserDefaults::standard().arrayForKey(u"KTHTTPSUpgradeHosts"_s).value_or(QVariantList());
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        const QString host = map.value(u"host"_s).toString().toLower();
        // An entry that is not a dictionary converts to an empty map, so it is dropped here too.
        if (!host.isEmpty())
            hosts.append({host, map.value(u"exactOnly"_s).toBool()});
    }
    return hosts;
}

QString ktURLStringRequiringHTTPSIfNeeded(const QString &text)
{
    if (!text.startsWith(u"http://"_s, Qt::CaseInsensitive))
        return text;
    const auto url = ktURLWithUnicodeString(text);
    if (!url || url->host().isEmpty())
        return text;
    const QString host = url->host().toLower();
    bool listed = false;
    for (const KTHTTPSUpgradeHost &entry : ktHTTPSUpgradeHosts()) {
        // Both sides are in lower case by now. The added dot keeps the match on a label border:
        // for "example.com", "a.example.com" matches and "notexample.com" does not.
        if (host == entry.host || (!entry.exactOnly && host.endsWith(u'.' + entry.host))) {
            listed = true;
            break;
        }
    }
    if (!listed)
        return text;
    QUrl upgraded = *url;
    upgraded.setScheme(u"https"_s);
    if (!upgraded.isValid()) {
        // The address is named without its user information, which may hold a password.
        qCWarning(lcKTFoundation).noquote() << "Failed to reconstruct URL" << url->adjusted(QUrl::RemoveUserInfo).toString();
        return text;
    }
    // The result is the fully encoded form, so non-ASCII characters of the input come back
    // escaped, not just the scheme changed.
    return QString::fromUtf8(upgraded.toEncoded(QUrl::FullyEncoded));
}
