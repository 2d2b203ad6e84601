/*
 * Finds or removes a tab by its identifier instead of its index: each function first asks the tab
 * view for the index and acts only when one was found.
 */
#include "KTTabViewUtilities.h"

#include <Platform/UI/Controls/TabView.h>

QWidget *ktTabViewItemWithIdentifier(const platform::TabView &tabView, const QString &identifier)
{
    const int index = tabView.indexOfTabViewItemWithIdentifier(identifier);
    return index == platform::TabView::NotFound ? nullptr : tabView.widget(index);
}

bool ktRemoveTabViewItemWithIdentifier(platform::TabView &tabView, const QString &identifier)
{
    const int index = tabView.indexOfTabViewItemWithIdentifier(identifier);
    if (index == platform::TabView::NotFound)
        return false;
    tabView.removeTabViewItemAtIndex(index);
    return true;
}
