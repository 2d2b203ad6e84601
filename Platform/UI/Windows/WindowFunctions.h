#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Views/BackingAlignment.h>

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

class QObject;
class QWidget;

namespace platform
{

class UndoManager;

/**
 * Window levels, in the platform's numbers: a window with a higher level stays above windows of lower ones.
 * Any level above Normal keeps the window on top of normal windows.
 */
namespace WindowLevel
{
constexpr int Normal = 0;
constexpr int Floating = 3;
constexpr int ModalPanel = 8;
constexpr int MainMenu = 24;
constexpr int Status = 25;
constexpr int PopUpMenu = 101;
constexpr int ScreenSaver = 1000;
} // namespace WindowLevel

/*
 * Posted on the default notification centre, with the top-level widget as sender, once for each real change
 * of Application::keyWindow() and Application::mainWindow(): the window that stops being key or main first,
 * then the one that becomes it (resign key, resign main, become main, become key).
 */
inline const QString WindowDidBecomeKeyNotification = QStringLiteral("NSWindowDidBecomeKeyNotification");
inline const QString WindowDidResignKeyNotification = QStringLiteral("NSWindowDidResignKeyNotification");
inline const QString WindowDidBecomeMainNotification = QStringLiteral("NSWindowDidBecomeMainNotification");
inline const QString WindowDidResignMainNotification = QStringLiteral("NSWindowDidResignMainNotification");

/*
 * Free functions over any top-level QWidget. Coordinates are the screen's, top-left origin (the flipped
 * system), in device-independent pixels. Main thread only.
 */

/** The window's frame: its outer rectangle on the screen, window decorations included. */
PLATFORMUI_EXPORT QRect windowFrame(const QWidget *window);
/**
 * Moves and resizes the window so that its frame becomes \a frame (the decorations keep their size). Window
 * frames change at once; Qt has no animated window frames.
 */
PLATFORMUI_EXPORT void setWindowFrame(QWidget *window, const QRect &frame);
/** Moves the window so that its frame's top-left corner is \a point; the size stays. */
PLATFORMUI_EXPORT void setWindowFrameTopLeftPoint(QWidget *window, const QPoint &point);
/** Centres the window horizontally on its screen's available area and places it a little above the middle. */
PLATFORMUI_EXPORT void centerWindow(QWidget *window);

/** Shows the window (or raises it when shown) without making it the key window. */
PLATFORMUI_EXPORT void orderFront(QWidget *window);
/** Shows and raises the window and makes it the key (active) window. */
PLATFORMUI_EXPORT void makeKeyAndOrderFront(QWidget *window);
/** Hides the window. */
PLATFORMUI_EXPORT void orderOut(QWidget *window);
PLATFORMUI_EXPORT bool isWindowVisible(const QWidget *window);
/** Whether the window is the application's active window. */
PLATFORMUI_EXPORT bool isKeyWindow(const QWidget *window);

/** A rectangle in the window's points converted to its backing pixels, and back. */
PLATFORMUI_EXPORT QRectF convertRectToBacking(const QWidget *window, const QRectF &rect);
PLATFORMUI_EXPORT QRectF convertRectFromBacking(const QWidget *window, const QRectF &rect);

/** The window's level (WindowLevel); a level above Normal keeps it above normal windows. */
PLATFORMUI_EXPORT int windowLevel(const QWidget *window);
PLATFORMUI_EXPORT void setWindowLevel(QWidget *window, int level);
/** Whether the window hides while the application is inactive (and comes back when it is active again). */
PLATFORMUI_EXPORT bool hidesOnDeactivate(const QWidget *window);
PLATFORMUI_EXPORT void setHidesOnDeactivate(QWidget *window, bool hides);
/** Whether hiding the application (Application::hide) hides this window; true by default. */
PLATFORMUI_EXPORT bool canHide(const QWidget *window);
PLATFORMUI_EXPORT void setCanHide(QWidget *window, bool canHide);
/** Whether the window is a panel (a utility window; panels hide on deactivation by default). */
PLATFORMUI_EXPORT bool isPanel(const QWidget *window);
/**
 * Whether the window is a panel meant to take the keyboard only when a control that needs it is clicked (off by
 * default). Controls inside such a panel read it to end their editing when the panel resigns key; the window
 * itself is not changed.
 */
PLATFORMUI_EXPORT bool becomesKeyOnlyIfNeeded(const QWidget *window);
PLATFORMUI_EXPORT void setBecomesKeyOnlyIfNeeded(QWidget *window, bool onlyIfNeeded);
/** A floating panel is a tool window that stays above normal windows. */
PLATFORMUI_EXPORT bool isFloatingPanel(const QWidget *window);
PLATFORMUI_EXPORT void setFloatingPanel(QWidget *window, bool floating);
/** The window's opacity, 0 (invisible) to 1. */
PLATFORMUI_EXPORT double windowAlpha(const QWidget *window);
PLATFORMUI_EXPORT void setWindowAlpha(QWidget *window, double alpha);
/** Whether mouse events pass through the window to what lies below. */
PLATFORMUI_EXPORT bool ignoresMouseEvents(const QWidget *window);
PLATFORMUI_EXPORT void setIgnoresMouseEvents(QWidget *window, bool ignores);

/** Makes \a child (a top-level window) move with \a parent and show and hide with it. */
PLATFORMUI_EXPORT void addChildWindow(QWidget *parent, QWidget *child);
PLATFORMUI_EXPORT void removeChildWindow(QWidget *parent, QWidget *child);
PLATFORMUI_EXPORT QList<QWidget *> childWindows(const QWidget *parent);
PLATFORMUI_EXPORT QWidget *parentWindow(const QWidget *child);

/** The widget that gets the focus when the window is shown for the first time. */
PLATFORMUI_EXPORT QWidget *initialFirstResponder(const QWidget *window);
PLATFORMUI_EXPORT void setInitialFirstResponder(QWidget *window, QWidget *responder);

/** The window's delegate (see platform::Window), or null. */
PLATFORMUI_EXPORT QObject *windowDelegate(const QWidget *window);
/**
 * The window's undo manager: its delegate's when the delegate gives one (WindowUndoManagerDelegate), else its
 * document's when a window controller shows a document in it, else the window's own, made on first use and kept
 * for the window's life.
 */
PLATFORMUI_EXPORT UndoManager *windowUndoManager(QWidget *window);

} // namespace platform
