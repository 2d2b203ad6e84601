#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace platform
{
class Pasteboard;
}

/**
 * Strings and web links on a pasteboard, in every form other applications may look for. Main thread only.
 */

/** @name Legacy flavours, written under these exact names
 * @{ */
KTUIKIT_EXPORT extern const QString WebURLsWithTitlesPboardType; ///< "WebURLsWithTitlesPboardType": [[URL strings], [titles]]
KTUIKIT_EXPORT extern const QString URLCorePboardType; ///< "CorePasteboardFlavorType 0x75726C20"
KTUIKIT_EXPORT extern const QString URLNameCorePboardType; ///< "CorePasteboardFlavorType 0x757266E"
/** @} */

/** Replaces the pasteboard's contents with \a string as plain text. */
KTUIKIT_EXPORT void ktWriteString(platform::Pasteboard &pasteboard, const QString &string);
/** The plain text, when the pasteboard holds some. */
KTUIKIT_EXPORT std::optional<QString> ktReadString(const platform::Pasteboard &pasteboard);
/**
 * A link: the URL when the pasteboard holds one, else the trimmed plain text when it begins (case-sensitively)
 * with a web, mail, file-transfer, feed, telnet or chat scheme, or is a path ("/…" without a space).
 */
KTUIKIT_EXPORT std::optional<QString> ktReadURLString(const platform::Pasteboard &pasteboard);
/**
 * Replaces the contents with the links in all forms: the legacy flavours, the URL of the first link, and
 * the links (joined by line feeds) as plain text. \a titles may be empty. Answers true.
 */
KTUIKIT_EXPORT bool ktWriteURLStrings(platform::Pasteboard &pasteboard, const QStringList &urlStrings, const std::optional<QStringList> &titles);
KTUIKIT_EXPORT bool ktWriteURLString(platform::Pasteboard &pasteboard, const QString &urlString, const std::optional<QString> &title = std::nullopt);
/** Adds \a url (and its title, when given) to a pasteboard item that is being filled, such as a drag's data. */
KTUIKIT_EXPORT void ktWriteURL(const QUrl &url, platform::Pasteboard &item, const std::optional<QString> &title = std::nullopt);

/** The rich-text and HTML types: [text/rtf, text/html]. */
KTUIKIT_EXPORT QStringList ktRichTextOrHTMLTypes();
KTUIKIT_EXPORT bool ktArrayContainsRichTextOrHTMLTypes(const QStringList &types);
KTUIKIT_EXPORT bool ktContainsRichTextOrHTMLTypes(const platform::Pasteboard &pasteboard);
