#pragma once

#include <PlatformCore/platformcore_export.h>

#include <filesystem>
#include <optional>
#include <string>

namespace platform
{

/**
 * The user's private folder for sockets and lock files, which no other user may enter or replace.
 *
 * That is $XDG_RUNTIME_DIR when it names a folder (not a symbolic link) of this user that nobody else may
 * read, write or enter. Otherwise it is "Vantrel/Runtime" in the user's cache folder ($XDG_CACHE_HOME, else
 * "~/.cache"), created with mode 0700; an existing one must be a folder of this user, and loses any access
 * it gave others. Never the shared temporary folder, where another user could have put what we would trust.
 *
 * Answers nothing (and logs why) when neither can be had. Looked at anew on each call; thread-safe.
 */
[[nodiscard]] PLATFORMCORE_EXPORT std::optional<std::filesystem::path> privateRuntimeFolder();

/**
 * `name` inside `parent`, made with mode 0700 when it is missing. An existing one must be a folder (not a symbolic
 * link) of this user, and loses any access it gave others. Answers nothing (and logs why) otherwise: for private
 * folders inside shared places such as the temporary folder.
 */
[[nodiscard]] PLATFORMCORE_EXPORT std::optional<std::filesystem::path> privateSubfolder(const std::filesystem::path &parent, const std::string &name);

} // namespace platform
