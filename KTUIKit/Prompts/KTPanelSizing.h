#pragma once

#include <KTUIKit/ktuikit_export.h>

class QWidget;

/**
 * Gives a panel laid out by constraints the size its content asks for. A panel that has just been built, or
 * whose constraints just changed, is measured only after its layout has run once: this runs it first, so the
 * panel never shows at the size of whatever was measured before.
 */
KTUIKIT_EXPORT void ktSizePanelToFit(QWidget *panel);
