#pragma once

#include <Platform/UI/Appearance/Appearance.h>

#include <optional>

namespace platform::detail
{

/** The drawing appearance set by a scope, if any (main thread). */
std::optional<Appearance> &drawingAppearanceSlot();
/** Called when the application palette changed: re-reads the desktop's appearance and posts a real change. */
void applicationPaletteChanged();
/** Records the application's effective appearance as the one later changes are compared with. */
void rememberEffectiveAppearance();

} // namespace platform::detail
