#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QDialog>
#include <QList>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QPushButton;

/**
 * An alert: a dialog with a message (the headline), an informative text and up to three buttons in the
 * desktop's order, answering 1000, 1001 and 1002 for the first, second and third button added.
 *
 * Each button may have a key equivalent: a key with modifiers that presses it. The first button added gets
 * Return until it is given another; setting a key equivalent replaces the button's earlier one. Escape and
 * Return press only the button that has them as key equivalent; closing the window presses the Escape
 * button when there is one and is refused otherwise. An alert shown without buttons gets one "OK" button.
 */
class KTUIKIT_EXPORT KTAlertPanel : public QDialog
{
    Q_OBJECT

public:
    /** The key equivalent of Return and of Escape. */
    static inline const QString ReturnKeyEquivalent = QStringLiteral("\r");
    static inline const QString EscapeKeyEquivalent = QStringLiteral("\x1b");

    struct KeyEquivalent
    {
        QString key; ///< a lower-case character, ReturnKeyEquivalent or EscapeKeyEquivalent; empty: none
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        bool operator==(const KeyEquivalent &) const = default;
    };

    explicit KTAlertPanel(QWidget *parent = nullptr);
    ~KTAlertPanel() override;

    QString messageText() const;
    void setMessageText(const QString &text);
    QString informativeText() const;
    void setInformativeText(const QString &text);

    /** Adds a button; answers it. Its response is 1000 plus its index. */
    QPushButton *addButton(const QString &title);
    QList<QPushButton *> buttons() const { return m_buttons; }
    KeyEquivalent keyEquivalent(int index) const;
    void setKeyEquivalent(int index, const KeyEquivalent &equivalent);
    /** Marks a button as one that discards work (shown with the desktop's destructive placement). */
    void setHasDestructiveAction(int index);
    bool hasDestructiveAction(int index) const;

    /** Adds the "OK" button when the alert has none, as showing it does. */
    void ensureButtons();

    /** Closing the window: presses the Escape button, or does nothing when there is none. */
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateDefaultButton();
    int indexForKeyEquivalent(const KeyEquivalent &equivalent) const;

    QLabel *m_iconLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_informativeLabel = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    QList<QPushButton *> m_buttons;
    QList<KeyEquivalent> m_keyEquivalents;
    QList<bool> m_destructive;
};
