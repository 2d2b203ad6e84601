#include "KTNetworkLogRedaction.h"

#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/PropertyList/Json.h>
#include <Platform/Core/Text/Regex.h>

#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <bitset>
#include <unordered_map>
#include <vector>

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

// The names whose values the two credential patterns hide, compared without regard to case; the longest first,
// which is the order in which names that end at the same place begin. (No two of them fit one place, so their
// order in the patterns changes no match.)
const std::array<QLatin1StringView, 9> CredentialNames
    = {"authorization"_L1, "refresh_token"_L1, "access_token"_L1, "password"_L1, "username"_L1, "token"_L1, "pass"_L1, "user"_L1, "pwd"_L1};
constexpr qsizetype LongestCredentialName = 13;

QString credentialNameAlternatives()
{
    QStringList names;
    for (const QLatin1StringView name : CredentialNames)
        names.append(name);
    return names.join(u'|');
}

const platform::Regex &pairPattern()
{
    static const platform::Regex pattern = *platform::Regex::make(u"(?i)\\b("_s + credentialNameAlternatives() + u")=([^&\\s]+)"_s);
    return pattern;
}

const platform::Regex &memberNamePattern()
{
    // The name, the colon and the value's opening quote; the value is scanned by jsonStringValueEnd(), since a
    // matcher keeps some backtracking state for each escape a value holds and gives up (so hides nothing) past a
    // few hundred thousand of them.
    static const platform::Regex pattern = *platform::Regex::make(u"(?i)\"("_s + credentialNameAlternatives() + u")\"\\s*:\\s*\""_s);
    return pattern;
}

/**
 * Where the JSON string value that begins at `from` (just after its opening quote) ends: the index of its closing
 * quote, or -1 when the value is empty or never closed. Escaped characters, escaped quotes among them, belong to
 * the value, so the value runs to its real end.
 */
qsizetype jsonStringValueEnd(QStringView text, qsizetype from)
{
    for (qsizetype at = from; at < text.size(); ++at) {
        if (text[at] == u'"')
            return at > from ? at : -1;
        if (text[at] == u'\\')
            ++at;
    }
    return -1;
}

/**
 * The places in [earliest, end) where a credential name that ends at `end` could begin, in order. Text of ASCII
 * characters must spell a name. Other characters may fold to a name's letters (the long s, the Kelvin sign, the
 * sharp s), so once one is met among the characters a name would cover, every place whose first character could
 * begin a name is kept for the pattern to decide.
 */
void addCredentialNameStarts(QStringView text, qsizetype earliest, qsizetype end, std::vector<qsizetype> &starts)
{
    const qsizetype from = std::max(earliest, end - LongestCredentialName);
    if (from >= end)
        return;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c; };
    const size_t found = starts.size();
    bool folding = false;
    for (const QLatin1StringView name : CredentialNames) {
        // Compared from the end, where most places differ at once; a name longer than the room still looks at
        // every character there, so no character that could fold into it goes unseen.
        const qsizetype compared = std::min(name.size(), end - from);
        qsizetype matched = 0;
        while (matched < compared) {
            const char16_t c = text[end - 1 - matched].unicode();
            if (c >= 0x80) {
                folding = true;
                break;
            }
            if (lower(c) != char16_t(name[name.size() - 1 - matched].unicode()))
                break;
            ++matched;
        }
        if (folding)
            break;
        if (matched == name.size())
            starts.push_back(end - name.size());
    }
    if (!folding)
        return;
    starts.resize(found);
    for (qsizetype at = from; at < end; ++at) {
        const char16_t c = text[at].unicode();
        if (c >= 0x80 || std::any_of(CredentialNames.begin(), CredentialNames.end(), [&](QLatin1StringView name) { return lower(c) == name[0].unicode(); }))
            starts.push_back(at);
    }
}

