/*
 * Puts a search field in a menu item, sends its text to a delegate after a short delay and decides
 * which key presses go to the field. buildLayout makes the widgets and constraints, and
 * viewDidLoad then sets the insets and connects the field's edits. User edits, setSearchString and
 * endMenuTracking all meet in scheduleSearchTermChangedNotification, whose one-shot timer ends in
 * updateSearchResults. From beginMenuTracking to endMenuTracking a key filter is held that
 * consults eventFilterWillDeliverEvent, which turns keys into editing commands for the field. A
 * highlight request waits on a second timer, and both timers reach the controller through a weak
 * pointer.
 */
#include "KTSearchMenuViewController.h"

#include "KTSearchMenuSearchField.h"
#include "KTSearchMenuView.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/Core/Dispatch/Timer.h>
#include <Platform/UI/Events/CurrentEvent.h>
#include <Platform/UI/Events/KeyEvent.h>
#include <Platform/UI/Events/KeyboardModifiers.h>
#include <Platform/UI/Layout/ConstraintLayout.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Platform/UI/Responders/ResponderChain.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{

// The base constructor, the layout registry and nibName() all use this one name; if they differed,
// the registered builder would not match the layout asked for.
const QString SearchMenuLayoutName = u"KTSearchMenuViewController"_s;
const QString SearchMenuItemAction = u"searchMenuItemAction:"_s;

// The field's insets in the view and the view's height.
constexpr double SearchFieldInset = 4;
constexpr double SearchFieldBottomInset = 2;
// Less the top inset of 4 and the bottom inset of 2, this leaves the field 24 high.
constexpr double SearchViewHeight = 30;

// How long the search string waits before it goes to the delegate: longer while it is too short to narrow much.
constexpr double SearchStringShortDelay = 0.4;
constexpr double SearchStringDelay = 0.2;
constexpr double SearchHighlightDelay = 0.01;

// Counts grapheme clusters, not UTF-16 units: an "e" followed by a combining accent is two units
// but counts as 1. The finder starts at 0 and answers -1 past the end, so the loop counts the
// boundary that closes each cluster, and empty text gives 0.
int userPerceivedCharacterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The editing shortcuts a menu would otherwise take, by character (ignoring modifiers, lower-cased) and the exact
// keyboard modifiers.
std::optional<QString> searchEditingCommand(const platform::KeyEvent &event)
{
    using namespace platform;
    struct Entry
    {
        QStringView characters;
        ModifierFlags modifiers;
        QStringView selector;
    };
    static constexpr Entry table[] = {
        {u"a", ModifierCommand, u"selectAll:"},
        {u"c", ModifierCommand, u"copy:"},
        {u"x", ModifierCommand, u"cut:"},
        {u"v", ModifierCommand, u"paste:"},
        {u"v", ModifierCommand | ModifierOption | ModifierShift, u"pasteAsPlainText:"},
        {u"z", ModifierCommand, u"undo:"},
        {u"z", ModifierCommand | ModifierShift, u"redo:"},
    };
    // With Shift held the character may arrive as "Z"; lower-casing lets it match the "z" rows.
    // The modifiers must then be equal, not merely contained, so Command+Shift+Z gives redo: and
    // can't stop at the undo: row above it.
    const QString characters = event.charactersIgnoringModifiers.toLower();
    const ModifierFlags modifiers = keyboardModifierFlags(event.modifierFlags);
    for (const Entry &entry : table)
        if (characters == entry.characters && modifiers == entry.modifiers)
            return entry.selector.toString();
    return std::nullopt;
}

// Keep these keys in step with the rows in searchNavigationCommand: the event filter withholds a
// key listed here even when that function finds no command for it.
bool isSearchNavigationKey(char16_t key)
{
    return key == platform::KeyCharacter::Delete || key == platform::KeyCharacter::ForwardDelete || key == platform::KeyCharacter::LeftArrow
        || key == platform::KeyCharacter::RightArrow;
}

