#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Controls/TextField.h>

#include <QCompleter>
#include <QPointer>
#include <QStringList>

#include <functional>

class KTAutocompletingTextField;
class QStringListModel;

/** What a Return press in the field does, as the delegate decides. */
enum class KTAutocompletingTextFieldReturnBehavior : int {
    /** The field's usual Return: editing ends and the window's default button is pressed. */
    standard = 0,
    /** The text, when not empty, is reported as the chosen completion; Return goes no further. */
    acceptText = 1,
    /** A beep; Return goes no further and editing continues. */
    beep = 2,
};

/** The owner of an autocompleting field; each message has a do-nothing default. */
class KTUIKIT_EXPORT KTAutocompletingTextFieldDelegate
{
public:
    virtual ~KTAutocompletingTextFieldDelegate();
    virtual void autocompletingTextFieldDidSelectCompletion(KTAutocompletingTextField *field, const QString &completion);
    /** Empty: the delegate does not decide (the usual Return). */
    virtual std::optional<KTAutocompletingTextFieldReturnBehavior> autocompletingTextFieldReturnBehaviorForText(
        KTAutocompletingTextField *field, const QString &text);
    virtual void autocompletingTextFieldDidChange(KTAutocompletingTextField *field);
};

/**
 * A one-line field offering completions from terms its owner supplies: while typing, a pop-up list shows the
 * terms beginning with the text first (ignoring case), then those beginning with it when accents are ignored,
 * then those containing it, then those containing it ignoring accents. Choosing one replaces the field's text
 * and tells the delegate, one turn of the main queue later. The delegate decides what each Return press does,
 * also while the list shows and has the keyboard: only a term the person moved to in the list with the arrow
 * keys is chosen by Return, never the term the list merely starts on. Main thread only.
 */
class KTUIKIT_EXPORT KTAutocompletingTextField : public platform::TextField
{
    Q_OBJECT
public:
    using CompletionTermsProvider = std::function<QStringList(const QString &partialText)>;

    explicit KTAutocompletingTextField(QWidget *parent = nullptr);
    ~KTAutocompletingTextField() override;

    KTAutocompletingTextFieldDelegate *autocompletionDelegate() const { return m_delegate; }
    void setAutocompletionDelegate(KTAutocompletingTextFieldDelegate *delegate) { m_delegate = delegate; }
    const CompletionTermsProvider &completionTermsProvider() const { return m_provider; }
    void setCompletionTermsProvider(CompletionTermsProvider provider) { m_provider = std::move(provider); }

    /** The provider's terms for \a partialText in the four groups above, each in the provider's order. */
    QStringList orderedCompletions(const QString &partialText) const;
    QStringList completions(const QString &partialText) const { return orderedCompletions(partialText); }
    /** The completion list while it shows (for tests); null before editing begins. */
    QCompleter *completer() const { return m_completer; }
    bool isShowingCompletions() const;

    /** The Return command: reports a non-empty text as the chosen completion. */
    void insertNewline();

protected:
    void textDidChange() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void editingDidBegin();
    void updateCompletionList();
    void completionChosen(const QString &completion);
    /** Whether the key was handled (true: it goes no further). */
    bool handleReturn();

    KTAutocompletingTextFieldDelegate *m_delegate = nullptr;
    CompletionTermsProvider m_provider;
    QPointer<QCompleter> m_completer;
    QStringListModel *m_model = nullptr;
    platform::ObserverToken m_beginEditingObserver;
    /** The person moved the list's selection since it was last filled. */
    bool m_movedInList = false;
};
