#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Prompts/KTChooseFromListViewController.h>
#include <KTUIKit/Prompts/KTTextInputPrompt.h>

#include <optional>

/**
 * Asks the person to pick one item of a list in the standard prompt panel. selectedItem() holds the committed
 * choice once the prompt is dismissed with the first button (1); the second button (0) leaves it empty.
 */
class KTUIKIT_EXPORT KTChooseFromListPrompt : public KTTextInputPrompt
{
    Q_OBJECT
public:
    /** \a inputText is accepted and not used: the input field starts empty. */
    static std::shared_ptr<KTChooseFromListPrompt> make(const QString &promptText, const QString &inputText, const QStringList &items,
        const std::optional<QString> &defaultItem, bool showListItems, bool allowNewItem, const std::optional<QString> &windowTitle);

    std::optional<QString> selectedItem() const { return m_selectedItem; }
    void setSelectedItem(std::optional<QString> item) { m_selectedItem = std::move(item); }
    KTChooseFromListViewController *contentController() const;
    bool hasValidSelection() const;
    /** The first button's action: commits the submission value, or beeps when there is none. */
    void handleFirstButton(QObject *sender);

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

protected:
    friend class KTPrompt;
    KTChooseFromListPrompt() = default;
    void initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary) override;

private:
    std::optional<QString> m_selectedItem;
};