// The caret and delete keys as editing commands: plain, with Option (by word) or with Command (to the line's end);
// Shift extends the selection of a move and changes nothing for a delete.
std::optional<QString> searchNavigationCommand(const platform::KeyEvent &event)
{
    using namespace platform;
    struct Row
    {
        char16_t key;
        // plain, Option, Command; each a move and its selection-extending form (the same for deletes)
        QStringView selectors[3][2];
    };
    static constexpr Row table[] = {
        {platform::KeyCharacter::Delete,
            {{u"deleteBackward:", u"deleteBackward:"}, {u"deleteWordBackward:", u"deleteWordBackward:"},
                {u"deleteToBeginningOfLine:", u"deleteToBeginningOfLine:"}}},
        {platform::KeyCharacter::ForwardDelete,
            {{u"deleteForward:", u"deleteForward:"}, {u"deleteWordForward:", u"deleteWordForward:"}, {u"deleteToEndOfLine:", u"deleteToEndOfLine:"}}},
        {platform::KeyCharacter::LeftArrow,
            {{u"moveLeft:", u"moveLeftAndModifySelection:"}, {u"moveWordLeft:", u"moveWordLeftAndModifySelection:"},
                {u"moveToBeginningOfLine:", u"moveToBeginningOfLineAndModifySelection:"}}},
        {platform::KeyCharacter::RightArrow,
            {{u"moveRight:", u"moveRightAndModifySelection:"}, {u"moveWordRight:", u"moveWordRightAndModifySelection:"},
                {u"moveToEndOfLine:", u"moveToEndOfLineAndModifySelection:"}}},
    };
    const ModifierFlags modifiers = keyboardModifierFlags(event.modifierFlags);
    const bool shift = (modifiers & ModifierShift) != 0;
    int column;
    // Shift is masked out here because it picks the second index, not the column.
    // Shift+Option+Left gives column 1 and index 1, hence moveWordLeftAndModifySelection:.
    // Combinations such as Option+Command, or any with Control, have no column and yield no
    // command.
    switch (modifiers & ~ModifierShift) {
    case 0:
        column = 0;
        break;
    case ModifierOption:
        column = 1;
        break;
    case ModifierCommand:
        column = 2;
        break;
    default:
        return std::nullopt;
    }
    const char16_t key = event.firstCharacterIgnoringModifiers();
    for (const Row &row : table)
        if (row.key == key)
            return row.selectors[column][shift ? 1 : 0].toString();
    return std::nullopt;
}

} // namespace

// Defined out of line so that the interface's vtable and type information have a home in this
// library; updateSearchResults finds the interface by dynamic_cast.
KTSearchMenuViewControllerDelegate::~KTSearchMenuViewControllerDelegate() = default;

KTSearchMenuViewController::KTSearchMenuViewController(QObject *delegate, QObject *parent)
    : KTViewController(SearchMenuLayoutName, KTUIKitBundleName(), parent)
    , m_delegate(delegate)
{
    static std::once_flag once;
    // The registrations serve the whole process, so they run once however many controllers exist.
    // They are made in the constructor, before anything can ask this controller for its view.
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(staticMetaObject, KTUIKitBundleName());
        platform::LayoutRegistry::registerLayout(KTUIKitBundleName(), SearchMenuLayoutName, &KTSearchMenuViewController::buildLayout);
    });
    // The item's action does nothing; answering it keeps the item (and so the field in it) enabled.
    setActionHandler(SearchMenuItemAction, [](QObject *) {});
}

// Either timer may be null, as each is created only on request. Invalidating them drops a pending
// delivery or highlight along with the controller.
KTSearchMenuViewController::~KTSearchMenuViewController()
{
    for (const auto &timer : {m_searchResultsDelayTimer, m_searchMatchHighlightingTimer})
        if (timer)
            timer->invalidate();
}

QString KTSearchMenuViewController::nibName() const
{
    return SearchMenuLayoutName;
}

QString KTSearchMenuViewController::nibLibrary() const
{
    return KTUIKitBundleName();
}

