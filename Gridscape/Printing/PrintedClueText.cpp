/*
 * Builds the whole clue text as one storage, appended in reading order. Each clue list is measured
 * before any of it is added, since all its paragraphs share tab stops set by its widest number;
 * Across and Down may therefore indent differently. The headings go in exactly as given, which
 * lets the Down heading be recognised by its text when columns are filled.
 */
#include "PrintedClueText.h"

#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelFoundation/Model/PuzzleClue.h>

#include <Platform/UI/Fonts/FontManager.h>
#include <Platform/UI/Text/TextLayoutManager.h>
#include <Platform/UI/Text/TextStorage.h>

using namespace Qt::StringLiterals;

namespace PrintedClueText
{

namespace
{
QTextCharFormat inkFormat(qreal ink)
{
    QTextCharFormat format;
    format.setForeground(QColor::fromRgbF(float(ink), float(ink), float(ink), 1));
    return format;
}

void appendHeading(platform::TextStorage &storage, const QString &heading, const Style &style)
{
    QTextCharFormat format = inkFormat(style.inkValueForText);
    format.setFont(platform::FontManager::convertFontToHaveTrait(style.clueFont, platform::FontTrait::Bold));
    storage.append(heading, format);
}

void appendClues(platform::TextStorage &storage, const CrosswordPuzzle::ClueList &clues, const Style &style)
{
    if (clues.isEmpty())
        return;
    // Every number is measured, not just the highest, because digits can differ in width: "20. "
    // may be wider than "111. " in no font, but "20. " can be wider than "21. ".
    qreal numberWidth = 0;
    for (const std::shared_ptr<PuzzleClue> &clue : clues)
        numberWidth = std::max(numberWidth, platform::TextLayoutManager::textWidth(QString::number(clue->displayNumber()) + u". "_s, style.clueFont));
    const qreal spaceWidth = platform::TextLayoutManager::textWidth(u" "_s, style.clueFont);

    platform::ParagraphStyle paragraph;
    paragraph.tabStops = {{numberWidth, platform::TextTabStop::Alignment::Right}, {numberWidth + spaceWidth, platform::TextTabStop::Alignment::Left}};
    paragraph.firstLineHeadIndent = 0;
    // With a widest number of 20 and a space of 3, numbers end at 20, and both the text and its
    // wrapped lines start at 23.
    paragraph.headIndent = numberWidth + spaceWidth;
    paragraph.tailIndent = -2 * spaceWidth;

    QTextCharFormat clueBase;
    clueBase.setFont(style.clueFont);
    const QTextCharFormat ink = inkFormat(style.inkValueForText);
    for (const std::shared_ptr<PuzzleClue> &clue : clues) {
        const PuzzleClue::DisplayText display = clue->displayText(style.clueFont, false, u"\t"_s, QString(), true, false, false);
        // Rich clues give only what their markup sets; the rest is the clue font. One tab before, and a
        // paragraph end after, in the default font.
        QList<QTextLayout::FormatRange> formats;
        formats.reserve(display.formats.size() + 1);
        QTextCharFormat whole = clueBase;
        whole.merge(ink);
        // Starts at 1 to pass over the leading tab. For a display text of 9 characters it covers 1
        // to 9, leaving the tab at 0 and the return at 10 in the default font.
        formats.append({1, int(display.text.size()), whole});
        for (QTextLayout::FormatRange range : display.formats) {
            QTextCharFormat format = clueBase;
            format.merge(range.format);
            // The ink is merged last so that it overrides a colour set by the markup, while the
            // markup's other settings override the clue font.
            format.merge(ink);
            range.format = format;
            // The ranges count from the start of the display text, which the added tab pushes
            // along by one.
            range.start += 1;
            formats.append(range);
        }
        storage.append(u'\t' + display.text + u'\r', formats, paragraph);
    }
}
} // namespace

std::shared_ptr<platform::TextStorage> build(const CrosswordPuzzle &puzzle, const Style &style)
{
    auto storage = std::make_shared<platform::TextStorage>(style.defaultFont);
    appendHeading(*storage, style.acrossHeading, style);
    appendClues(*storage, puzzle.acrossClues(), style);
    // The text before this already ends its paragraph, so the return forms an empty line of its
    // own.
    storage->append(u"\r"_s);
    appendHeading(*storage, style.downHeading, style);
    appendClues(*storage, puzzle.downClues(), style);
    return storage;
}

QString columnSample()
{
    return u"99. The quick brown fox."_s;
}

} // namespace PrintedClueText
