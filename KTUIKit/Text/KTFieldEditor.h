#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QtWidgets/QTextEdit>

#include <concepts>

class QLineEdit;

namespace platform
{
class TextField;
}

/** The padding of a field editor's text on either side of a line. */
inline constexpr double KTFieldEditorLinePadding = 2.0;
/** The dynamic property that marks a text view configured as a field editor. */
inline constexpr char KTFieldEditorProperty[] = "ktFieldEditor";

/**
 * Configures \a textView as a field editor, the view that edits a control's text in place: field-editor mode
 * (Tab moves the focus instead of typing a tab), no wrapping and no scroll bars (the text runs on as far as it
 * needs), a line padding of 2 points, and selected text drawn in exactly the system's selected-text background
 * and text colours. Main thread only.
 */
KTUIKIT_EXPORT void ktConfigureAsFieldEditor(QTextEdit *textView);
/**
 * Configures a line editor that a cell supplies as its field's editor: no frame, the line padding of 2 points as
 * its text margins, and the system's selected-text colours. Main thread only.
 */
KTUIKIT_EXPORT void ktConfigureAsFieldEditor(QLineEdit *lineEdit);

/**
 * A new field editor of class \a Editor (a QTextEdit or a subclass), so a subclass gets an instance of itself
 * with its own constructor run, configured by ktConfigureAsFieldEditor(). Each call makes a new editor, owned
 * by \a parent (or by the caller without one).
 */
template<class Editor>
requires std::derived_from<Editor, QTextEdit> Editor *ktFieldEditor(QWidget *parent = nullptr)
{
    platform::checkMainThread("ktFieldEditor");
    auto *editor = new Editor(parent);
    ktConfigureAsFieldEditor(editor);
    return editor;
}

/** The field's string value (the empty string when it has none). */
KTUIKIT_EXPORT QString ktText(const platform::TextField &field);
/** Sets the field's string value. */
KTUIKIT_EXPORT void ktSetText(platform::TextField &field, const QString &text);
