#include "AllCapsTextFieldCell.h"

#include <QLineEdit>

#include <algorithm>

AllCapsTextFieldCell::AllCapsTextFieldCell(QLineEdit *editor)
    : QObject(editor)
    , m_editor(editor)
{
    connect(editor, &QLineEdit::textEdited, this, &AllCapsTextFieldCell::textDidChange);
}

void AllCapsTextFieldCell::textDidChange(const QString &text)
{
    const QString capitals = text.toUpper();
    if (!m_editor || capitals == text)
        return;
    // Some letters grow when upper-cased ("ß" becomes "SS"): the cursor keeps its distance from the end.
    const qsizetype fromEnd = text.size() - m_editor->cursorPosition();
    m_editor->setText(capitals);
    m_editor->setCursorPosition(int(std::max<qsizetype>(0, capitals.size() - fromEnd)));
}
