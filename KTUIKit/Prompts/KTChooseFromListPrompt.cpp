/*
 * Asks for one item of a list in the standard prompt panel, through an autocompleting field and an
 * optional list below it. Typing narrows the list and, through the validation handler, switches
 * the first button on or off; that button commits what submissionValue derives from the field's
 * text. Return in the list, a double click or an accepted completion skips that derivation and
 * passes its item straight to the selection handler. Both paths store the item in the prompt first
 * and dismiss it afterwards. The content controller is fully built before the prompt attaches its
 * handlers, because they act on views that the layout supplies.
 */
#include "KTChooseFromListPrompt.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <KTFoundation/Strings/KTStringSearch.h>

#include <Platform/UI/Controls/Button.h>
#include <Platform/UI/Events/KeyEvent.h>
#include <Platform/UI/Layout/LayoutAnchor.h>
#include <Platform/UI/Layout/ViewLayout.h>
#include <Platform/UI/Layouts/LayoutRegistry.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{

// The same name and library are used to register the layout and to load it, so the two uses have
// to stay in step.
const QString LayoutName = u"KTChooseFromListView"_s;
const QString KitLibrary = u"KTUIKit"_s;
const QString FirstButtonAction = u"handleFirstButton:"_s;

// Stacks prompt text, field and list in one column. Both optional parts are built every time; the
// controller's constructor then takes out the ones it does not need.
QWidget *buildView(QObject *owner)
{
    auto *view = new QWidget;
    auto *prompt = platform::TextField::wrappingLabel(QString(), view);
    prompt->setPreferredMaxLayoutWidth(320);
    auto *input = new KTAutocompletingTextField(view);
    auto *table = new QListView(view);
    // The items of a QStringListModel are editable, so without this a double click would open an
    // editor in the row that it is meant to commit.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setUniformItemSizes(true);
    using platform::LayoutAnchor;
    using platform::LayoutAttribute;
    for (QWidget *child : {static_cast<QWidget *>(prompt), static_cast<QWidget *>(input), static_cast<QWidget *>(table)})
        platform::setTranslatesAutoresizingMaskIntoConstraints(child, false);
    // Lower-priority fallbacks hold the field when the prompt text or the list is taken away.
    auto inputToTop = LayoutAnchor(input, LayoutAttribute::Top).constraintEqualTo({view, LayoutAttribute::Top});
    inputToTop->setPriority(250);
    auto inputToBottom = LayoutAnchor(view, LayoutAttribute::Bottom).constraintEqualTo({input, LayoutAttribute::Bottom});
    inputToBottom->setPriority(250);
    // With all parts present the list starts 8 below the field and is 160 high, so the view ends
    // 168 below the field. Without the list, the weaker constraint ends the view at the field's
    // own bottom; without the prompt text, the other one puts the field at the very top.
    platform::addConstraints(view,
        {LayoutAnchor(view, LayoutAttribute::Width).constraintEqualToConstant(320),
            LayoutAnchor(prompt, LayoutAttribute::Top).constraintEqualTo({view, LayoutAttribute::Top}),
            LayoutAnchor(prompt, LayoutAttribute::Leading).constraintEqualTo({view, LayoutAttribute::Leading}),
            LayoutAnchor(prompt, LayoutAttribute::Trailing).constraintEqualTo({view, LayoutAttribute::Trailing}),
            LayoutAnchor(input, LayoutAttribute::Top).constraintEqualTo({prompt, LayoutAttribute::Bottom}, 8), inputToTop,
            LayoutAnchor(input, LayoutAttribute::Leading).constraintEqualTo({view, LayoutAttribute::Leading}),
            LayoutAnchor(input, LayoutAttribute::Trailing).constraintEqualTo({view, LayoutAttribute::Trailing}),
            LayoutAnchor(table, LayoutAttribute::Top).constraintEqualTo({input, LayoutAttribute::Bottom}, 8),
            LayoutAnchor(table, LayoutAttribute::Leading).constraintEqualTo({view, LayoutAttribute::Leading}),
            LayoutAnchor(table, LayoutAttribute::Trailing).constraintEqualTo({view, LayoutAttribute::Trailing}),
            LayoutAnchor(table, LayoutAttribute::Height).constraintEqualToConstant(160),
            LayoutAnchor(view, LayoutAttribute::Bottom).constraintEqualTo({table, LayoutAttribute::Bottom}), inputToBottom});
    // An owner of another class gets the view back with nothing connected.
    if (auto *controller = qobject_cast<KTChooseFromListViewController *>(owner)) {
        controller->setPromptTextField(prompt);
        controller->setInputTextField(input);
        controller->setTableView(table);
    }
    return view;
}