/** Where a "name=value" pair could begin: just before an "=". */
std::vector<qsizetype> pairStarts(QStringView text)
{
    std::vector<qsizetype> starts;
    qsizetype searchedTo = 0;
    for (qsizetype equals = text.indexOf(u'='); equals >= 0; equals = text.indexOf(u'=', equals + 1)) {
        // A name holds no "=", so the pair whose "=" this is begins after the previous one.
        addCredentialNameStarts(text, searchedTo, equals, starts);
        searchedTo = equals + 1;
    }
    return starts;
}

/** Where a JSON member "name": "value" could begin: at the quote before a name that a colon follows. */
std::vector<qsizetype> memberStarts(QStringView text)
{
    std::vector<qsizetype> starts;
    std::vector<qsizetype> names;
    for (qsizetype colon = text.indexOf(u':'); colon >= 0; colon = text.indexOf(u':', colon + 1)) {
        qsizetype quote = colon - 1;
        while (quote >= 0 && text[quote].isSpace())
            --quote;
        if (quote < 1 || text[quote] != u'"')
            continue;
        names.clear();
        addCredentialNameStarts(text, 0, quote, names);
        for (const qsizetype name : names) {
            if (name > 0 && text[name - 1] == u'"')
                starts.push_back(name - 1);
        }
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

/** `text` with the pattern's matches replaced by `templ`, the pattern tried only where a match can begin. */
QString replaceMatchesBeginningAt(const platform::Regex &pattern, const QString &text, const std::vector<qsizetype> &starts, const QString &templ)
{
    const std::vector<platform::RegexMatch> matches = pattern.matchesBeginningAt(text, starts);
    if (matches.empty())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const platform::RegexMatch &match : matches) {
        result += QStringView(text).mid(copied, match.range().location - copied);
        result += pattern.replacementStringForResult(match, text, templ);
        copied = match.range().end();
    }
    result += QStringView(text).mid(copied);
    return result;
}

/** `text` with each credential member ("name": "value") replaced by "name=[redacted]". */
QString replaceCredentialMembers(const QString &text)
{
    QString result;
    qsizetype copied = 0;
    for (const qsizetype start : memberStarts(text)) {
        // A start inside the value of a member replaced before it is passed over, as in a search of the whole
        // text. Each start is tried on its own: a name matched inside a value may hide the start of the next
        // member from a search that goes on after it.
        if (start < copied)
            continue;
        const std::vector<platform::RegexMatch> name = memberNamePattern().matchesBeginningAt(text, {start});
        if (name.empty())
            continue;
        const qsizetype end = jsonStringValueEnd(text, name.front().range().end());
        if (end < 0)
            continue;
        if (result.isEmpty())
            result.reserve(text.size());
        result += QStringView(text).mid(copied, start - copied);
        result += memberNamePattern().replacementStringForResult(name.front(), text, PairTemplate);
        copied = end + 1;
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

/**
 * Every logged form of a set of secrets, found in one pass over a text: a log event of a megabyte with twenty
 * secrets in use would otherwise be searched some two hundred times.
 */
class LoggedSecretForms
{
public:
    explicit LoggedSecretForms(const QStringList &secrets)
    {
        QSet<QString> seen;
        for (const QString &secret : secrets) {
            for (const QString &form : ktLoggedFormsOfSecret(secret)) {
                if (!seen.contains(form)) {
                    seen.insert(form);
                    m_forms.push_back(form);
                }
            }
        }
        // Longer forms first, so the first form that matches at a position is the longest there.
        std::stable_sort(m_forms.begin(), m_forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (qsizetype index = 0; index < qsizetype(m_forms.size()); ++index) {
            const QString &form = m_forms[size_t(index)];
            const char16_t first = form.at(0).unicode();
            m_firstUnits.set(first);
            if (form.size() == 1) {
                m_singleUnits.set(first);
            } else {
                const quint32 key = pairKey(first, form.at(1).unicode());
                m_pairFilter.set(key % m_pairFilter.size());
                m_formsByFirstPair[key].push_back(index);
            }
        }
    }

    /**
     * `text` with each stretch that any form covers replaced by one "[password]". Forms that overlap are
     * hidden together, so no part of a longer form is left visible beside a shorter one found first.
     */
    QString redacted(const QString &text) const
    {
        const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
        const qsizetype size = text.size();
        QString result;
        qsizetype copied = 0;
        qsizetype coveredFrom = -1;
        qsizetype coveredTo = -1;
        const auto closeCovered = [&] {
            result += QStringView(text).mid(copied, coveredFrom - copied);
            result += KTRedactedSecretText;
            copied = coveredTo;
            coveredFrom = coveredTo = -1;
        };
        for (qsizetype at = 0; at < size; ++at) {
            if (coveredFrom >= 0 && at >= coveredTo)
                closeCovered();
            if (!m_firstUnits[units[at]])
                continue;
            const qsizetype length = longestFormAt(units, size, at);
            if (length == 0)
                continue;
            if (coveredFrom < 0) {
                if (result.isEmpty())
                    result.reserve(size);
                coveredFrom = at;
            }
            coveredTo = std::max(coveredTo, at + length);
        }
        if (coveredFrom >= 0)
            closeCovered();
        if (copied == 0)
            return text;
        result += QStringView(text).mid(copied);
        return result;
    }

private:
    static quint32 pairKey(char16_t first, char16_t second) { return (quint32(first) << 16) | second; }

    qsizetype longestFormAt(const char16_t *units, qsizetype size, qsizetype at) const
    {
        if (at + 1 < size) {
            const quint32 key = pairKey(units[at], units[at + 1]);
            if (m_pairFilter[key % m_pairFilter.size()]) {
                if (const auto found = m_formsByFirstPair.find(key); found != m_formsByFirstPair.end()) {
                    for (const qsizetype index : found->second) {
                        const QString &form = m_forms[size_t(index)];
                        if (form.size() <= size - at && QStringView(units + at, form.size()) == form)
                            return form.size();
                    }
                }
            }
        }
        return m_singleUnits[units[at]] ? 1 : 0;
    }

    std::vector<QString> m_forms;
    std::bitset<65536> m_firstUnits;
    std::bitset<65536> m_singleUnits;
    // A cheap test of the first two units before the look-up of the forms that start with them.
    std::bitset<65521> m_pairFilter;
    std::unordered_map<quint32, std::vector<qsizetype>> m_formsByFirstPair;
};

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
    if (text.isEmpty() || secrets.isEmpty())
        return text;
    return LoggedSecretForms(secrets).redacted(text);
}

QByteArray ktRedactSecretsInBytes(const QByteArray &bytes, const QStringList &secrets)
{
    if (bytes.isEmpty() || secrets.isEmpty())
        return bytes;
    // Every byte some encoded form covers is marked, then each run of marked bytes becomes one "[password]":
    // forms that overlap are hidden together, as in text.
    std::vector<bool> covered(size_t(bytes.size()), false);
    bool any = false;
    const auto mark = [&](const QByteArray &form) {
        if (form.isEmpty())
            return;
        for (qsizetype at = bytes.indexOf(form); at >= 0; at = bytes.indexOf(form, at + 1)) {
            std::fill(covered.begin() + at, covered.begin() + at + form.size(), true);
            any = true;
        }
    };
    for (const QString &secret : secrets) {
        for (const QString &form : ktLoggedFormsOfSecret(secret)) {
            mark(form.toUtf8());
            // Bytes that are no UTF-8 may be Latin-1 text, where a secret's accented letters are one byte each.
            const bool latin1 = std::all_of(form.cbegin(), form.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
            if (latin1)
                mark(form.toLatin1());
        }
    }
    if (!any)
        return bytes;
    const QByteArray marker = KTRedactedSecretText.toUtf8();
    QByteArray result;
    result.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        if (!covered[size_t(at)]) {
            result.append(bytes.at(at++));
            continue;
        }
        result.append(marker);
        while (at < bytes.size() && covered[size_t(at)])
            ++at;
    }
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
    redacted = replaceMatchesBeginningAt(pairPattern(), redacted, pairStarts(redacted), PairTemplate);
    return replaceCredentialMembers(redacted);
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
