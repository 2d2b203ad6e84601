#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Responders/UserInterfaceItem.h>

#include <QString>

class QObject;

namespace platform
{

/**
 * An object that handles actions by name (such as "copy:" or "checkSquare:"): a widget in the responder
 * chain, a window, window controller, document, the application, its delegate, or an explicit target.
 * Implement it beside QObject (or QWidget); the chain finds it with dynamic_cast.
 */
class PLATFORMUI_EXPORT ActionResponder
{
public:
    virtual ~ActionResponder();
    /** Whether this object handles \a action now. */
    virtual bool respondsToAction(const QString &action) const = 0;
    /** Performs \a action; \a sender is the menu item, control or other object that sent it (may be null). */
    virtual void performAction(const QString &action, QObject *sender) = 0;
};

/**
 * The ability to decide whether the items that send an action are enabled. Asked of the object that would
 * receive the item's action; an object without it enables every item whose action it handles.
 */
class PLATFORMUI_EXPORT UserInterfaceValidations
{
public:
    virtual ~UserInterfaceValidations();
    virtual bool validateUserInterfaceItem(const UserInterfaceItem &item) = 0;
};

/**
 * The ability to refuse first-responder status: makeFirstResponder() asks the current first responder to
 * resign and the new one to become first responder, and changes nothing when either refuses.
 */
class PLATFORMUI_EXPORT FirstResponderHooks
{
public:
    virtual ~FirstResponderHooks();
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }
};

} // namespace platform
