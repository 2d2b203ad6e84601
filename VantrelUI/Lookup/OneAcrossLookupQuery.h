#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QString>
#include <QUrl>

#include <optional>

/**
 * The addresses of the clue-search service: a search for a clue and a letter pattern, and its help page. The
 * service's base address (scheme and host, ending in "/") is a setting the caller passes in.
 *
 * Each value is percent-encoded as one query component, so characters that mean something in a query ("&",
 * "=", "+", "#") reach the service as text: the clue's words are encoded one by one and joined with "+", and
 * the pattern keeps "?" (an unknown letter) as it is.
 */
namespace OneAcrossLookupQuery
{
/** The path after the base address of a search. */
inline const QString searchPath = QStringLiteral("cgi-bin/search_banner.cgi?");
/** The path after the base address of the search help page. */
inline const QString helpPath = QStringLiteral("crosswords/searchhelp.html");

/** The clue as the value of "c0": each space becomes "+", each word percent-encoded; empty for an empty clue. */
VANTRELUI_EXPORT QString searchStringForClue(const QString &clue);
/** The pattern as the value of "p0": percent-encoded, "?" kept. */
VANTRELUI_EXPORT QString searchStringForPattern(const QString &pattern);
/** base + search path + "c0=" clue + "&p0=" pattern + "&s=+Go%21+". */
VANTRELUI_EXPORT QString buildSearchString(const QString &baseAddress, const QString &clue, const QString &pattern);
/** The search as a URL; nothing when the text does not make a valid one (an unset or broken base address). */
VANTRELUI_EXPORT std::optional<QUrl> searchURL(const QString &baseAddress, const QString &clue, const QString &pattern);
/** The help page's URL; nothing when the base address does not make a valid one. */
VANTRELUI_EXPORT std::optional<QUrl> helpURL(const QString &baseAddress);
} // namespace OneAcrossLookupQuery
