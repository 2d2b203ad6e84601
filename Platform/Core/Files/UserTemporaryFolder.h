#pragma once

#include <PlatformCore/platformcore_export.h>

#include <filesystem>
#include <optional>

namespace platform
{

/**
 * The user's own folder in the shared temporary location (which honours TMPDIR): "vantrel-<uid>", mode 0700,
 * created when missing. Files handed to other programs (dragged animations, pasted images) wait there. A folder
 * of that name that is a symbolic link or belongs to someone else is refused: nothing then, and the reason is
 * logged. Thread-safe.
 */
[[nodiscard]] PLATFORMCORE_EXPORT std::optional<std::filesystem::path> userTemporaryFolder();

/**
 * Removes the files and folders directly inside userTemporaryFolder() last changed more than `maximumAgeSeconds`
 * ago, folders with what they hold. Symbolic links are never followed out of the folder: a link at the top is left
 * alone, and one inside an old folder goes as a link. Run at launch, on any thread.
 */
PLATFORMCORE_EXPORT void removeStaleUserTemporaryItems(double maximumAgeSeconds = 24 * 60 * 60);

} // namespace platform
