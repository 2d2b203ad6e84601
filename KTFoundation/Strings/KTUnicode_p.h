#pragma once

// Unicode helpers shared by the text topics of this library (not installed, not exported).

#include <QList>
#include <QString>

namespace ktunicode
{

/** Start of the composed character sequence (grapheme cluster) that holds `position`; `position` itself when it is a boundary. */
qsizetype composedSequenceStartAtOrBefore(const QString &text, qsizetype position);

/** The boundaries of the text's composed character sequences, from 0 to its length inclusive. */
QList<qsizetype> composedSequenceBoundaries(const QString &text);

struct FoldOptions
{
    bool caseInsensitive = false;
    bool diacriticInsensitive = false;
    /** Without it, texts are compared by canonical equivalence (decomposed before comparing). */
    bool literal = false;
    /** Full-width and half-width forms compare as their ordinary forms ("Ａ" as "A", "ｶ" as "カ"). */
    bool widthInsensitive = false;
};

/**
 * A text folded for comparison, with the way back to the original: `origin[i]` is the index of the
 * code point of the original that folded unit i came from, `starts[i]` whether unit i begins that
 * code point's folded form. `originLength` is the original's length.
 */
struct FoldedText
{
    QString text;
    QList<qsizetype> origin;
    QList<bool> starts;
    qsizetype originLength = 0;
};

FoldedText fold(QStringView text, FoldOptions options);

/** A match [begin, end) in a folded text as a range of its original, or nothing when the match splits a code point's folded form. */
struct OriginRange
{
    qsizetype location = -1;
    qsizetype length = 0;
};
std::optional<OriginRange> originRange(const FoldedText &folded, qsizetype begin, qsizetype end);

/** Every non-overlapping match of the target within the text, in order (case-insensitive when asked). */
QList<OriginRange> rangesOfString(const QString &text, const QString &target, FoldOptions options);

} // namespace ktunicode
