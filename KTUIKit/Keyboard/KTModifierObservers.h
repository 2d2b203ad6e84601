#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Events/KeyEvent.h>
#include <Platform/UI/Menus/MenuTracking.h>

#include <functional>
#include <memory>

/**
 * Observers of the keyboard modifiers over platform::ModifierFlagsObserver: the handler gets the new keyboard
 * modifiers each time a modifier key changes them (and at the first event-loop turn when they changed since
 * installation). Main thread only.
 */
using KTModifiersChangedHandler = std::function<void(platform::ModifierFlags modifiers)>;

/** Installs an observer; it lives until removed (or the returned object is destroyed). */
KTUIKIT_EXPORT std::unique_ptr<platform::ModifierFlagsObserver> addModifiersChangedObserver(KTModifiersChangedHandler handler);
/** Removes \a observer (null: nothing). */
KTUIKIT_EXPORT void removeModifersChangedObserver(std::unique_ptr<platform::ModifierFlagsObserver> &observer);
/** Installs an observer, runs \a body, and removes the observer. */
KTUIKIT_EXPORT void performWithModifiersChangedHandler(const std::function<void()> &body, KTModifiersChangedHandler handler);
