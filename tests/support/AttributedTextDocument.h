#pragma once

#include <Platform/UI/Controls/AttributedString.h>

#include <QTextCursor>
#include <QTextDocument>

namespace vantrel::test
{

/** Writes \a styled into \a document as a text view shows it: character runs as formats, paragraph runs on their blocks. */
inline void insertAttributedString(QTextDocument &document, const platform::AttributedString &styled)
{
    QTextCursor cursor(&document);
    qsizetype at = 0;
    for (const auto &run : styled.runs) {
        if (run.start > at)
            cursor.insertText(styled.string.mid(at, run.start - at));
        cursor.insertText(styled.string.mid(run.start, run.length), run.format);
        at = run.start + run.length;
    }
    cursor.insertText(styled.string.mid(at));
    for (const auto &run : styled.paragraphRuns) {
        QTextCursor paragraph(&document);
        paragraph.setPosition(run.start);
        paragraph.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
        paragraph.mergeBlockFormat(run.format);
    }
}

} // namespace vantrel::test
