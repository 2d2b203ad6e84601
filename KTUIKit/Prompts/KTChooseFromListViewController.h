#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Prompts/KTTextInputPromptViewController.h>
#include <KTUIKit/Text/KTAutocompletingTextField.h>

#include <QListView>
#include <QPointer>
#include <QStringList>
#include <QStringListModel>

#include <functional>
#include <optional>

/**
 * The content of the choose-from-list prompt: a prompt text, an autocompleting input field and, optionally, the
 * list of items below it, which narrows to the matching items as the person types. Return, a double click or
 * the first button commits; text that is not an item is accepted only when new items are allowed.
 */
class KTUIKIT_EXPORT KTChooseFromListViewController : public KTTextInputPromptViewController, public KTAutocompletingTextFieldDelegate
{
    Q_OBJECT
public:
    KTChooseFromListViewController(
        const QString &promptText, const QStringList &items, const std::optional<QString> &defaultItem, bool showListItems, bool allowNewItem);
    ~KTChooseFromListViewController() override;

    const QStringList &allItems() const { return m_allItems; }
    const QStringList &filteredItems() const { return m_filteredItems; }
    bool showListItems() const { return m_showListItems; }
    bool allowNewItem() const { return m_allowNewItem; }
    QListView *tableView() const { return m_tableView; }
    void setTableView(QListView *view) { m_tableView = view; }
    KTAutocompletingTextField *autocompletingField() const;

    void setSelectionHandler(std::function<void(const QString &)> handler) { m_selectionHandler = std::move(handler); }
    void setValidationHandler(std::function<void(bool)> handler) { m_validationHandler = std::move(handler); }

    /** What the first button would commit for the current text, if anything. */
    std::optional<QString> submissionValue() const;
    bool hasValidSelection() const;
    void updateValidationState();
    /** The rows the list shows (none while it is hidden). */
    int numberOfRows() const;
    /** The selected row, -1 for none. */
    int selectedRow() const;

    /** The list's action: Return or Enter in the list commits the selected row. */
    void handleTableViewAction();
    /** A double click commits the clicked row. */
    void handleDoubleClick(int row);

    void autocompletingTextFieldDidSelectCompletion(KTAutocompletingTextField *field, const QString &completion) override;
    std::optional<KTAutocompletingTextFieldReturnBehavior> autocompletingTextFieldReturnBehaviorForText(
        KTAutocompletingTextField *field, const QString &text) override;
    void autocompletingTextFieldDidChange(KTAutocompletingTextField *field) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateFilteredItems(const QString &text, KTAutocompletingTextField *field);
    std::optional<QString> exactMatchingItem(const QString &text) const;
    void selectRow(int row, bool scroll);
    void tableViewSelectionDidChange();
    void callSelectionHandler(const QString &item);

    const QStringList m_allItems;
    QStringList m_filteredItems;
    const bool m_showListItems;
    const bool m_allowNewItem;
    QPointer<QListView> m_tableView;
    // Owned by the list, so the two go together.
    QPointer<QStringListModel> m_model;
    std::function<void(const QString &)> m_selectionHandler = [](const QString &) {};
    std::function<void(bool)> m_validationHandler;
};
