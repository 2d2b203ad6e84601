#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <functional>

namespace platform
{
class Appearance;
}

/**
 * Runs \a block once, synchronously, with \a appearance as the current drawing appearance, so that
 * appearance-dependent colours resolve for it while the block runs. The block is not kept.
 */
KTUIKIT_EXPORT void ktPerformAsCurrentDrawingAppearance(const platform::Appearance &appearance, const std::function<void()> &block);

/**
 * Runs \a block once, synchronously, with the application's effective appearance as the current drawing
 * appearance; without an application object it runs the block directly.
 */
KTUIKIT_EXPORT void ktPerformWithEffectiveAppearanceAsDrawingAppearance(const std::function<void()> &block);
