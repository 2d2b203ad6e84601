#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>

/**
 * The folders the application shell keeps its files in: the application support folder is
 * "$XDG_DATA_HOME/<application name>" (XDG_DATA_HOME defaulting to "~/.local/share").
 */

/** The application support folder, or a subfolder of it when \a subfolder is not empty; nothing is created. */
KTUIKIT_EXPORT QString ktShellApplicationSupportFolderPath(const QString &subfolder = {});
/** The user's plug-ins folder, "Plug-Ins" in the application support folder, created when missing; empty when it cannot be. */
KTUIKIT_EXPORT QString ktShellApplicationPluginsFolderPath();
