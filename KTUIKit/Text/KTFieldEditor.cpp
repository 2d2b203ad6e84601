#include "KTFieldEditor.h"

#include <Platform/UI/Controls/TextField.h>

#include <QtWidgets/QApplication>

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
    // Selected text: the system's two colours and nothing else.
    QPalette palette = textView->palette();
    const QPalette system = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, system.color(group, QPalette::Highlight));
        palette.setColor(group, QPalette::HighlightedText, system.color(group, QPalette::HighlightedText));
    }
    textView->setPalette(palette);
}

QString ktText(const platform::TextField &field)
{
    return field.stringValue();
}

void ktSetText(platform::TextField &field, const QString &text)
{
    field.setStringValue(text);
}
