#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>

class QWidget;

namespace platform
{

/**
 * Keeps a top-level window's place and size in the user defaults under a name, so the window comes back where
 * the user left it. Setting a name applies the frame saved under it (a frame that no longer touches any screen
 * is ignored), then saves the frame after every move and resize. An empty name stops the saving. Main thread
 * only.
 */
PLATFORMUI_EXPORT void setWindowFrameAutosaveName(QWidget *window, const QString &name);
/** The name \a window keeps its frame under, or empty. */
PLATFORMUI_EXPORT QString windowFrameAutosaveName(const QWidget *window);
/** The user-defaults key of the frame kept under \a name ("Window Frame " and the name). */
PLATFORMUI_EXPORT QString windowFrameDefaultsKey(const QString &name);

} // namespace platform