// Builds the view and, as a side effect, fills in the controller's field and constraint outlets.
// An owner of another class gets null and nothing is created.
QWidget *KTSearchMenuViewController::buildLayout(QObject *owner)
{
    auto *controller = qobject_cast<KTSearchMenuViewController *>(owner);
    if (!controller)
        return nullptr;
    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    auto *view = new KTSearchMenuView;
    // The constraints place the field in a content view that sits in the view's own plain layout: a menu places
    // its items' widgets itself, and a widget its constraints referred to would have to be placed by constraints.
    auto *fill = new QVBoxLayout(view);
    // A Qt layout otherwise takes its margins from the style, which would add to the insets that
    // the constraints set.
    fill->setContentsMargins(0, 0, 0, 0);
    auto *content = new platform::View(view);
    new platform::ConstraintLayout(content);
    fill->addWidget(content);
    auto *field = new KTSearchMenuSearchField(content);
    view->setSearchField(field);
    platform::setTranslatesAutoresizingMaskIntoConstraints(field, false);
    controller->m_searchField = field;
    controller->m_searchFieldLeadingConstraint = LayoutAnchor(field, LayoutAttribute::Leading).constraintEqualTo({content, LayoutAttribute::Leading});
    // Trailing and bottom are written from the content to the field, the reverse of leading and
    // top, so that a positive constant is an inset on every side. With constants of 4 in a content
    // 200 wide, the field runs from 4 to 196.
    controller->m_searchFieldTrailingConstraint = LayoutAnchor(content, LayoutAttribute::Trailing).constraintEqualTo({field, LayoutAttribute::Trailing});
    controller->m_searchFieldTopConstraint = LayoutAnchor(field, LayoutAttribute::Top).constraintEqualTo({content, LayoutAttribute::Top});
    controller->m_searchFieldBottomConstraint = LayoutAnchor(content, LayoutAttribute::Bottom).constraintEqualTo({field, LayoutAttribute::Bottom});
    controller->m_searchViewHeightConstraint = LayoutAnchor(content, LayoutAttribute::Height).constraintEqualToConstant(0);
    platform::addConstraints(content,
        {controller->m_searchFieldLeadingConstraint, controller->m_searchFieldTrailingConstraint, controller->m_searchFieldTopConstraint,
            controller->m_searchFieldBottomConstraint, controller->m_searchViewHeightConstraint});
    return view;
}

