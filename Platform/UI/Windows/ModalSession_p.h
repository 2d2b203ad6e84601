#pragma once

class QWidget;

namespace platform::detail
{

/** Ends the session of \a window when it is hidden or closed while the session runs. */
void modalWindowHidden(QWidget *window);

} // namespace platform::detail
