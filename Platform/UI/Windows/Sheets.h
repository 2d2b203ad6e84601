#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Windows/ModalSession.h>

#include <functional>

class QWidget;

namespace platform
{

/** Called on the main thread when a sheet ends, with the code it ended with. */
using SheetCompletion = std::function<void(int response)>;

/**
 * Attaches \a sheet to \a window as a window-modal dialog placed at the top of the window's content: input
 * to the window is blocked until the sheet ends. While attached, the sheet is a child of the window (and so
 * goes with it); endSheet() gives it back its earlier parent. When the window already has a sheet, this one
 * waits and begins when the earlier one ends. A sheet that is hidden or closed by other means ends too: a
 * QDialog with its result, any other widget with ModalResponse::Cancel. Main thread only.
 */
PLATFORMUI_EXPORT void beginSheet(QWidget *window, QWidget *sheet, SheetCompletion completion = {});
/** Ends \a sheet with \a response: hides it, detaches it and then calls its completion. Nothing when not attached. */
PLATFORMUI_EXPORT void endSheet(QWidget *sheet, int response = ModalResponse::Stop);
/** The window \a sheet is attached to, or null. */
PLATFORMUI_EXPORT QWidget *sheetParent(const QWidget *sheet);
/** The sheet attached to \a window, or null. */
PLATFORMUI_EXPORT QWidget *attachedSheet(const QWidget *window);

} // namespace platform
