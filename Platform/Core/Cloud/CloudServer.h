#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QString>
#include <QUrl>

namespace platform
{

/**
 * Whether `address` may name the record store's server: https, or http to this computer (127.0.0.1, ::1 or
 * localhost); a host is needed, and user information, a query and a fragment are refused.
 */
PLATFORMCORE_EXPORT bool isAcceptableCloudServerAddress(const QUrl &address);
/** The address without a trailing "/" on its path. */
PLATFORMCORE_EXPORT QUrl normalizedCloudServerAddress(const QUrl &address);
/** The database of a user on the server: "userdb-" and the lowercase hexadecimal of the name's UTF-8 bytes. */
PLATFORMCORE_EXPORT QString cloudDatabaseNameForUser(const QString &userName);

} // namespace platform
