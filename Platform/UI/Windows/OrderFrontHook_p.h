#pragma once

class QWidget;

namespace platform::detail
{

/** Runs the current order-front implementation on \a window (once per show, however it was asked for). */
void runOrderFrontImplementation(QWidget *window);

} // namespace platform::detail
