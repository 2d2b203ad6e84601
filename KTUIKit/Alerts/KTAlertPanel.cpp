/*
 * Builds the alert dialog and routes every way of answering it through a click on one of its
 * buttons. Each button's index is fixed when it is added and serves three purposes: its place in
 * the parallel lists of buttons, key equivalents and destructive flags, its role in the button
 * box, and its response. Key presses and window closing look up a matching key equivalent and
 * click that button, whose handler ends the dialog with the response. Changing key equivalents
 * also recomputes which button is drawn as the default.
 */
#include "KTAlertPanel.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>

#include <Platform/UI/Events/KeyboardModifiers.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace
{

constexpr int FirstButtonResponse = 1000;

// The role decides only where the desktop's layout places the button. The response does not depend
// on it, because the box's own accepted and rejected signals are not connected here.
QDialogButtonBox::ButtonRole roleForButton(int index, bool destructive)
{
    if (destructive)
        return QDialogButtonBox::DestructiveRole;
    switch (index) {
    case 0:
        return QDialogButtonBox::AcceptRole;
    case 1:
        return QDialogButtonBox::RejectRole;
    default:
        return QDialogButtonBox::ActionRole;
    }
}

// The key of an event as a key equivalent reads it: Return, Escape or a lower-case character.
QString keyText(const QKeyEvent *event)
{
    // Return and the keypad's Enter give the same text, so one key equivalent covers both.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KTAlertPanel::ReturnKeyEquivalent;
    case Qt::Key_Escape:
        return KTAlertPanel::EscapeKeyEquivalent;
    default:
        break;
    }
    // With Control held the event's text is a control character; the key code still names the key.
    if (event->key() >= 0x20 && event->key() < 0x7f)
        return QString(QChar(event->key())).toLower();
    // Keys outside printable ASCII, such as accented letters, are compared by the text they type.
    return event->text().toLower();
}

} // namespace

