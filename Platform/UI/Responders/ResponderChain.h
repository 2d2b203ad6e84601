#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Responders/UserInterfaceItem.h>

#include <QList>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace platform
{

/*
 * The responder chain: where actions sent without a target go, and where items ask whether they are enabled.
 *
 * The walk, from the first object to the last: the key window's first responder (its focus widget) and that
 * widget's ancestors, the key window, its delegate, its window controller and the controller's document; then
 * the same for the main window when it differs from the key window; then the application object, the
 * application's delegate and the document controller (see Application). An object takes part when it is an
 * ActionResponder (found with dynamic_cast); Qt's text widgets handle the standard editing actions ("cut:",
 * "copy:", "paste:", "selectAll:", "delete:", "undo:", "redo:") and every window handles "undo:" and "redo:"
 * with its undo manager. Without a key window, the chain starts at the window of the sender.
 *
 * Main thread only.
 */

/** The window's first responder: its focus widget, or the window itself when nothing inside has the focus. */
PLATFORMUI_EXPORT QWidget *firstResponder(const QWidget *window);
/**
 * Makes \a responder (a widget inside \a window; null or the window itself: the window) the first responder.
 * Making the window first responder takes the focus away from the widget that has it, which commits an edit
 * in progress. Answers false, changing nothing, when the current first responder refuses to resign or the new
 * one refuses to become first responder (FirstResponderHooks).
 */
PLATFORMUI_EXPORT bool makeFirstResponder(QWidget *window, QWidget *responder);
/** Takes the focus from whatever has it in \a window without asking it, ending any edit in progress. */
PLATFORMUI_EXPORT void endEditing(QWidget *window);

/** The chain as described above, for a walk starting at the key window (or \a sender's window). */
PLATFORMUI_EXPORT QList<QObject *> responderChain(QObject *sender = nullptr);
/**
 * The object that would receive \a action: \a target when given and it handles the action (else null);
 * without a target, the first object in the chain that handles it, or null.
 */
PLATFORMUI_EXPORT QObject *targetForAction(const QString &action, QObject *target = nullptr, QObject *sender = nullptr);
/**
 * Chooses the target of an action before the chain is asked: called with the action, the proposed target (or
 * null) and the sender, it answers the target to use instead (the proposed one to keep it). The application
 * object installs one so that a key window or its document can redirect actions.
 */
using ActionTargetOverride = std::function<QObject *(const QString &action, QObject *proposedTarget, QObject *sender)>;
/** Installs \a override (empty: none) for targetForAction(), sendAction() and item validation. */
PLATFORMUI_EXPORT void setActionTargetOverride(ActionTargetOverride override);
/** Sends \a action to targetForAction(); answers whether some object received it. */
PLATFORMUI_EXPORT bool sendAction(const QString &action, QObject *target = nullptr, QObject *sender = nullptr);
/** Whether \a object handles \a action (as an ActionResponder, or through the built-in editing actions). */
PLATFORMUI_EXPORT bool respondsToAction(const QObject *object, const QString &action);
/**
 * Whether an item sending \a item.action (to \a target, or through the chain) should be enabled: false when
 * no object would receive the action; else the receiver's answer when it validates items
 * (UserInterfaceValidations), else true.
 */
PLATFORMUI_EXPORT bool validateUserInterfaceItem(const UserInterfaceItem &item, QObject *target = nullptr);

} // namespace platform
