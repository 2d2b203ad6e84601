#pragma once

#include <PlatformUI/platformui_export.h>

#include <functional>

class QWidget;

namespace platform
{

/** What happens to a window just before it is ordered front (shown, or raised when already shown). */
using OrderFrontImplementation = std::function<void(QWidget *window)>;
/** A replacement: it receives the window and the implementation it replaced, which it should call. */
using OrderFrontReplacement = std::function<void(QWidget *window, const OrderFrontImplementation &previous)>;

/**
 * Replaces, for the rest of the process, what is done to every top-level window just before it is ordered
 * front; the replacement wraps the previous implementation (initially one that does nothing). It runs when a
 * top-level window is shown by any means (show(), orderFront(), makeKeyAndOrderFront()) and when one of the
 * last two raises a window that is already shown. Main thread only.
 */
PLATFORMUI_EXPORT void replaceOrderFrontImplementation(OrderFrontReplacement replacement);

} // namespace platform
