#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <optional>

/**
 * Where exported replay animations wait for a receiver: "vantrel-<uid>" in the temporary location (which
 * honours TMPDIR), mode 0700, created when missing. A folder of that name that is a symbolic link or belongs
 * to someone else is refused (nothing then). Logs why it fails.
 */
VANTRELUI_EXPORT std::optional<std::filesystem::path> replayTemporaryFolder();

/**
 * Writes `data` as `fileName` inside a new folder (named by a new UUID) of replayTemporaryFolder() and answers
 * the file's URL. Every call has a folder of its own, so equal names never collide, and the file stays after
 * the call: a receiver may read a dropped file long after the drop. On failure logs "Failed to write temp
 * GIF: " and the reason, and answers nothing.
 */
VANTRELUI_EXPORT std::optional<QUrl> writeTemporaryAnimationFile(const QByteArray &data, const QString &fileName);

/**
 * Removes the folders of replayTemporaryFolder() last changed more than `maximumAgeSeconds` ago, with what
 * they hold; symbolic links are removed as links, never followed. Run at launch.
 */
VANTRELUI_EXPORT void removeStaleTemporaryAnimationFolders(double maximumAgeSeconds = 24 * 60 * 60);