/** The list controller's layout name, registered with the kit on first use. */
QString registeredLayoutName()
{
    // The controller's constructor asks for the name while initialising its base, so registration
    // is done before the layout is loaded; later controllers find it already there.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::LayoutRegistry::registerClass(KTChooseFromListViewController::staticMetaObject, KitLibrary);
        platform::LayoutRegistry::registerLayout(KitLibrary, LayoutName, buildView);
    });
    return LayoutName;
}

/** Takes a view out of its superview together with every constraint that names it. */
void removeFromSuperview(QWidget *view)
{
    if (!view)
        return;
    // A constraint can be stored on a view above the direct parent, so the search climbs through
    // all ancestors. It has to finish before the delete, so that no constraint is left naming a
    // destroyed widget.
    for (QWidget *ancestor = view->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        for (const platform::LayoutConstraintPtr &constraint : platform::constraints(ancestor)) {
            if (constraint->firstItem() == view || constraint->secondItem() == view)
                platform::removeConstraint(ancestor, constraint);
        }
    }
    delete view;
}

} // namespace

// ---- The list controller ---------------------------------------------------------------------------------

KTChooseFromListViewController::KTChooseFromListViewController(
    const QString &promptText, const QStringList &items, const std::optional<QString> &defaultItem, bool showListItems, bool allowNewItem)
    : KTTextInputPromptViewController(registeredLayoutName(), KitLibrary, DeferLoading {})
    , m_allItems(items)
    , m_filteredItems(items)
    , m_showListItems(showListItems)
    , m_allowNewItem(allowNewItem)
{
    // The base defers loading to this point because only in this constructor's body does the
    // object have its own meta-object. During the base constructor the cast in buildView would
    // fail and leave the field and list unset.
    loadWithTexts(promptText, QString());
    KTAutocompletingTextField *field = autocompletingField();
    Q_ASSERT_X(field && m_tableView, "KTChooseFromListViewController", "the layout must give an autocompleting field and a list");
    m_model = new QStringListModel(m_filteredItems, m_tableView);
    // setModel gives the list a new selection model, so the selectionChanged connection below has
    // to come after it.
    m_tableView->setModel(m_model);
    m_tableView->installEventFilter(this);
    connect(m_tableView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) { handleDoubleClick(index.row()); });
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { tableViewSelectionDidChange(); });

    field->setPlaceholderString(KTUIKitLocalizedString(u"Type to select an item…"_s));
    QPointer<KTChooseFromListViewController> weakSelf(this);
    // The provider returns the complete list whatever was typed and leaves the matching to the
    // field. The guarded pointer makes it return no terms once the controller is gone.
    field->setCompletionTermsProvider([weakSelf](const QString &) { return weakSelf ? weakSelf->m_allItems : QStringList(); });
    field->setAutocompletionDelegate(this);

    if (promptText.isEmpty()) {
        removeFromSuperview(promptTextField());
        setPromptTextField(nullptr);
    }
    if (!m_showListItems) {
        // Nothing may reach the list (or this controller through it) while it goes.
        QListView *table = m_tableView;
        table->removeEventFilter(this);
        disconnect(table, nullptr, this, nullptr);
        disconnect(table->selectionModel(), nullptr, this, nullptr);
        // From here on selectedRow answers -1 and selectRow does nothing, so the default selection
        // below needs no case of its own for a missing list.
        m_tableView = nullptr;
        removeFromSuperview(table);
    }

    // This lookup is case-sensitive, unlike exactMatchingItem: with the items "Red" and "Blue",
    // the default "Blue" selects row 1 and scrolls to it, while "blue" gives -1 and falls back to
    // row 0. An empty list gets no selection.
    const qsizetype defaultRow = defaultItem ? m_filteredItems.indexOf(*defaultItem) : -1;
    if (defaultRow >= 0)
        selectRow(int(defaultRow), true);
    else if (!m_filteredItems.isEmpty())
        selectRow(0, false);
}

