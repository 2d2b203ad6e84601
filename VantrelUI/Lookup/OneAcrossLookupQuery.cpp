/*
 * Builds the addresses of a clue search and its help page as plain text, then parses the finished
 * text strictly, so a broken base address comes back as an empty optional instead of a bad page.
 */
#include <VantrelUI/Lookup/OneAcrossLookupQuery.h>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace
{

std::optional<QUrl> validURL(const QString &text)
{
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    // A relative address such as the bare help path also parses as valid, so the scheme and host
    // are checked separately.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

QString OneAcrossLookupQuery::searchStringForClue(const QString &clue)
{
    if (clue.isEmpty())
        return {};
    // The words are encoded one at a time so that a "+" inside a word reads as a plus, not as a space.
    QStringList words;
    // Splitting keeps empty words, so two spaces in a row become "++"; "R&B +1" becomes
    // "R%26B+%2B1".
    for (const QString &word : clue.split(u' '))
        words.append(QString::fromLatin1(QUrl::toPercentEncoding(word)));
    return words.join(u'+');
}

QString OneAcrossLookupQuery::searchStringForPattern(const QString &pattern)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(pattern, "?"));
}

QString OneAcrossLookupQuery::buildSearchString(const QString &baseAddress, const QString &clue, const QString &pattern)
{
    return baseAddress + searchPath + u"c0="_s + searchStringForClue(clue) + u"&p0="_s + searchStringForPattern(pattern) + u"&s=+Go%21+"_s;
}

std::optional<QUrl> OneAcrossLookupQuery::searchURL(const QString &baseAddress, const QString &clue, const QString &pattern)
{
    return validURL(buildSearchString(baseAddress, clue, pattern));
}

std::optional<QUrl> OneAcrossLookupQuery::helpURL(const QString &baseAddress)
{
    return validURL(baseAddress + helpPath);
}
