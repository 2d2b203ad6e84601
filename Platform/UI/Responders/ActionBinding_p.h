#pragma once

class QKeyEvent;

namespace platform::detail
{

/** Validates every item whose shortcut starts with the key of \a event, before the shortcut map looks at it. */
void validateItemsForShortcut(const QKeyEvent *event);

} // namespace platform::detail
