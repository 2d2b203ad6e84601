#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/Core/Notifications/NotificationCenter.h>
#include <Platform/UI/Cells/Control.h>
#include <Platform/UI/Controls/TextField.h>

#include <QtCore/QPointer>
#include <QtWidgets/QTextEdit>

#include <optional>
#include <vector>

class KTTokenField;
class QCompleter;
class QStringListModel;

/** What a token field asks its delegate (found with dynamic_cast on the delegate object); each answer has a default. */
class KTUIKIT_EXPORT KTTokenFieldDelegate
{
public:
    virtual ~KTTokenFieldDelegate();
    /** The object typed text stands for; none drops the token. Default: the text itself. */
    virtual std::optional<QVariant> representedObjectForEditingString(KTTokenField &field, const QString &editingString);
    /** The text a token shows for its object. Default: the object as a string. */
    virtual QString displayStringForRepresentedObject(KTTokenField &field, const QVariant &object);
    /** Completions of the text being typed. Default: none. */
    virtual QStringList completionsForSubstring(KTTokenField &field, const QString &substring);
};

/**
 * The one-line text view that edits a token field: tokens are inline objects (each an object replacement
 * character carrying its represented object and the text it shows), text between them is being typed. A
 * tokenizing character, Return or Tab turns the typed text into tokens. Completions from the delegate show in a
 * pop-up: browsing it inserts provisional completions, choosing one (Return, Tab, a click) the final one.
 */
class KTUIKIT_EXPORT KTTokenTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit KTTokenTextView(QWidget *parent = nullptr);
    ~KTTokenTextView() override;

    KTTokenField *tokenField() const;

    /** How the person ended a completion (the platform's movements: Return 16, Tab 17, other 0). */
    enum class Movement { Other = 0, Return = 16, Tab = 17 };
    /** Inserts \a word for the characters [start, start + length); a provisional word only when it extends the typed text. */
    void insertCompletion(const QString &word, int start, int length, Movement movement, bool isFinal);
    /** Tab: right after a completion accepted with Tab, typed text left becomes a token and the focus stays. */
    void insertTab();
    /** Return: the typed text becomes tokens, and the caret is scrolled into view. */
    void insertNewline();
    /** The characters a completion replaces: the typed text before the caret, without leading white space. */
    std::optional<std::pair<int, int>> rangeForUserCompletion() const;

    /**
     * The provisional completion \a word for the typed text \a typed in a view showing \a wholeString: the typed
     * letters keep their case ("new" and "New York" give "new York"); none unless it begins with the whole string.
     */
    static std::optional<QString> provisionalCompletion(const QString &typed, const QString &word, const QString &wholeString);
    /** The trimmed completion range, or none, given the view's answer and the selection. */
    static std::optional<std::pair<int, int>> trimmedCompletionRange(const QString &text, int start, int length, int selectionStart, int selectionLength);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateCompletions();
    bool takeCompletionFromPopup(Movement movement);
    int provisionalTailLength(int start, int length) const;

    QCompleter *m_completer = nullptr;
    QStringListModel *m_completionModel = nullptr;
    std::pair<int, int> m_completionRange {0, 0};
    // The provisional completion last inserted for the completion range, whose tail after the typed text a
    // later choice replaces.
    QString m_provisionalCompletion;
    bool m_pasting = false;
};

/** Views that accepted a completion with Tab within the last 0.2 seconds (weakly held). Main thread only. */
class KTUIKIT_EXPORT KTIgnoredTabKeyTokenViewsRegistry
{
public:
    static KTIgnoredTabKeyTokenViewsRegistry &sharedRegistry();
    /** Registers \a view and unregisters it 0.2 seconds later (on the main queue, in the platform's clock's time). */
    void registerTokenTextView(KTTokenTextView *view);
    void unregisterTokenTextView(KTTokenTextView *view);
    bool isTokenTextViewRegistered(const KTTokenTextView *view) const;

private:
    QList<QPointer<KTTokenTextView>> m_views;
};

/**
 * A token field: its object value is the list of its tokens' represented objects, its string value their texts
 * joined with ",". Repeated tokens are dropped when editing ends. After a paste (into a continuously updating
 * sink) or a drop (into a sink when not editing or continuous, else by sending the action when not editing) the
 * value reaches the model at once. In a window that takes the keyboard only when needed, losing key status ends
 * the editing. Main thread only.
 */
class KTUIKIT_EXPORT KTTokenField : public QWidget, public platform::Control
{
    Q_OBJECT
public:
    explicit KTTokenField(QWidget *parent = nullptr);
    ~KTTokenField() override;

    KTTokenTextView *textView() const { return m_textView; }
    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }
    /** The characters that end a token as they are typed (default ","). */
    QString tokenizingCharacterSet() const { return m_tokenizingCharacters; }
    void setTokenizingCharacterSet(const QString &characters) { m_tokenizingCharacters = characters; }
    /** Where the value goes after a paste or drop: \a object's \a property, and whether it follows every change. */
    void setValueSink(QObject *object, const QByteArray &property, bool continuouslyUpdates);
    bool isEditing() const { return m_editing; }

    QVariant objectValue() const override;
    void setObjectValue(const QVariant &value) override;
    QString stringValue() const override;
    /** The text split at every "," (nothing trimmed), each part passed through the delegate, none dropped. */
    void setStringValue(const QString &value) override;

    int tag() const override { return m_tag; }
    void setTag(int tag) override { m_tag = tag; }
    QString action() const override { return m_action; }
    void setAction(const QString &action) override { m_action = action; }
    QObject *target() const override { return m_target; }
    void setTarget(QObject *target) override { m_target = target; }
    bool isControlEnabled() const override { return isEnabled(); }
    void setControlEnabled(bool enabled) override { setEnabled(enabled); }

    /** Turns the typed text before \a position (all of it when -1) into tokens. */
    void tokenizeTypedText(int position = -1);
    std::optional<QVariant> representedObjectFor(const QString &editingString);
    QStringList completionsFor(const QString &substring);

private:
    friend class KTTokenTextView;
    void beganEditing();
    void endedEditing();
    void pasted();
    void dropped();
    void pushToSink();
    void windowResignedKey(const platform::Notification &notification);

    KTTokenTextView *m_textView = nullptr;
    QPointer<QObject> m_delegate;
    QString m_tokenizingCharacters = QStringLiteral(",");
    QPointer<QObject> m_sinkObject;
    QByteArray m_sinkProperty;
    bool m_sinkContinuous = false;
    QPointer<QObject> m_target;
    QString m_action;
    int m_tag = 0;
    bool m_editing = false;
    std::vector<platform::ObserverToken> m_observers;
};
