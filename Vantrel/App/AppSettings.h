#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <QString>
#include <QUrl>

#include <optional>

/**
 * The web addresses the program is built with, read from its bundle information. A build that leaves one out has
 * no such address, and whatever depends on it is hidden or skipped.
 */
namespace AppSettings
{
/** The crash reports' upload address. */
inline const QString CrashReportURLKey = QStringLiteral("VTCrashReportURL");
/** The software update feed. */
inline const QString UpdateFeedURLKey = QStringLiteral("VTUpdateFeedURL");
/** The "what's new" page shown for an offered update's version history. */
inline const QString WhatsNewURLKey = QStringLiteral("VTWhatsNewURL");
/** The page listing more puzzle sources. */
inline const QString MorePuzzlesURLKey = QStringLiteral("VTMorePuzzlesURL");

/** The address under \a key: none when the build sets none, or it is not an http or https address. */
VANTRELAPP_EXPORT std::optional<QUrl> url(const QString &key);
} // namespace AppSettings
