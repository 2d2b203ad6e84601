#include "KTFieldEditor.h"

#include <Platform/UI/Controls/TextField.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

namespace
{

// Selected text: the system's two colours and nothing else.
void useSystemSelectionColours(QWidget *editor)
{
    QPalette palette = editor->palette();
    const QPalette system = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, system.color(group, QPalette::Highlight));
        palette.setColor(group, QPalette::HighlightedText, system.color(group, QPalette::HighlightedText));
    }
    editor->setPalette(palette);
}

} // namespace

void ktConfigureAsFieldEditor(QTextEdit *textView)
{
    platform::checkMainThread("ktConfigureAsFieldEditor");
    textView->setProperty(KTFieldEditorProperty, true);
    textView->setTabChangesFocus(true);
    textView->setLineWrapMode(QTextEdit::NoWrap);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The document margin is the line padding: Qt lays text out in one container as wide as the text needs.
    textView->document()->setDocumentMargin(KTFieldEditorLinePadding);
    useSystemSelectionColours(textView);
}

void ktConfigureAsFieldEditor(QLineEdit *lineEdit)
{
    platform::checkMainThread("ktConfigureAsFieldEditor");
    lineEdit->setProperty(KTFieldEditorProperty, true);
    lineEdit->setFrame(false);
    // A line editor has no document margin: the padding is its text margin on either side.
    const int padding = int(KTFieldEditorLinePadding);
    lineEdit->setTextMargins(padding, 0, padding, 0);
    useSystemSelectionColours(lineEdit);
}

QString ktText(const platform::TextField &field)
{
    return field.stringValue();
}

void ktSetText(platform::TextField &field, const QString &text)
{
    field.setStringValue(text);
}