void KTSearchMenuViewController::viewDidLoad()
{
    KTViewController::viewDidLoad();
    // buildLayout sets the field and the five constraints together, so this one check also covers
    // the constraints used below.
    if (!m_searchField)
        return;
    // No search button, and the placeholder (in the palette's placeholder colour) in the menu's font.
    m_searchField->searchAction()->setVisible(false);
    m_searchField->setFont(QApplication::font("QMenu"));
    m_searchFieldTopConstraint->setConstant(SearchFieldInset);
    m_searchFieldLeadingConstraint->setConstant(SearchFieldInset);
    m_searchFieldTrailingConstraint->setConstant(SearchFieldInset);
    m_searchFieldBottomConstraint->setConstant(SearchFieldBottomInset);
    m_searchViewHeightConstraint->setConstant(SearchViewHeight);
    // textEdited fires for the user's edits but not for setText, so code that sets the text itself
    // has to schedule the notification too.
    connect(m_searchField, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
}

QString KTSearchMenuViewController::searchString() const
{
    // Testing isViewLoaded() first means that asking for the string doesn't build the view.
    return isViewLoaded() && m_searchField ? m_searchField->text() : QString();
}

void KTSearchMenuViewController::setSearchString(const QString &searchString)
{
    platform::checkMainThread("KTSearchMenuViewController::setSearchString");
    if (!isViewLoaded() || !m_searchField)
        return;
    m_searchField->setText(searchString);
    scheduleSearchTermChangedNotification();
}

bool KTSearchMenuViewController::isEditing() const
{
    if (!isViewLoaded() || !m_searchField || !window())
        return false;
    return m_searchField->hasFocus();
}

// setDefaultWidget hands the view to the item, so deleting the item deletes the view and the field
// in it. m_searchField is a weak pointer and then reads null, a case the other methods test for.
QWidgetAction *KTSearchMenuViewController::menuItem(const QString &title)
{
    platform::checkMainThread("KTSearchMenuViewController::menuItem");
    auto *item = new QWidgetAction(this);
    item->setText(title);
    item->setDefaultWidget(view());
    platform::setItemAction(item, SearchMenuItemAction, this);
    return item;
}

void KTSearchMenuViewController::setMenu(QMenu *, bool) { }

void KTSearchMenuViewController::beginMenuTracking()
{
    platform::checkMainThread("KTSearchMenuViewController::beginMenuTracking");
    m_keyFilter = KTPostedKeyEventFilter::make(this);
}

// The delivery timer is left running on purpose of the reset: if a delivery of "ab" was pending,
// it reads the field when it fires and reports the empty string instead. The highlight timer is
// cancelled, since its menu is closing.
void KTSearchMenuViewController::endMenuTracking()
{
    platform::checkMainThread("KTSearchMenuViewController::endMenuTracking");
    if (isViewLoaded() && m_searchField) {
        m_searchField->setText(QString());
        scheduleSearchTermChangedNotification();
    }
    m_keyFilter.reset();
    if (m_searchMatchHighlightingTimer) {
        m_searchMatchHighlightingTimer->invalidate();
        m_searchMatchHighlightingTimer.reset();
    }
}

// Only the last request takes effect: asking for 1 and then 3 within the delay highlights 3. The
// index isn't checked here but when the timer fires, against the menu's items at that time. A null
// menu leaves an earlier request standing.
void KTSearchMenuViewController::highlightItem(int index, QMenu *menu)
{
    platform::checkMainThread("KTSearchMenuViewController::highlightItem");
    if (!menu)
        return;
    m_pendingHighlightMenu = menu;
    m_pendingHighlightItemIndex = index;
    QPointer<KTSearchMenuViewController> self(this);
    auto timer = platform::Timer::scheduledTimer(SearchHighlightDelay, false, [self](platform::Timer &) {
        if (self)
            self->highlightPendingItem();
    });
    if (m_searchMatchHighlightingTimer)
        m_searchMatchHighlightingTimer->invalidate();
    m_searchMatchHighlightingTimer = std::move(timer);
}

void KTSearchMenuViewController::highlightPendingItem()
{
    QMenu *menu = m_pendingHighlightMenu;
    // The menu is held weakly and may be gone or rebuilt by now; a stale or negative index
    // highlights nothing. The index counts all of the menu's actions, so with the search item
    // first, 1 is the entry after it.
    if (!menu || m_pendingHighlightItemIndex < 0 || m_pendingHighlightItemIndex >= menu->actions().size())
        return;
    QAction *item = menu->actions().at(m_pendingHighlightItemIndex);
    if (!item)
        return;
    // The menu takes the keyboard for the item it highlights; the field must keep it.
    setFieldHoldsFocus(true);
    if (menu->activeAction() != item)
        menu->setActiveAction(item);
    // Lifted at once, so that the hold covers just the change of active item. There must be no
    // return between the two calls, or the field would keep both flags.
    setFieldHoldsFocus(false);
}

void KTSearchMenuViewController::setFieldHoldsFocus(bool holds)
{
    if (!m_searchField)
        return;
    m_searchField->setSuspendEndEditing(holds);
    m_searchField->setRetainFirstResponder(holds);
}

void KTSearchMenuViewController::updateSearchResults()
{
    // The delegate is stored as a plain QObject, so the interface is looked up at each delivery; a
    // null delegate or one without the interface is passed over.
    if (auto *delegate = dynamic_cast<KTSearchMenuViewControllerDelegate *>(m_delegate.data()))
        delegate->searchMenuViewControllerDidUpdateSearchString(*this, m_searchField ? m_searchField->text() : QString());
    // Cleared only after the delegate has returned: while it runs from the timer, the timer is
    // still set, so a change it makes to the search string schedules no second delivery. When this
    // method is called directly, the step cancels the pending delivery.
    if (m_searchResultsDelayTimer) {
        m_searchResultsDelayTimer->invalidate();
        m_searchResultsDelayTimer.reset();
    }
}

void KTSearchMenuViewController::scheduleSearchTermChangedNotification()
{
    if (m_searchResultsDelayTimer)
        return; // the pending delivery reads the string when it goes
    // The delay is fixed by the text at the first change, and later changes don't extend it.
    // Typing "a", "ab", "abc" within 0.4 seconds gives one delivery, of "abc", 0.4 seconds after
    // the "a". Three or more characters, or none, wait 0.2.
    const int count = m_searchField ? userPerceivedCharacterCount(m_searchField->text()) : 0;
    const double delay = count == 1 || count == 2 ? SearchStringShortDelay : SearchStringDelay;
    QPointer<KTSearchMenuViewController> self(this);
    m_searchResultsDelayTimer = platform::Timer::scheduledTimer(delay, false, [self](platform::Timer &) {
        if (self)
            self->updateSearchResults();
    });
}

void KTSearchMenuViewController::controlTextDidChange()
{
    scheduleSearchTermChangedNotification();
}

QMenu *KTSearchMenuViewController::nextResponderMenu() const
{
    if (!isViewLoaded())
        return nullptr;
    // view() would build a view that doesn't exist yet, hence the check above; it isn't const,
    // hence the cast. Only a direct parent counts, so a menu further up gives null.
    return qobject_cast<QMenu *>(const_cast<KTSearchMenuViewController *>(this)->view()->parentWidget());
}

bool KTSearchMenuViewController::controlTextViewDoCommandBySelector(const QString &)
{
    const platform::Event &current = platform::currentEvent();
    if (current.type == platform::Event::Type::KeyDown && current.key) {
        if (QMenu *menu = nextResponderMenu()) {
            // The press again, as the menu would have had it.
            const platform::KeyEvent &key = *current.key;
            // sendEvent delivers synchronously, so the event can live on the stack.
            QKeyEvent press(QEvent::KeyPress, key.keyCode, platform::qtModifiersFromFlags(key.modifierFlags), key.characters, key.isARepeat);
            QCoreApplication::sendEvent(menu, &press);
        }
    }
    return false;
}

// Decides the fate of one key press: false withholds it, true lets it go on to its usual receiver.
// The order matters: Escape is tried first, whether or not the field has the keyboard, and the
// editing commands only while it does.
bool KTSearchMenuViewController::eventFilterWillDeliverEvent(KTPostedKeyEventFilter &, const platform::KeyEvent &event)
{
    const char16_t key = event.firstCharacterIgnoringModifiers();
    bool escapeHandled = false;
    // Escape works in two stages. With "ab" in the field it empties the field and is withheld;
    // pressed again, it finds an empty string and goes on to the menu.
    if (key == platform::KeyCharacter::Escape && !searchString().isEmpty()) {
        setSearchString(QString());
        escapeHandled = true;
    }
    if (isEditing() && m_searchField) {
        if (event.type == platform::KeyEvent::Type::KeyDown) {
            // The key is withheld only if the field carried the command out; otherwise the checks
            // below still see it.
            if (const auto selector = searchEditingCommand(event); selector && m_searchField->doCommandBySelector(*selector))
                return false;
        }
        // The flag guards against re-entry: a navigation key that comes through here while a
        // command is running isn't turned into a second command. The key is withheld even when no
        // command matches, as for Control+Left, so the menu doesn't act on it.
        if (!m_isForwardingEvent && isSearchNavigationKey(key) && event.type == platform::KeyEvent::Type::KeyDown) {
            m_isForwardingEvent = true;
            if (const auto selector = searchNavigationCommand(event))
                m_searchField->doCommandBySelector(*selector);
            m_isForwardingEvent = false;
            return false;
        }
        // Qt reports Shift-Tab as a key of its own.
        if (key == platform::KeyCharacter::Tab || key == platform::KeyCharacter::BackTab)
            return false;
    }
    // Reached after the string was cleared, so that typing continues in the field even if
    // something else had the keyboard.
    if (escapeHandled) {
        if (QWidget *window = this->window())
            platform::makeFirstResponder(window, m_searchField);
        return false;
    }
    return true;
}
