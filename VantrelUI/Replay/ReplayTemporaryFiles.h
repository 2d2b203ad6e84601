#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <optional>

/** Where exported replay animations wait for a receiver: the user's temporary folder (platform::userTemporaryFolder()). */
VANTRELUI_EXPORT std::optional<std::filesystem::path> replayTemporaryFolder();

/**
 * Writes `data` as `fileName` inside a new folder (named by a new UUID) of replayTemporaryFolder() and answers
 * the file's URL. Every call has a folder of its own, so equal names never collide, and the file stays after
 * the call: a receiver may read a dropped file long after the drop. On failure logs "Failed to write temp
 * GIF: " and the reason, and answers nothing.
 */
VANTRELUI_EXPORT std::optional<QUrl> writeTemporaryAnimationFile(const QByteArray &data, const QString &fileName);

/**
 * Removes what the user's temporary folder holds that was last changed more than `maximumAgeSeconds` ago
 * (platform::removeStaleUserTemporaryItems(): the kit's temporary image files as well). Run at launch.
 */
VANTRELUI_EXPORT void removeStaleTemporaryAnimationFolders(double maximumAgeSeconds = 24 * 60 * 60);
