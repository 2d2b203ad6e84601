#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Controllers/KTViewController.h>
#include <KTUIKit/Menus/KTPostedKeyEventFilter.h>

#include <Platform/UI/Layout/LayoutConstraint.h>
#include <Platform/UI/Responders/ActionHandlers.h>

#include <QPointer>

#include <memory>

class KTSearchMenuSearchField;
class KTSearchMenuViewController;
class QMenu;
class QWidgetAction;

namespace platform
{
class Timer;
}

/** Hears the search string of a search menu, a moment after the person typed it. */
class KTUIKIT_EXPORT KTSearchMenuViewControllerDelegate
{
public:
    virtual ~KTSearchMenuViewControllerDelegate();
    virtual void searchMenuViewControllerDidUpdateSearchString(KTSearchMenuViewController &controller, const QString &searchString) = 0;
};

/**
 * Puts a search field at the top of a menu. The host asks menuItem() for the item to insert and calls
 * beginMenuTracking() and endMenuTracking() as the menu opens and closes (from aboutToShow and aboutToHide).
 * While the menu is open the field keeps the keyboard: the keys the menu would take (editing shortcuts, the
 * caret and delete keys, Escape and Tab) reach the field through a posted-key event filter, and the menu still
 * gets Up, Down and Return to move through and choose its items. The search string goes to the delegate
 * shortly after it changes (throttled: 0.4 seconds after a first or second character, else 0.2), so that the
 * delegate can rebuild or filter the menu; highlightItem() then highlights a match without taking the keyboard
 * from the field.
 *
 * The delegate is a QObject implementing KTSearchMenuViewControllerDelegate, held weakly. The view is the layout
 * "KTSearchMenuViewController" of the kit. Main thread only.
 */
class KTUIKIT_EXPORT KTSearchMenuViewController : public KTViewController, public KTPostedKeyEventFilterDelegate, public platform::ActionHandlers
{
    Q_OBJECT
public:
    explicit KTSearchMenuViewController(QObject *delegate, QObject *parent = nullptr);
    ~KTSearchMenuViewController() override;

    QString nibName() const override;
    QString nibLibrary() const override;

    KTSearchMenuSearchField *searchField() const { return m_searchField; }
    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    /** The field's text; empty while the view is not built. Setting it before the view is built does nothing. */
    QString searchString() const;
    void setSearchString(const QString &searchString);
    /** Whether the field has the keyboard in its window; false while the view is not built or in no window. */
    bool isEditing() const;

    /**
     * A new item (owned by the controller) showing the controller's view, which this builds; its action is
     * "searchMenuItemAction:", which does nothing, with the controller as target.
     */
    QWidgetAction *menuItem(const QString &title);
    /** Qt's menus have no switch for their top padding: this does nothing. */
    static void setMenu(QMenu *menu, bool hasTopPadding);

    /** The menu opened: keys start going through the field. */
    void beginMenuTracking();
    /** The menu closed: the field empties (the delegate hears "" shortly), keys stop going through it. */
    void endMenuTracking();

    /** Highlights the item at \a index of \a menu a moment from now (a later request replaces it), keeping the keyboard in the field. */
    void highlightItem(int index, QMenu *menu);
    void highlightPendingItem();
    /** Sends the delegate the current search string. */
    void updateSearchResults();
    /** Sends the delegate the search string after the delay, unless a delivery is already pending (it reads the string when it goes). */
    void scheduleSearchTermChangedNotification();
    void controlTextDidChange();
    /** The field never ends editing because it was asked to. */
    bool controlTextShouldEndEditing() const { return false; }
    /**
     * The hook of editing commands the field passes on (it passes none): the current key press goes to the next
     * responder, the menu showing the view. Answers false: the command is not handled.
     */
    bool controlTextViewDoCommandBySelector(const QString &selector);

    bool eventFilterWillDeliverEvent(KTPostedKeyEventFilter &filter, const platform::KeyEvent &event) override;

    /** The outlets of the layout's constraints: the field's insets in the view and the view's height. */
    platform::LayoutConstraintPtr searchFieldLeadingConstraint() const { return m_searchFieldLeadingConstraint; }
    platform::LayoutConstraintPtr searchFieldTrailingConstraint() const { return m_searchFieldTrailingConstraint; }
    platform::LayoutConstraintPtr searchFieldTopConstraint() const { return m_searchFieldTopConstraint; }
    platform::LayoutConstraintPtr searchFieldBottomConstraint() const { return m_searchFieldBottomConstraint; }
    platform::LayoutConstraintPtr searchViewHeightConstraint() const { return m_searchViewHeightConstraint; }

protected:
    void viewDidLoad() override;

private:
    static QWidget *buildLayout(QObject *owner);
    /** The menu showing the view, the controller's next responder; null while the item is in none. */
    QMenu *nextResponderMenu() const;
    void setFieldHoldsFocus(bool holds);

    QPointer<KTSearchMenuSearchField> m_searchField;
    platform::LayoutConstraintPtr m_searchFieldTrailingConstraint;
    platform::LayoutConstraintPtr m_searchFieldLeadingConstraint;
    platform::LayoutConstraintPtr m_searchFieldTopConstraint;
    platform::LayoutConstraintPtr m_searchFieldBottomConstraint;
    platform::LayoutConstraintPtr m_searchViewHeightConstraint;
    QPointer<QObject> m_delegate;
    std::shared_ptr<platform::Timer> m_searchResultsDelayTimer;
    std::shared_ptr<platform::Timer> m_searchMatchHighlightingTimer;
    std::shared_ptr<KTPostedKeyEventFilter> m_keyFilter;
    bool m_isForwardingEvent = false;
    QPointer<QMenu> m_pendingHighlightMenu;
    int m_pendingHighlightItemIndex = 0;
};
