#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>

#include <optional>

/**
 * Starts the editor \a desktopFileID (empty: the user's default application for "text/plain") on the file at
 * \a path, through its desktop entry's command and never a shell. The started process's id; none when there is
 * no such entry, its Exec line is broken, or the program does not start. The application installs it as the
 * external editor's launcher.
 */
KTUIKIT_EXPORT std::optional<qint64> ktLaunchEditor(const QString &desktopFileID, const QString &path);
