#include "KTPanelSizing.h"

#include <Platform/UI/Layout/ViewLayout.h>

#include <QWidget>

void ktSizePanelToFit(QWidget *panel)
{
    if (!panel)
        return;
    panel->ensurePolished();
    platform::layoutSubtreeIfNeeded(panel);
    panel->adjustSize();
    // The new size may move what the constraints place; lay out at it now rather than on the next pass.
    platform::layoutSubtreeIfNeeded(panel);
}