KTChooseFromListViewController::~KTChooseFromListViewController()
{
    // The field holds this object as its delegate and may be destroyed later than it, so the link
    // is cut first.
    if (KTAutocompletingTextField *field = autocompletingField())
        field->setAutocompletionDelegate(nullptr);
}

KTAutocompletingTextField *KTChooseFromListViewController::autocompletingField() const
{
    // Null when there is no input field or when it is not an autocompleting one; callers check for
    // both at once.
    return qobject_cast<KTAutocompletingTextField *>(inputTextField());
}

int KTChooseFromListViewController::numberOfRows() const
{
    return m_showListItems && m_tableView ? int(m_filteredItems.size()) : 0;
}

int KTChooseFromListViewController::selectedRow() const
{
    if (!m_tableView || !m_tableView->selectionModel())
        return -1;
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    // The list is in single selection mode, so the first selected row is the only one.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void KTChooseFromListViewController::selectRow(int row, bool scroll)
{
    if (!m_tableView || !m_tableView->selectionModel() || !m_model)
        return;
    if (row < 0) {
        m_tableView->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row);
    m_tableView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // Moving the current index as well lets the arrow keys continue from this row; NoUpdate keeps
    // the call from touching the selection just made.
    m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (scroll)
        m_tableView->scrollTo(index);
}

std::optional<QString> KTChooseFromListViewController::exactMatchingItem(const QString &text) const
{
    // Case is ignored, but the result is the list's own spelling: typing "RED" with the item "Red"
    // returns "Red". If several items differ only in case, the first one wins.
    const QString lower = text.toLower();
    for (const QString &item : m_allItems) {
        if (item.toLower() == lower)
            return item;
    }
    return std::nullopt;
}

// Derives the value from the field's text alone; a selected row counts only after it has been
// copied into the field. With new items allowed the text is returned exactly as typed. Otherwise
// an exact match goes first, and failing that the first completion, so "Blu" can commit "Blue".
// Empty text, or text without a completion, gives nothing.
std::optional<QString> KTChooseFromListViewController::submissionValue() const
{
    KTAutocompletingTextField *field = autocompletingField();
    const QString text = field ? field->stringValue() : QString();
    if (text.isEmpty())
        return std::nullopt;
    if (m_allowNewItem)
        return text;
    if (std::optional<QString> match = exactMatchingItem(text))
        return match;
    const QStringList completions = field->orderedCompletions(text);
    if (completions.isEmpty())
        return std::nullopt;
    return completions.first();
}

bool KTChooseFromListViewController::hasValidSelection() const
{
    // With the list shown, the selected row alone decides, whatever the field holds. Without it,
    // the text has to be an item or new items have to be allowed; a mere completion is not enough
    // here, though submissionValue would accept it.
    if (m_showListItems) {
        const int row = selectedRow();
        return row >= 0 && row < m_filteredItems.size();
    }
    KTAutocompletingTextField *field = autocompletingField();
    const QString text = field ? field->stringValue() : QString();
    return !text.isEmpty() && (m_allowNewItem || exactMatchingItem(text).has_value());
}

void KTChooseFromListViewController::updateValidationState()
{
    // Selection changes arrive here during construction already, before the prompt has set a
    // handler.
    if (m_validationHandler)
        m_validationHandler(submissionValue().has_value());
}

void KTChooseFromListViewController::updateFilteredItems(const QString &text, KTAutocompletingTextField *field)
{
    if (!m_showListItems || !m_model)
        return;
    // m_filteredItems and the model have to hold the same rows before selectRow runs, because the
    // selection change it causes looks the row up in m_filteredItems. Empty text brings back all
    // items, and no match clears the selection.
    m_filteredItems = text.isEmpty() ? m_allItems : field->orderedCompletions(text);
    m_model->setStringList(m_filteredItems);
    selectRow(m_filteredItems.isEmpty() ? -1 : 0, true);
}

void KTChooseFromListViewController::callSelectionHandler(const QString &item)
{
    if (m_selectionHandler)
        m_selectionHandler(item);
}

void KTChooseFromListViewController::autocompletingTextFieldDidChange(KTAutocompletingTextField *field)
{
    updateFilteredItems(field->stringValue(), field);
    updateValidationState();
}

std::optional<KTAutocompletingTextFieldReturnBehavior> KTChooseFromListViewController::autocompletingTextFieldReturnBehaviorForText(
    KTAutocompletingTextField *field, const QString &text)
{
    // Return follows the same order as submissionValue: nothing typed beeps, an acceptable text is
    // taken as it is, and a partial text is left to the field's standard handling as long as it
    // has a completion.
    if (text.isEmpty())
        return KTAutocompletingTextFieldReturnBehavior::beep;
    if (m_allowNewItem || exactMatchingItem(text))
        return KTAutocompletingTextFieldReturnBehavior::acceptText;
    return field->orderedCompletions(text).isEmpty() ? KTAutocompletingTextFieldReturnBehavior::beep : KTAutocompletingTextFieldReturnBehavior::standard;
}

void KTChooseFromListViewController::autocompletingTextFieldDidSelectCompletion(KTAutocompletingTextField *, const QString &completion)
{
    // The matching row is selected first, so that the list agrees with the field; the handler call
    // after it ends the prompt.
    if (m_showListItems) {
        for (qsizetype row = 0; row < m_filteredItems.size(); ++row) {
            if (m_filteredItems.at(row).compare(completion, Qt::CaseInsensitive) == 0) {
                selectRow(int(row), true);
                break;
            }
        }
    }
    if (!completion.isEmpty() && (m_allowNewItem || exactMatchingItem(completion)))
        callSelectionHandler(completion);
}

void KTChooseFromListViewController::handleTableViewAction()
{
    const int row = selectedRow();
    if (row >= 0 && row < m_filteredItems.size())
        callSelectionHandler(m_filteredItems.at(row));
}

void KTChooseFromListViewController::handleDoubleClick(int row)
{
    // The clicked row is used rather than the selection, and an invalid index, whose row is -1, is
    // ignored.
    if (row >= 0 && row < m_filteredItems.size())
        callSelectionHandler(m_filteredItems.at(row));
}

void KTChooseFromListViewController::tableViewSelectionDidChange()
{
    const int row = selectedRow();
    // Only while the person moves through the list (the focus of its window is in the list, whether or not that
    // window is the active one): the list's own changes while filtering leave the field alone.
    const QWidget *focus = m_tableView ? m_tableView->window()->focusWidget() : nullptr;
    const bool inList = focus && (focus == m_tableView || m_tableView->isAncestorOf(focus));
    if (row >= 0 && row < m_filteredItems.size() && inList) {
        // submissionValue reads only the field, so the row has to be copied there for the first
        // button to commit what the person moved to.
        if (KTAutocompletingTextField *field = autocompletingField())
            field->setStringValue(m_filteredItems.at(row));
    }
    updateValidationState();
}

bool KTChooseFromListViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the list sends events of other kinds while it is being destroyed.
    if (event->type() == QEvent::KeyPress && watched == m_tableView) {
        const platform::KeyEvent key = platform::KeyEvent::fromQKeyEvent(*static_cast<QKeyEvent *>(event));
        const char16_t character = key.firstCharacterIgnoringModifiers();
        if (character == platform::KeyCharacter::Return || character == platform::KeyCharacter::Enter) {
            handleTableViewAction();
            // Consuming the key keeps the list from handling it too, and the dialog from pressing
            // its default button for the same Return.
            return true;
        }
    }
    return KTTextInputPromptViewController::eventFilter(watched, event);
}

