#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/** Small file helpers of the puzzle library's passes. Stateless apart from the test hook; any thread. */
namespace LibraryFiles
{

/** The names in the folder (not descending), sorted; nothing when the folder cannot be listed. */
VANTRELFOUNDATION_EXPORT std::optional<QStringList> listFolder(const QString &folderPath);
/** The file's bytes, or nothing when it cannot be read. */
VANTRELFOUNDATION_EXPORT std::optional<QByteArray> readFile(const QString &path);
/**
 * `name` when nothing of that name is in the folder (not even a link leading nowhere) and `alsoTaken` does not
 * claim it, else the first free "<base> 2.<ext>", "<base> 3.<ext>", ….
 */
VANTRELFOUNDATION_EXPORT QString freeFileName(const QString &folderPath, const QString &name, const std::function<bool(const QString &)> &alsoTaken = {});

/** Makes every library file write fail with the hook's error for the paths it answers one for (tests only). */
VANTRELFOUNDATION_EXPORT void setWriteFailureForTesting(std::function<std::optional<platform::Error>(const QString &path)> hook);
/** Makes listing fail for the folders the hook answers true for (tests only; an unreadable folder stands in). */
VANTRELFOUNDATION_EXPORT void setListFailureForTesting(std::function<bool(const QString &folderPath)> hook);
/** The injected failure for `path`, if any. */
VANTRELFOUNDATION_EXPORT std::optional<platform::Error> injectedWriteFailure(const QString &path);

} // namespace LibraryFiles
