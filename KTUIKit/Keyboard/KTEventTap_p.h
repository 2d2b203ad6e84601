#pragma once

#include <KTUIKit/Keyboard/KTEventTap.h>

/** Logs "KTEVENTTAP: Failed to create an event tap. Authorization: <case>". */
void ktLogEventTapFailure(KTEventFilterAuthorization authorization);