// ---- The prompt ------------------------------------------------------------------------------------------

std::shared_ptr<KTChooseFromListPrompt> KTChooseFromListPrompt::make(const QString &promptText, const QString &, const QStringList &items,
    const std::optional<QString> &defaultItem, bool showListItems, bool allowNewItem, const std::optional<QString> &windowTitle)
{
    auto *content = new KTChooseFromListViewController(promptText, items, defaultItem, showListItems, allowNewItem);
    std::shared_ptr<KTChooseFromListPrompt> prompt = withDefaultPanelForContent<KTChooseFromListPrompt>(content);
    if (windowTitle && prompt->promptPanel())
        prompt->promptPanel()->setWindowTitle(*windowTitle);

    // The content stores both handlers, so they hold the prompt weakly and do not keep it alive.
    // Locking inside them keeps it alive for the length of the call.
    std::weak_ptr<KTChooseFromListPrompt> weak = prompt;
    content->setValidationHandler([weak](bool valid) {
        if (auto self = weak.lock(); self && self->firstButton())
            self->firstButton()->setEnabled(valid);
    });
    // The field starts empty, so this first call disables the button until there is something to
    // commit.
    content->updateValidationState();
    if (auto *button = dynamic_cast<platform::Button *>(prompt->firstButton())) {
        // The button now calls handleFirstButton instead of ending the prompt directly, so no
        // prompt is confirmed through it without a value.
        button->setTarget(prompt.get());
        button->setAction(FirstButtonAction);
    }
    content->setSelectionHandler([weak](const QString &item) {
        if (auto self = weak.lock()) {
            // Stored before the dismissal, so that whoever is told of the end can already read
            // selectedItem. Passing the first button gives the prompt the same result as pressing
            // it.
            self->m_selectedItem = item;
            self->dismissPrompt(self->firstButton());
        }
    });
    return prompt;
}

