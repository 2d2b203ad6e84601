/*
 * Wraps a handler in a platform observer owned by a unique_ptr, so that holding the pointer is
 * what keeps the handler installed.
 */
#include "KTModifierObservers.h"

#include <Platform/UI/Events/KeyboardModifiers.h>

std::unique_ptr<platform::ModifierFlagsObserver> addModifiersChangedObserver(KTModifiersChangedHandler handler)
{
    return std::make_unique<platform::ModifierFlagsObserver>([handler = std::move(handler)](Qt::KeyboardModifiers modifiers) {
        // Calling an empty std::function would throw.
        if (handler)
            handler(platform::keyboardModifierFlags(modifiers));
    });
}

void removeModifersChangedObserver(std::unique_ptr<platform::ModifierFlagsObserver> &observer)
{
    observer.reset();
}

void performWithModifiersChangedHandler(const std::function<void()> &body, KTModifiersChangedHandler handler)
{
    // If the body throws, unwinding destroys this pointer and so still removes the observer.
    std::unique_ptr<platform::ModifierFlagsObserver> observer = addModifiersChangedObserver(std::move(handler));
    if (body)
        body();
    removeModifersChangedObserver(observer);
}
