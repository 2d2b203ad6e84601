#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>
#include <QStringList>

#include <optional>

class QObject;

/**
 * Where the application keeps its files. The application-support folder is "$XDG_DATA_HOME/<application
 * name>" (or "~/.local/share/<application name>"), created on demand; a group container, when a deployment
 * provides one (see KTApplicationGroupFolders.h), is preferred once the application's folder exists there.
 *
 * Folder helpers answer none when the folder cannot be had: a file is in the way, or creating it failed.
 * Main thread only, except ktIsSandboxed() and ktHasSecurityEntitlement().
 */

/** The application's name: the main bundle's "CFBundleName" when it is a text, else the process name. */
KTUIKIT_EXPORT QString ktApplicationName();

/** The name of the application-support folder: ktApplicationName(). */
KTUIKIT_EXPORT QString ktApplicationSupportFolderName();
/** The folders moved into a group container the first time a sandboxed application looks: its own folder. */
KTUIKIT_EXPORT QStringList ktApplicationSupportFolderNamesToMigrateFromStandardContainer();
/** The standard base folder: $XDG_DATA_HOME when it is absolute, else "~/.local/share". */
KTUIKIT_EXPORT QString ktStandardApplicationSupportBaseFolderPath();
/**
 * The base folder the application's folder lives under: the group container's "Library/Application
 * Support" when the application's folder exists there (or, sandboxed, always, after moving the old folder
 * over once); the standard base otherwise.
 */
KTUIKIT_EXPORT QString ktDefaultApplicationSupportBaseFolderPath();
/** Base + \a name as a folder, created with its parents when missing; none when it cannot be had. */
KTUIKIT_EXPORT std::optional<QString> ktDefaultApplicationSupportFolderPathWithFolderName(const QString &name);
/** Replaces the kept application-support folder path (an empty text forgets it). */
KTUIKIT_EXPORT void setKTApplicationSupportFolderPath(const QString &path);
/** The kept path; when none is kept, the default folder of ktApplicationSupportFolderName(), kept when it can be had. */
KTUIKIT_EXPORT std::optional<QString> ktApplicationSupportFolderPath();
/** Container + "Library/Application Support/<folder name>" without touching the disk; none without a container. */
KTUIKIT_EXPORT std::optional<QString> ktGroupContainerAppSupportFolderPath();
/** The folder \a folderName under the base, then its \a subfolder, each created when missing; none when either cannot be had. */
KTUIKIT_EXPORT std::optional<QString> ktApplicationSupportSubfolderPath(const QString &subfolder, const QString &folderName);
KTUIKIT_EXPORT std::optional<QString> ktApplicationSupportSubfolderPath(const QString &subfolder);
/** The "Plug-Ins" subfolder. */
KTUIKIT_EXPORT std::optional<QString> ktApplicationPluginsFolderPath();
/** The application's delegate (platform::Application::delegate()). */
KTUIKIT_EXPORT QObject *ktDelegate();

/** Whether the running program's code signature grants \a entitlement: never on Linux, which has no signed entitlements. */
KTUIKIT_EXPORT bool ktHasSecurityEntitlement(const QString &entitlement);
/** Whether the application runs in a sandbox, computed once: never on Linux unless an answer is set. */
KTUIKIT_EXPORT bool ktIsSandboxed();
/** Replaces the sandbox answer (none restores the computed one); for deployments and tests. Thread-safe. */
KTUIKIT_EXPORT void ktSetSandboxedAnswer(std::optional<bool> answer);
