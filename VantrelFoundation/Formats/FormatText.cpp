/*
 * Walks Qt's grapheme boundaries from start to end, so a letter with a combining accent counts as
 * one character.
 */
#include "FormatText.h"

#include <QTextBoundaryFinder>

qsizetype FormatText::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The end of the text is a boundary too; after it comes -1, at once for empty text.
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QStringList FormatText::characters(const QString &text)
{
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        characters.append(text.mid(start, end - start));
        start = end;
    }
    return characters;
}
