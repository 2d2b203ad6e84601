#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <filesystem>

// Conversions between the kit's text paths and std::filesystem paths, in the file-name encoding Qt uses,
// so that names read from disk round-trip unchanged.
namespace ktfiles
{

inline std::filesystem::path toFsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

inline QString fromFsPath(const std::filesystem::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

/** The names in a folder in the file system's order; nothing when the folder cannot be read. */
KTFOUNDATION_NO_EXPORT std::optional<QStringList> namesInFolder(const QString &folder);

/** Sorts names the way a file browser shows them: numbers by value, letter case ignored. */
KTFOUNDATION_EXPORT void sortInFinderOrder(QStringList &names);

/** True when an item (or a dangling symbolic link) exists at the path. */
KTFOUNDATION_EXPORT bool itemExists(const QString &path);

} // namespace ktfiles