void KTChooseFromListPrompt::initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary)
{
    // A choice left from an earlier panel is dropped before the new one is set up.
    m_selectedItem.reset();
    KTTextInputPrompt::initWithPanelNibNamed(nibName, nibLibrary);
}

KTChooseFromListViewController *KTChooseFromListPrompt::contentController() const
{
    return qobject_cast<KTChooseFromListViewController *>(promptContentController());
}

bool KTChooseFromListPrompt::hasValidSelection() const
{
    KTChooseFromListViewController *controller = contentController();
    return controller && controller->hasValidSelection();
}

void KTChooseFromListPrompt::handleFirstButton(QObject *sender)
{
    KTChooseFromListViewController *controller = contentController();
    const std::optional<QString> value = controller ? controller->submissionValue() : std::nullopt;
    // The prompt stays open after the beep, and an earlier selectedItem is left untouched.
    if (!value) {
        QApplication::beep();
        return;
    }
    m_selectedItem = value;
    dismissPrompt(sender);
}

bool KTChooseFromListPrompt::respondsToAction(const QString &action) const
{
    // Has to accept the same action that performAction handles itself; the rest, such as the
    // second button's, is left to the base class.
    return action == FirstButtonAction || KTTextInputPrompt::respondsToAction(action);
}

void KTChooseFromListPrompt::performAction(const QString &action, QObject *sender)
{
    if (action == FirstButtonAction)
        handleFirstButton(sender);
    else
        KTTextInputPrompt::performAction(action, sender);
}
