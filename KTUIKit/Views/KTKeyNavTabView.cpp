/*
 * Turns an arrow key held with Command and Control into a tab selection, and reports whether it
 * used the key.
 */
#include "KTKeyNavTabView.h"

#include <Platform/UI/Events/KeyEvent.h>

using platform::KeyEvent;

KTKeyNavTabView::KTKeyNavTabView(QWidget *parent)
    : KTAutosavingTabView(parent)
{
}

KTKeyNavTabView::~KTKeyNavTabView() = default;

bool KTKeyNavTabView::performKeyEquivalent(const KeyEvent &event)
{
    // An empty string would break at(0), and without tabs the wrap below would select −1.
    if (!event.hasModifier(platform::ModifierCommand) || !event.hasModifier(platform::ModifierControl) || event.characters.isEmpty()
        || numberOfTabViewItems() == 0)
        return false;
    const int count = numberOfTabViewItems();
    const int selected = indexOfSelectedTabViewItem();
    switch (event.characters.at(0).unicode()) {
    case platform::KeyCharacter::RightArrow:
        selectTabViewItemAtIndex(selected + 1 >= count ? 0 : selected + 1);
        return true;
    case platform::KeyCharacter::LeftArrow:
        // Of three tabs, 0 wraps to 2.
        selectTabViewItemAtIndex(selected <= 0 ? count - 1 : selected - 1);
        return true;
    default:
        return false;
    }
}
