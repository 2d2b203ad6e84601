#include "KTAutosavingTabView.h"

#include <Platform/Core/Defaults/UserDefaults.h>

using namespace Qt::StringLiterals;

KTAutosavingTabView::KTAutosavingTabView(QWidget *parent)
    : platform::TabView(parent)
{
}

KTAutosavingTabView::~KTAutosavingTabView() = default;

std::optional<QString> KTAutosavingTabView::autosavedSelectedTabKey() const
{
    if (!m_autosavingName)
        return std::nullopt;
    return u"KTAutosavingTabView Selected Tab (%1)"_s.arg(*m_autosavingName);
}

void KTAutosavingTabView::setAutosavingName(const std::optional<QString> &name)
{
    if (name == m_autosavingName)
        return;
    m_autosavingName = name;
    const std::optional<QString> key = autosavedSelectedTabKey();
    // With no items there is nothing to select; selecting the first item would store an index that names no
    // tab, which the next naming would then read back.
    if (!key || numberOfTabViewItems() == 0)
        return;
    const qint64 stored = platform::UserDefaults::standard().integerForKey(*key);
    // A negative index read as unsigned is past every item, so it falls back to the first item too.
    const bool isItem = stored >= 0 && stored < numberOfTabViewItems();
    selectTabViewItemAtIndex(isItem ? int(stored) : 0);
}

void KTAutosavingTabView::selectTabViewItemAtIndex(int index)
{
    platform::TabView::selectTabViewItemAtIndex(index);
    const std::optional<QString> key = autosavedSelectedTabKey();
    const int selected = indexOfSelectedTabViewItem();
    if (key && selected != NotFound)
        platform::UserDefaults::standard().setValue(*key, qint64(selected));
}