KTAlertPanel::KTAlertPanel(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QApplication::applicationDisplayName());
    m_iconLabel = new QLabel(this);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    m_iconLabel->setPixmap(icon.pixmap(QSize(64, 64)));
    m_iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_messageLabel = new QLabel(this);
    QFont bold = m_messageLabel->font();
    bold.setBold(true);
    m_messageLabel->setFont(bold);
    m_messageLabel->setWordWrap(true);
    // Plain text keeps a title or file name containing something like <b> from being rendered as
    // markup.
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_informativeLabel = new QLabel(this);
    m_informativeLabel->setWordWrap(true);
    m_informativeLabel->setTextFormat(Qt::PlainText);
    m_informativeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_informativeLabel->hide();

    m_buttonBox = new QDialogButtonBox(this);

    auto *texts = new QVBoxLayout;
    texts->addWidget(m_messageLabel);
    texts->addWidget(m_informativeLabel);
    texts->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(m_iconLabel, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(texts, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addWidget(m_buttonBox);
    // The dialog follows its layout's size hint, so it grows and shrinks when the informative text
    // appears or goes, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_messageLabel->setMinimumWidth(300);
    m_messageLabel->setMaximumWidth(380);
    m_informativeLabel->setMaximumWidth(380);
}

KTAlertPanel::~KTAlertPanel() = default;

QString KTAlertPanel::messageText() const
{
    return m_messageLabel->text();
}

void KTAlertPanel::setMessageText(const QString &text)
{
    m_messageLabel->setText(text);
}

QString KTAlertPanel::informativeText() const
{
    return m_informativeLabel->text();
}

void KTAlertPanel::setInformativeText(const QString &text)
{
    m_informativeLabel->setText(text);
    // An empty text hides the label, so that it takes no room in the layout.
    m_informativeLabel->setVisible(!text.isEmpty());
}

// The three lists must grow together, since one index reads them all. Buttons never leave the
// lists, so the index captured by the click handler stays right: the third button has index 2 and
// ends the dialog with 1002.
QPushButton *KTAlertPanel::addButton(const QString &title)
{
    const int index = int(m_buttons.size());
    auto *button = new QPushButton(title, this);
    // In a dialog push buttons are auto-default, which lets the default mark follow the focus.
    // Turning that off leaves the mark to updateDefaultButton().
    button->setAutoDefault(false);
    m_buttons << button;
    m_keyEquivalents << (index == 0 ? KeyEquivalent {ReturnKeyEquivalent, Qt::NoModifier} : KeyEquivalent {});
    m_destructive << false;
    m_buttonBox->addButton(button, roleForButton(index, false));
    connect(button, &QPushButton::clicked, this, [this, index] { done(FirstButtonResponse + index); });
    updateDefaultButton();
    return button;
}

KTAlertPanel::KeyEquivalent KTAlertPanel::keyEquivalent(int index) const
{
    // An index out of range yields an empty key equivalent, meaning none.
    return m_keyEquivalents.value(index);
}

void KTAlertPanel::setKeyEquivalent(int index, const KeyEquivalent &equivalent)
{
    if (index < 0 || index >= m_keyEquivalents.size())
        return;
    m_keyEquivalents[index] = equivalent;
    updateDefaultButton();
}

void KTAlertPanel::setHasDestructiveAction(int index)
{
    if (index < 0 || index >= m_buttons.size())
        return;
    m_destructive[index] = true;
    // The box fixes a button's role when it is added, so changing the role means taking the button
    // out and adding it again. The button object, its click connection and its index survive, so
    // its response is unchanged.
    m_buttonBox->removeButton(m_buttons[index]);
    m_buttonBox->addButton(m_buttons[index], roleForButton(index, true));
}

bool KTAlertPanel::hasDestructiveAction(int index) const
{
    return m_destructive.value(index);
}

void KTAlertPanel::ensureButtons()
{
    if (m_buttons.isEmpty())
        addButton(KTUIKitLocalizedString(u"OK"_s));
}

void KTAlertPanel::updateDefaultButton()
{
    // Without a plain Return equivalent the index is -1, which matches no button, so none is the
    // default.
    const int returnIndex = indexForKeyEquivalent({ReturnKeyEquivalent, Qt::NoModifier});
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setDefault(i == returnIndex);
}

// When two buttons share an equivalent, the one added first wins. Empty keys are skipped, so
// buttons without an equivalent never match; -1 means no match.
int KTAlertPanel::indexForKeyEquivalent(const KeyEquivalent &equivalent) const
{
    for (int i = 0; i < m_keyEquivalents.size(); ++i) {
        if (!m_keyEquivalents[i].key.isEmpty() && m_keyEquivalents[i] == equivalent)
            return i;
    }
    return -1;
}

void KTAlertPanel::keyPressEvent(QKeyEvent *event)
{
    // Key and modifiers must both match: Ctrl+D does not press a button whose equivalent is D
    // alone.
    const KeyEquivalent pressed {keyText(event), platform::keyboardModifiers(event->modifiers())};
    const int index = indexForKeyEquivalent(pressed);
    if (index >= 0) {
        m_buttons[index]->click();
        event->accept();
        return;
    }
    // Return and Escape press nothing unless a button has them; the dialog's own handling would close it.
    if (pressed.key == ReturnKeyEquivalent || pressed.key == EscapeKeyEquivalent) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void KTAlertPanel::showEvent(QShowEvent *event)
{
    ensureButtons();
    QDialog::showEvent(event);
}

// QDialog calls this when the window is closed, and ignores the close if the dialog is still
// visible afterwards. Not calling the base method is therefore what refuses the close when no
// button has Escape. The click ends the dialog through done(), so it does not come back here.
void KTAlertPanel::reject()
{
    const int index = indexForKeyEquivalent({EscapeKeyEquivalent, Qt::NoModifier});
    if (index >= 0)
        m_buttons[index]->click();
}
