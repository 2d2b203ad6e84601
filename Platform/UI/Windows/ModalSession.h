#pragma once

#include <PlatformUI/platformui_export.h>

class QWidget;

namespace platform
{

/** Codes with which a modal session or a sheet ends. QDialog's Accepted and Rejected are OK and Cancel. */
namespace ModalResponse
{
constexpr int Cancel = 0;
constexpr int OK = 1;
constexpr int Stop = -1000;
constexpr int Abort = -1001;
constexpr int Continue = -1002;
} // namespace ModalResponse

/**
 * Runs an application-modal session for \a window: shows it as application-modal, processes events until
 * stopModal() or abortModal() ends the session, hides it and answers the code. A window hidden or closed
 * during its session ends it too: a QDialog with its result, any other window with ModalResponse::Abort.
 * Sessions nest; the inner one ends first. Main thread only.
 */
PLATFORMUI_EXPORT int runModal(QWidget *window);
/** Ends the innermost modal session with \a code; does nothing when no session runs. */
PLATFORMUI_EXPORT void stopModal(int code = ModalResponse::Stop);
/** Ends the innermost modal session with ModalResponse::Abort; does nothing when none runs. */
PLATFORMUI_EXPORT void abortModal();
/** The window of the innermost running session, or null. */
PLATFORMUI_EXPORT QWidget *modalWindow();

} // namespace platform
