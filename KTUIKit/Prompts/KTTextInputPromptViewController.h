#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Controllers/KTViewController.h>

#include <Platform/UI/Controls/TextField.h>

#include <QPointer>

/** The content of the text-input prompt: a prompt text above a one-line input field. */
class KTUIKIT_EXPORT KTTextInputPromptViewController : public KTViewController
{
    Q_OBJECT
public:
    /** With the layout "KTTextInputPromptContent" of the kit. */
    KTTextInputPromptViewController(const QString &promptText, const QString &inputText);
    /** With the layout \a nibName of \a nibLibrary, which must connect the prompt and input fields. */
    KTTextInputPromptViewController(const QString &promptText, const QString &inputText, const QString &nibName, const QString &nibLibrary);
    ~KTTextInputPromptViewController() override;

    platform::TextField *promptTextField() const { return m_promptTextField; }
    void setPromptTextField(platform::TextField *field) { m_promptTextField = field; }
    platform::TextField *inputTextField() const { return m_inputTextField; }
    void setInputTextField(platform::TextField *field) { m_inputTextField = field; }

protected:
    /** For subclasses with a layout of their own: nothing is loaded until loadWithTexts(). */
    struct DeferLoading
    {
    };
    KTTextInputPromptViewController(const QString &nibName, const QString &nibLibrary, DeferLoading);
    /** Loads the view now and shows the two texts. */
    void loadWithTexts(const QString &promptText, const QString &inputText);

private:
    QPointer<platform::TextField> m_promptTextField;
    QPointer<platform::TextField> m_inputTextField;
};
