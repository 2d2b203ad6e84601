/*
 * Moves plain text and links between strings and a pasteboard. Writing a link puts the same
 * address out in several forms, so that a reader finds whichever it knows; reading prefers a real
 * URL and otherwise judges the plain text. The writers that replace the contents declare their
 * types before setting any data, while the one that fills an item only adds to it. The last
 * functions test type lists for rich text or HTML.
 */
#include "KTPasteboardUtilities.h"

#include <KTFoundation/Strings/KTStringUtilities.h>
#include <KTFoundation/Strings/KTURLStringUtilities.h>
#include <Platform/UI/Services/Pasteboard.h>

using namespace Qt::StringLiterals;
using platform::Pasteboard;

const QString WebURLsWithTitlesPboardType = u"WebURLsWithTitlesPboardType"_s;
const QString URLCorePboardType = u"CorePasteboardFlavorType 0x75726C20"_s;
const QString URLNameCorePboardType = u"CorePasteboardFlavorType 0x757266E"_s;

namespace
{

// Texts that read as links. No application scheme of our own: our links arrive as URLs.
const QStringList s_linkPrefixes {u"http:"_s, u"https:"_s, u"mailto:"_s, u"ftp:"_s, u"gopher:"_s, u"feed:"_s, u"telnet:"_s, u"irc:"_s};

} // namespace

void ktWriteString(Pasteboard &pasteboard, const QString &string)
{
    pasteboard.declareTypes({Pasteboard::StringType});
    pasteboard.setString(Pasteboard::StringType, string);
}

std::optional<QString> ktReadString(const Pasteboard &pasteboard)
{
    return pasteboard.string(Pasteboard::StringType);
}

std::optional<QString> ktReadURLString(const Pasteboard &pasteboard)
{
    // The list is in order of preference: text is considered only when no URL type is offered.
    const std::optional<QString> type = pasteboard.availableType({Pasteboard::URLType, Pasteboard::StringType});
    if (!type)
        return std::nullopt;
    if (*type == Pasteboard::URLType) {
        const std::optional<QUrl> url = pasteboard.url();
        // A URL type without a readable URL ends here, with no second try on the text.
        if (!url)
            return std::nullopt;
        return url->toString(QUrl::FullyEncoded);
    }
    const std::optional<QString> string = ktReadString(pasteboard);
    if (!string)
        return std::nullopt;
    const QString trimmed = ktStringByTrimmingWhitespaceAndNewlines(*string);
    for (const QString &prefix : s_linkPrefixes) {
        if (trimmed.startsWith(prefix))
            return trimmed;
    }
    // "/tmp/a.txt" passes as a path, but "/tmp/a b.txt" doesn't, which keeps ordinary sentences
    // starting with a slash out.
    if (trimmed.startsWith(u'/') && !trimmed.contains(u' '))
        return trimmed;
    return std::nullopt;
}

bool ktWriteURLStrings(Pasteboard &pasteboard, const QStringList &urlStrings, const std::optional<QStringList> &titles)
{
    pasteboard.declareTypes({WebURLsWithTitlesPboardType, URLCorePboardType, URLNameCorePboardType, Pasteboard::URLType, Pasteboard::StringType});
    // An empty list gives an empty string here instead of an out-of-range access.
    const QString first = urlStrings.value(0);
    pasteboard.setString(URLCorePboardType, first);
    // A text no URL can be made from still goes out as text, with no empty URL beside it.
    if (const std::optional<QUrl> url = ktURLWithUnicodeString(first))
        pasteboard.setURL(*url);
    const QStringList titleList = titles.value_or(QStringList());
    // Two parallel lists, addresses then titles; without titles the second is present but empty.
    pasteboard.setPropertyList(WebURLsWithTitlesPboardType, QVariantList {QVariant(urlStrings), QVariant(titleList)});
    if (!titleList.isEmpty())
        pasteboard.setString(URLNameCorePboardType, titleList.first());
    // All links go out as text, one per line, while the single-valued flavours above carry just
    // the first.
    pasteboard.setString(Pasteboard::StringType, urlStrings.size() > 1 ? urlStrings.join(u'\n') : first);
    return true;
}

bool ktWriteURLString(Pasteboard &pasteboard, const QString &urlString, const std::optional<QString> &title)
{
    // A missing title stays missing instead of becoming a list with one empty title.
    return ktWriteURLStrings(pasteboard, {urlString}, title ? std::optional<QStringList>(QStringList {*title}) : std::nullopt);
}

void ktWriteURL(const QUrl &url, Pasteboard &item, const std::optional<QString> &title)
{
    const QString s = url.toString(QUrl::FullyEncoded);
    item.setString(Pasteboard::StringType, s);
    item.setURL(url);
    // The legacy names are used as they stand: this pasteboard takes any name as a custom type.
    item.setString(URLCorePboardType, s);
    // Without a title, both the name flavour and the list of addresses with titles are left out.
    if (!title)
        return;
    item.setString(URLNameCorePboardType, *title);
    item.setPropertyList(WebURLsWithTitlesPboardType, QVariantList {QVariant(QStringList {s}), QVariant(QStringList {*title})});
}

QStringList ktRichTextOrHTMLTypes()
{
    return {Pasteboard::RTFType, Pasteboard::HTMLType};
}

bool ktArrayContainsRichTextOrHTMLTypes(const QStringList &types)
{
    return types.contains(Pasteboard::RTFType) || types.contains(Pasteboard::HTMLType);
}

bool ktContainsRichTextOrHTMLTypes(const Pasteboard &pasteboard)
{
    return ktArrayContainsRichTextOrHTMLTypes(pasteboard.types());
}
