#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Controls/TabView.h>

#include <optional>

/**
 * A tab view that remembers its selected tab in the user defaults under a name: naming it selects the tab
 * stored under that name, and every later selection stores its index there. Main thread only.
 */
class KTUIKIT_EXPORT KTAutosavingTabView : public platform::TabView
{
    Q_OBJECT
public:
    explicit KTAutosavingTabView(QWidget *parent = nullptr);
    ~KTAutosavingTabView() override;

    std::optional<QString> autosavingName() const { return m_autosavingName; }
    /**
     * Stores the name and selects the item whose index is stored under it (the first item when the stored
     * index is missing or not an item's). Setting the name it already has does nothing. A tab view with no
     * items selects nothing and stores nothing.
     */
    void setAutosavingName(const std::optional<QString> &name);
    /** "KTAutosavingTabView Selected Tab (<name>)", or none without a name. */
    std::optional<QString> autosavedSelectedTabKey() const;

    /** Selects, then stores the selected index under the autosaving name, if there is one. */
    void selectTabViewItemAtIndex(int index) override;

private:
    std::optional<QString> m_autosavingName;
};
