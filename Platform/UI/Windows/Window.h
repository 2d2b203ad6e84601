#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Responders/ActionHandlers.h>
#include <Platform/UI/Windows/WindowFunctions.h>

#include <QWidget>

namespace platform
{

class UndoManager;
class WindowController;

/**
 * A top-level window with what plain QWidget windows lack: a delegate with optional messages (see
 * WindowDelegate.h), a level, hiding on deactivation, an undo manager, child windows and an initial first
 * responder. The same settings are available for any top-level QWidget through the free functions of
 * WindowFunctions.h; this class gives them as members and adds the delegate and the responder abilities.
 *
 * A Window handles the actions "undo:" and "redo:" with its undo manager (see windowUndoManager()), and
 * subclasses may add their own actions (it is an ActionHandlers). Main thread only.
 */
class PLATFORMUI_EXPORT Window : public QWidget, public ActionHandlers
{
    Q_OBJECT
public:
    enum class Kind {
        /** A document or application window. */
        Standard,
        /** A utility panel: it hides while the application is inactive and never becomes the main window. */
        Panel,
    };

    explicit Window(QWidget *parent = nullptr, Kind kind = Kind::Standard);
    ~Window() override;

    Kind kind() const { return m_kind; }
    bool isPanel() const { return m_kind == Kind::Panel; }

    /** The delegate (not owned, weakly held): it receives the optional messages it implements. */
    QObject *delegate() const;
    void setDelegate(QObject *delegate);

    int level() const { return windowLevel(this); }
    void setLevel(int level) { setWindowLevel(this, level); }
    bool hidesOnDeactivate() const { return platform::hidesOnDeactivate(this); }
    void setHidesOnDeactivate(bool hides) { platform::setHidesOnDeactivate(this, hides); }
    bool canHide() const { return platform::canHide(this); }
    void setCanHide(bool canHide) { platform::setCanHide(this, canHide); }
    bool isFloatingPanel() const { return platform::isFloatingPanel(this); }
    void setFloatingPanel(bool floating) { platform::setFloatingPanel(this, floating); }
    double alphaValue() const { return windowAlpha(this); }
    void setAlphaValue(double alpha) { setWindowAlpha(this, alpha); }
    bool ignoresMouseEvents() const { return platform::ignoresMouseEvents(this); }
    void setIgnoresMouseEvents(bool ignores) { platform::setIgnoresMouseEvents(this, ignores); }

    void addChildWindow(QWidget *child) { platform::addChildWindow(this, child); }
    void removeChildWindow(QWidget *child) { platform::removeChildWindow(this, child); }
    QList<QWidget *> childWindows() const { return platform::childWindows(this); }

    QWidget *initialFirstResponder() const { return platform::initialFirstResponder(this); }
    void setInitialFirstResponder(QWidget *responder) { platform::setInitialFirstResponder(this, responder); }

    /** The focus widget, or this window when nothing inside has the focus. */
    QWidget *firstResponder() const;
    /** See platform::makeFirstResponder(). */
    bool makeFirstResponder(QWidget *responder);

    /** The delegate's undo manager when it gives one, else the window's own. */
    UndoManager *undoManager() { return windowUndoManager(this); }
    WindowController *windowController() const;

    QRect frame() const { return windowFrame(this); }
    void setFrame(const QRect &frame) { setWindowFrame(this, frame); }
    void center() { centerWindow(this); }
    void orderFront() { platform::orderFront(this); }
    void makeKeyAndOrderFront() { platform::makeKeyAndOrderFront(this); }
    void orderOut() { platform::orderOut(this); }

    /** Whether the window may become the main window (the one whose chain follows a panel's). */
    virtual bool canBecomeMainWindow() const { return !isPanel(); }

private:
    Kind m_kind;
};

} // namespace platform
