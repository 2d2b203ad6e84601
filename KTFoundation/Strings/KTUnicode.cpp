/*
 * Maps positions between a text and the units a reader or a comparison sees. Two functions find
 * composed character boundaries with an ICU iterator kept per thread, and fall back to code point
 * boundaries when it can't be used. fold turns a text into its comparison form and records where
 * each folded unit came from; originRange then uses that record to turn a match in the folded text
 * into a range of the original.
 */
#include "KTUnicode_p.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <limits>
#include <memory>

namespace ktunicode
{

namespace
{

// Break iterators are costly to create and not thread-safe: one per thread, reused.
icu::BreakIterator *characterIterator()
{
    // The initialiser runs once per thread, so a failed creation leaves a null iterator for that
    // thread's lifetime; callers must test for it.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    return iterator.get();
}

// ICU indexes are 32-bit: longer texts fall back to code point boundaries.
bool fitsIcu(const QString &text)
{
    return text.size() <= std::numeric_limits<int32_t>::max();
}

qsizetype codePointStartAtOrBefore(const QString &text, qsizetype position)
{
    if (position > 0 && position < text.size() && text.at(position).isLowSurrogate() && text.at(position - 1).isHighSurrogate())
        return position - 1;
    return position;
}

} // namespace

qsizetype composedSequenceStartAtOrBefore(const QString &text, qsizetype position)
{
    if (position <= 0)
        return 0;
    if (position >= text.size())
        return text.size();
    // ICU moves an offset inside a surrogate pair before answering: snap to the code point first.
    position = codePointStartAtOrBefore(text, position);
    icu::BreakIterator *it = fitsIcu(text) ? characterIterator() : nullptr;
    if (!it)
        return position;
    // Read-only alias: no copy of the text.
    const icu::UnicodeString alias(false, reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    // The iterator is shared by both boundary functions on this thread and the alias ends with the
    // call, so each use has to set its own text first.
    it->setText(alias);
    // preceding() answers a boundary strictly before its argument, so a position that is already a
    // boundary has to be caught first. In "e", U+0301, "x", position 1 moves back to 0, while
    // position 2 is returned as it is.
    if (it->isBoundary(static_cast<int32_t>(position)))
        return position;
    return it->preceding(static_cast<int32_t>(position));
}

QList<qsizetype> composedSequenceBoundaries(const QString &text)
{
    QList<qsizetype> boundaries;
    icu::BreakIterator *it = fitsIcu(text) ? characterIterator() : nullptr;
    if (!it) {
        // An index is a boundary unless it falls on the second half of a surrogate pair. The
        // length is added after the loop, so an empty text still gives the single boundary 0.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (codePointStartAtOrBefore(text, i) == i)
                boundaries.append(i);
        }
        boundaries.append(text.size());
        return boundaries;
    }
    const icu::UnicodeString alias(false, reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    it->setText(alias);
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next())
        boundaries.append(b);
    if (boundaries.isEmpty() || boundaries.last() != text.size())
        boundaries.append(text.size());
    return boundaries;
}

// Walks the original one code point at a time and applies width, case and decomposition in that
// order. Each unit appended to the text gets one entry in origin and one in starts, so the three
// must always grow together.
FoldedText fold(QStringView text, FoldOptions options)
{
    FoldedText folded;
    folded.originLength = text.size();
    folded.text.reserve(text.size());
    folded.origin.reserve(text.size());
    folded.starts.reserve(text.size());

    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        nfd = nullptr;

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        // An unpaired surrogate fails this test and is handled as a code point of width 1.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        if (c < 0x80) {
            // ASCII folds to itself or its lower case and has no decomposition.
            const char16_t unit = (options.caseInsensitive && c >= u'A' && c <= u'Z') ? char16_t(c + 32) : char16_t(c);
            folded.text.append(QChar(unit));
            folded.origin.append(i);
            folded.starts.append(true);
            i += width;
            continue;
        }
        icu::UnicodeString piece(static_cast<UChar32>(c));
        if (options.widthInsensitive) {
            // Only the <wide> and <narrow> compatibility mappings: other compatibility forms (ligatures, circled
            // letters, …) stay distinct.
            const int32_t type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_DECOMPOSITION_TYPE);
            UErrorCode s = U_ZERO_ERROR;
            const icu::Normalizer2 *nfkd = (type == U_DT_WIDE || type == U_DT_NARROW) ? icu::Normalizer2::getNFKDInstance(s) : nullptr;
            if (nfkd && U_SUCCESS(s)) {
                icu::UnicodeString narrowed = nfkd->normalize(piece, s);
                if (U_SUCCESS(s))
                    piece = narrowed;
            }
        }
        if (options.caseInsensitive)
            piece.foldCase(U_FOLD_CASE_DEFAULT);
        // Ignoring diacritics needs the decomposition even for a literal comparison, because a
        // mark can be dropped only once it stands apart from its base: "é" becomes "e" and U+0301,
        // and just the "e" is kept.
        if (nfd && (!options.literal || options.diacriticInsensitive)) {
            UErrorCode s = U_ZERO_ERROR;
            icu::UnicodeString decomposed = nfd->normalize(piece, s);
            if (U_SUCCESS(s))
                piece = decomposed;
        }
        // Stays true until a unit is really appended, so a dropped mark does not use up the start
        // flag. One code point may give several units: with case ignored "ß" becomes "ss", both
        // with the same origin and only the first flagged as a start.
        bool first = true;
        for (int32_t k = 0; k < piece.length();) {
            const UChar32 pc = piece.char32At(k);
            const int32_t pw = U16_LENGTH(pc);
            if (!(options.diacriticInsensitive && u_charType(pc) == U_NON_SPACING_MARK)) {
                for (int32_t u = 0; u < pw; ++u) {
                    folded.text.append(QChar(piece.charAt(k + u)));
                    folded.origin.append(i);
                    folded.starts.append(first);
                    first = false;
                }
            }
            k += pw;
        }
        i += width;
    }
    return folded;
}

std::optional<OriginRange> originRange(const FoldedText &folded, qsizetype begin, qsizetype end)
{
    if (begin < 0 || end < begin || end > folded.text.size())
        return std::nullopt;
    // Either end of the match must lie on the start of a code point's folded form or at the end of
    // the text. Matching one "s" of the "ss" made from "ß" therefore gives nothing, as half a "ß"
    // has no range in the original.
    if (begin < folded.text.size() && !folded.starts.at(begin))
        return std::nullopt;
    if (end < folded.text.size() && !folded.starts.at(end))
        return std::nullopt;
    const qsizetype from = begin < folded.text.size() ? folded.origin.at(begin) : folded.originLength;
    // The end is taken from where the next folded unit began, so marks dropped in between belong
    // to the match. With "e", U+0301, "x" folded to "ex", the origins are 0 and 2, and the match
    // [0, 1) gives location 0 and length 2.
    const qsizetype to = end < folded.text.size() ? folded.origin.at(end) : folded.originLength;
    return OriginRange {from, to - from};
}

} // namespace ktunicode
