#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Calendar/KTDatePickerDelegate.h>
#include <KTUIKit/Prompts/KTChooseDateViewController.h>
#include <KTUIKit/Prompts/KTPrompt.h>

#include <optional>

/**
 * Asks for one date with the kit's date picker in the standard prompt panel. selectedDate() holds the
 * committed date once the prompt has ended by its first button (return code 1) or by a double click on a
 * day, which ends it the same way; the second button (0) stores nothing.
 */
class KTUIKIT_EXPORT KTChooseDatePrompt : public KTPrompt, public KTDatePickerDelegate
{
    Q_OBJECT
public:
    static std::shared_ptr<KTChooseDatePrompt> make(const QString &promptText, KTDatePicker::Style style, const std::optional<platform::Date> &defaultDate,
        const std::optional<platform::Date> &minimumDate, const std::optional<platform::Date> &maximumDate, const std::optional<QString> &windowTitle);

    std::optional<platform::Date> selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const std::optional<platform::Date> &date) { m_selectedDate = date; }
    KTChooseDateViewController *contentController() const;
    /** The first button's action ("handleFirstButton:"): stores the picker's date and ends the prompt. */
    void handleFirstButton(QObject *sender);

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

    /** A double click on a day commits it as the first button does, with that button's return code. */
    void datePickerReceivedDoubleClick(KTDatePicker *picker) override;

protected:
    friend class KTPrompt;
    KTChooseDatePrompt() = default;
    void initWithPanelNibNamed(const QString &nibName, const QString &nibLibrary) override;

private:
    void commit();

    std::optional<platform::Date> m_selectedDate;
};
