/*
 * Runs a block under a chosen drawing appearance.
 */
#include "KTDrawingAppearance.h"

#include <Platform/UI/Appearance/Appearance.h>

#include <QApplication>

void ktPerformAsCurrentDrawingAppearance(const platform::Appearance &appearance, const std::function<void()> &block)
{
    appearance.performAsCurrentDrawingAppearance(block);
}

void ktPerformWithEffectiveAppearanceAsDrawingAppearance(const std::function<void()> &block)
{
    // The cast also fails for a plain QCoreApplication; the block then runs directly, and an empty
    // one is skipped because calling it would throw.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (block)
            block();
        return;
    }
    ktPerformAsCurrentDrawingAppearance(platform::Appearance::effectiveApplicationAppearance(), block);
}
