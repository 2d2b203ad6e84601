#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Calendar/KTDatePicker.h>
#include <KTUIKit/Controllers/KTViewController.h>

#include <Platform/Core/Dates/Date.h>
#include <Platform/UI/Controls/TextField.h>

#include <QPointer>

#include <optional>

/**
 * The content of the choose-date prompt, the layout "KTChooseDateView": a prompt text above the kit's date
 * picker in the given style, showing the default date (now when there is none) between the given limits.
 */
class KTUIKIT_EXPORT KTChooseDateViewController : public KTViewController
{
    Q_OBJECT
public:
    /** Loads the view at once; an empty prompt text removes the prompt field. Absent limits leave the picker's. */
    KTChooseDateViewController(const QString &promptText, KTDatePicker::Style style, const std::optional<platform::Date> &defaultDate,
        const std::optional<platform::Date> &minimumDate, const std::optional<platform::Date> &maximumDate);
    ~KTChooseDateViewController() override;

    platform::TextField *promptTextField() const { return m_promptTextField; }
    void setPromptTextField(platform::TextField *field) { m_promptTextField = field; }
    KTDatePicker *datePicker() const { return m_datePicker; }
    void setDatePicker(KTDatePicker *picker) { m_datePicker = picker; }

    KTDatePicker::Style style() const { return m_style; }
    const std::optional<platform::Date> &defaultDate() const { return m_defaultDate; }
    const std::optional<platform::Date> &minimumDate() const { return m_minimumDate; }
    const std::optional<platform::Date> &maximumDate() const { return m_maximumDate; }

private:
    const KTDatePicker::Style m_style;
    const std::optional<platform::Date> m_defaultDate;
    const std::optional<platform::Date> m_minimumDate;
    const std::optional<platform::Date> m_maximumDate;
    QPointer<platform::TextField> m_promptTextField;
    QPointer<KTDatePicker> m_datePicker;
};
