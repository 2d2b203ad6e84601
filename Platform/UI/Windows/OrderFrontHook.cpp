#include "OrderFrontHook.h"
#include "OrderFrontHook_p.h"

#include <Platform/UI/Application/ApplicationEventFilter_p.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QPointer>
#include <QWidget>

namespace platform
{

namespace
{

OrderFrontImplementation &implementation()
{
    static OrderFrontImplementation current = [](QWidget *) {};
    return current;
}

// Guards against running twice for one show: orderFront() of a hidden window shows it, and the show itself
// runs the implementation.
QPointer<QWidget> s_running;

} // namespace

void replaceOrderFrontImplementation(OrderFrontReplacement replacement)
{
    checkMainThread("replaceOrderFrontImplementation");
    if (!replacement)
        return;
    detail::ensureApplicationEventFilter();
    OrderFrontImplementation previous = implementation();
    implementation() = [replacement = std::move(replacement), previous = std::move(previous)](QWidget *window) { replacement(window, previous); };
}

namespace detail
{

void runOrderFrontImplementation(QWidget *window)
{
    if (!window || s_running == window)
        return;
    if (!checkMainThread("order front"))
        return;
    QPointer<QWidget> previous = s_running;
    s_running = window;
    const OrderFrontImplementation current = implementation();
    current(window);
    s_running = previous;
}

} // namespace detail

} // namespace platform
