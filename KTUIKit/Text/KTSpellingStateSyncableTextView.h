#pragma once

#include <KTUIKit/Text/KTSpellingStateSyncable.h>
#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Responders/ActionResponder.h>

#include <QtWidgets/QTextEdit>

/**
 * A text view that keeps its spelling, grammar and substitution settings in step with every other participant
 * of the shared spelling-state hub: it registers at construction (and so takes the stored choices at once), and
 * each of its eight toggle actions ("toggleGrammarChecking:" and the others, reached by name through the
 * responder chain) flips the setting and reports the new value to the hub. Menu items sending a toggle are
 * checked while the setting is on.
 *
 * Qt's text view checks no spelling or grammar and makes no corrections, replacements, substitutions or
 * completions: the settings are kept, and kept in step, but act on nothing.
 *
 * Main thread only.
 */
class KTUIKIT_EXPORT KTSpellingStateSyncableTextView : public QTextEdit,
                                                       public KTSpellingStateSyncable,
                                                       public platform::ActionResponder,
                                                       public platform::UserInterfaceValidations
{
    Q_OBJECT
public:
    explicit KTSpellingStateSyncableTextView(QWidget *parent = nullptr);
    explicit KTSpellingStateSyncableTextView(const QString &text, QWidget *parent = nullptr);
    /** It stays registered: the hub's weak entry lapses. */
    ~KTSpellingStateSyncableTextView() override;

    bool isContinuousSpellCheckingEnabled() const override { return m_continuousSpellChecking; }
    void setContinuousSpellCheckingEnabled(bool enabled) override { m_continuousSpellChecking = enabled; }
    bool isGrammarCheckingEnabled() const override { return m_grammarChecking; }
    void setGrammarCheckingEnabled(bool enabled) override { m_grammarChecking = enabled; }
    bool isAutomaticSpellingCorrectionEnabled() const override { return m_automaticSpellingCorrection; }
    void setAutomaticSpellingCorrectionEnabled(bool enabled) override { m_automaticSpellingCorrection = enabled; }
    bool isAutomaticTextReplacementEnabled() const override { return m_automaticTextReplacement; }
    void setAutomaticTextReplacementEnabled(bool enabled) override { m_automaticTextReplacement = enabled; }
    bool isAutomaticQuoteSubstitutionEnabled() const override { return m_automaticQuoteSubstitution; }
    void setAutomaticQuoteSubstitutionEnabled(bool enabled) override { m_automaticQuoteSubstitution = enabled; }
    bool isAutomaticDashSubstitutionEnabled() const override { return m_automaticDashSubstitution; }
    void setAutomaticDashSubstitutionEnabled(bool enabled) override { m_automaticDashSubstitution = enabled; }
    bool isAutomaticTextCompletionEnabled() const override { return m_automaticTextCompletion; }
    void setAutomaticTextCompletionEnabled(bool enabled) override { m_automaticTextCompletion = enabled; }
    /** The view's smart insert and delete flag. */
    bool isSmartInsertDeleteEnabled() const override { return m_smartInsertDelete; }
    void setSmartInsertDeleteEnabled(bool enabled) override { m_smartInsertDelete = enabled; }

    /** All ten settings. */
    KTSpellCheckingSettings syncedSpellCheckingSettings() const override;

    // The toggle actions: each flips its setting and reports the new value with this view as the source.
    virtual void toggleContinuousSpellChecking(QObject *sender);
    virtual void toggleGrammarChecking(QObject *sender);
    virtual void toggleAutomaticSpellingCorrection(QObject *sender);
    virtual void toggleAutomaticTextReplacement(QObject *sender);
    virtual void toggleAutomaticQuoteSubstitution(QObject *sender);
    virtual void toggleAutomaticDashSubstitution(QObject *sender);
    virtual void toggleAutomaticTextCompletion(QObject *sender);
    virtual void toggleSmartInsertDelete(QObject *sender);

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateUserInterfaceItem(const platform::UserInterfaceItem &item) override;

protected:
    /** Whether the constructor registers the view with the hub. */
    enum class Registration { AtConstruction, BySubclass };
    /**
     * For a subclass that narrows syncedSpellCheckingSettings(): a constructor cannot reach the subclass's
     * override yet, so the subclass calls commonSpellingSyncInit() at the end of its own constructor.
     */
    KTSpellingStateSyncableTextView(Registration registration, QWidget *parent);
    /** Registers the view with the shared hub, which applies the current settings at once. */
    void commonSpellingSyncInit();

private:
    void toggle(KTSpellCheckingSetting setting);

    bool m_continuousSpellChecking = false;
    bool m_grammarChecking = false;
    bool m_automaticSpellingCorrection = false;
    bool m_automaticTextReplacement = false;
    bool m_automaticQuoteSubstitution = false;
    bool m_automaticDashSubstitution = false;
    bool m_automaticTextCompletion = false;
    bool m_smartInsertDelete = false;
};
