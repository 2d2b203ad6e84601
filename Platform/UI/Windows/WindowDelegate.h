#pragma once

#include <PlatformUI/platformui_export.h>

#include <QSizeF>

class QWidget;

namespace platform
{

class UndoManager;

/*
 * Optional messages of a window's delegate. The delegate is any QObject (a window controller, a document…);
 * it receives a message only when it implements the interface, found with dynamic_cast.
 */

/** Lets the delegate change the frame size a program or the user asks for. */
class PLATFORMUI_EXPORT WindowResizeDelegate
{
public:
    virtual ~WindowResizeDelegate();
    /** The frame size the window may take instead of \a frameSize (answer \a frameSize to allow it). */
    virtual QSizeF windowWillResize(QWidget *window, const QSizeF &frameSize) = 0;
};

/** Gives the window the undo manager of the delegate (a document's) instead of the window's own. */
class PLATFORMUI_EXPORT WindowUndoManagerDelegate
{
public:
    virtual ~WindowUndoManagerDelegate();
    /** The undo manager for \a window; null lets the window use its own. */
    virtual UndoManager *windowWillReturnUndoManager(QWidget *window) = 0;
};

} // namespace platform
