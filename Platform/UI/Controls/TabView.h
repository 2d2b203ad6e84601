#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Views/LayoutHooks.h>

#include <QtWidgets/QTabWidget>

namespace platform
{

struct KeyEvent;

/**
 * A tab view whose items carry an identifier besides their label and view. Every selection, whether made in
 * code or by the user clicking a tab, goes through selectTabViewItemAtIndex(), so a subclass that overrides it
 * sees them all. Adding or removing items is not a selection, even when Qt moves the current tab because of
 * it. Main thread only.
 */
class PLATFORMUI_EXPORT TabView : public QTabWidget, public LayoutHooks
{
    Q_OBJECT
public:
    static constexpr int NotFound = -1;

    explicit TabView(QWidget *parent = nullptr);
    ~TabView() override;

    int numberOfTabViewItems() const { return count(); }
    /** Appends an item; the tab view takes ownership of \a view. */
    void addTabViewItem(const QString &identifier, const QString &label, QWidget *view);
    /** Removes and deletes the item at \a index (an index outside the items changes nothing). */
    void removeTabViewItemAtIndex(int index);
    QString identifierOfTabViewItemAtIndex(int index) const;
    /** The index of the first item with \a identifier, or NotFound. */
    int indexOfTabViewItemWithIdentifier(const QString &identifier) const;
    /** The selected item's index, or NotFound when there are no items. */
    int indexOfSelectedTabViewItem() const;

    /** Selects the item at \a index; an index outside the items changes nothing. */
    virtual void selectTabViewItemAtIndex(int index);

    /** A key equivalent the tab view may take (a shortcut); true when it handled it. Default: none taken. */
    virtual bool performKeyEquivalent(const KeyEvent &event);

protected:
    /** Keys that no subview took (and keys on the tab bar) are offered to performKeyEquivalent() first. */
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_quiet = false;
};

} // namespace platform
