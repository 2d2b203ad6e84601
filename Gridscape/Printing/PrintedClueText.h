#pragma once

#include <Gridscape/gridscape_export.h>

#include <QFont>
#include <QString>

#include <memory>

class CrosswordPuzzle;

namespace platform
{
class TextStorage;
}

/**
 * The printed clue text of a puzzle: the Across heading and clues, an empty line, the Down heading and clues.
 *
 * Each clue is one paragraph "⇥12.⇥Clue text": its number ends at a right tab stop as wide as the widest
 * "<number>. " of the list, the text starts one space further, wrapped lines align with the text, and lines
 * end two spaces short of the column's edge. Headings are the clue font in bold. Every character is grey at
 * the text ink level; tabs and paragraph ends carry the storage's default font (`defaultFont`).
 */
namespace PrintedClueText
{

struct Style
{
    QFont clueFont;
    /** The font of the characters the text adds itself (tabs, paragraph ends). */
    QFont defaultFont;
    /** Grey level of the text: 0 black, 1 white. */
    qreal inkValueForText = 0;
    /** The headings, each ending with its carriage return. */
    QString acrossHeading;
    QString downHeading;
};

GRIDSCAPE_EXPORT std::shared_ptr<platform::TextStorage> build(const CrosswordPuzzle &puzzle, const Style &style);

/** The sample whose width in the clue font is the target width of a clue column. */
GRIDSCAPE_EXPORT QString columnSample();

} // namespace PrintedClueText
