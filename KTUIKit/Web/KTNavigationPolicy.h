#pragma once

/** The answer to a navigation: cancel, allow, download, or allow without handing the link to another application. */
enum class KTNavigationPolicy : int { cancel = 0, allow = 1, download = 2, allowWithoutTryingAppLink = 3 };
