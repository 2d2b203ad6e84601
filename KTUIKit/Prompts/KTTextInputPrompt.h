#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <KTUIKit/Prompts/KTPrompt.h>
#include <KTUIKit/Prompts/KTTextInputPromptViewController.h>

/** Asks for one line of text under a prompt text, in the standard prompt panel. */
class KTUIKIT_EXPORT KTTextInputPrompt : public KTPrompt
{
    Q_OBJECT
public:
    static std::shared_ptr<KTTextInputPrompt> make(const QString &promptText, const QString &inputText);

    KTTextInputPromptViewController *textInputViewController() const;
    QString promptText() const;
    QString inputText() const;

protected:
    friend class KTPrompt;
    KTTextInputPrompt() = default;
};
