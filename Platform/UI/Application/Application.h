#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>

class QObject;
class QWidget;

namespace platform
{

/**
 * Application-wide interface state beside QApplication: the delegate and the document controller that end
 * the responder chain, the key and main windows, and hiding the application. Main thread only.
 */
class PLATFORMUI_EXPORT Application
{
public:
    Application() = delete;

    /** Posted on the default notification centre, with the application object as sender, each time one of the application's windows becomes active after none
     * was. */
    static inline const QString DidBecomeActiveNotification = QStringLiteral("NSApplicationDidBecomeActiveNotification");

    /** The application's delegate (weakly held): in the responder chain after the application. */
    static QObject *delegate();
    static void setDelegate(QObject *delegate);
    /** The document controller (weakly held): last in the responder chain. */
    static QObject *documentController();
    static void setDocumentController(QObject *controller);

    /** The window that receives keyboard input: the active window, or null. */
    static QWidget *keyWindow();
    /**
     * The main window: the most recently active window that can be one (a standard top-level window, not a
     * dialog, tool window, panel or sheet) while it is still shown. While a panel or sheet is the key window
     * the main window stays the document window behind it.
     */
    static QWidget *mainWindow();
    /** Whether \a window may be the main window (see mainWindow()). */
    static bool canBecomeMainWindow(const QWidget *window);

    /** Whether one of the application's windows is active. */
    static bool isActive();

    /** Hides every shown window that can hide (see setCanHide()); unhide() shows them again. */
    static void hide();
    static void unhide();
    static bool isHidden();
};

} // namespace platform
