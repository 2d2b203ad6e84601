/*
 * Stores text as one string plus two lists of runs, one for character formats and one for
 * paragraph styles. Both lists stay sorted by start and cover the string without gaps or overlaps,
 * which the binary searches rely on. Edits to a range first split the runs at both of its ends,
 * then change whole runs; the two lists split independently, and split runs are not joined again.
 * Edits that take effect finish in changed(), while empty ranges and empty text return before it.
 */
#include "TextStorage.h"

#include <QtGui/QImage>
#include <QtGui/QTextImageFormat>

#include <algorithm>

namespace platform
{

namespace
{
// The merge order matters: the default font is set first so that whatever the given format sets
// replaces it. A format with only bold set keeps the default family and size.
QTextCharFormat formatWithDefaultFont(const QTextCharFormat &format, const QFont &defaultFont)
{
    // What the format leaves open (family, size, weight...) comes from the default font.
    QTextCharFormat withFont;
    withFont.setFont(defaultFont);
    withFont.merge(format);
    return withFont;
}
} // namespace

TextStorage::TextStorage(const QFont &defaultFont)
    : m_defaultFont(defaultFont)
{
}

QString TextStorage::substring(TextRange range) const
{
    const int start = std::clamp(range.location, 0, length());
    // Using start as the lower bound keeps the length from going negative when the range lies
    // outside the text.
    const int end = std::clamp(range.end(), start, length());
    return m_text.mid(start, end - start);
}

// Makes a run begin at index, so that callers can then treat runs as wholly inside or outside a
// range. Splitting {0, 10} at 4 leaves {0, 4} and {4, 6} with the same value. Inserting
// invalidates iterators and references into the list.
template<typename Value>
void TextStorage::splitAt(std::vector<Run<Value>> &runs, int index)
{
    auto it = std::upper_bound(runs.begin(), runs.end(), index, [](int i, const Run<Value> &run) { return i < run.start; });
    if (it == runs.begin())
        return;
    --it;
    // Nothing to split at an existing boundary or at the end of the last run; going on would
    // create a run of length zero.
    if (it->start == index || index >= it->start + it->length)
        return;
    // The tail takes its length from the unshortened run, so it has to be built before the next
    // line.
    Run<Value> tail {index, it->start + it->length - index, it->value};
    it->length = index - it->start;
    runs.insert(it + 1, std::move(tail));
}

// Finds the first run starting after index and steps back one. The reference lasts only until the
// list is next modified.
template<typename Value>
const TextStorage::Run<Value> &TextStorage::runAt(const std::vector<Run<Value>> &runs, int index)
{
    Q_ASSERT(!runs.empty());
    auto it = std::upper_bound(runs.begin(), runs.end(), index, [](int i, const Run<Value> &run) { return i < run.start; });
    return it == runs.begin() ? *it : *(it - 1);
}

void TextStorage::append(const QString &text, const QList<QTextLayout::FormatRange> &formats, const ParagraphStyle &style)
{
    if (text.isEmpty())
        return;
    const int base = length();
    const int count = int(text.size());
    m_text += text;

    // Lay the given ranges over a run of the default font, so gaps keep the default font.
    std::vector<Run<QTextCharFormat>> added {{base, count, formatWithDefaultFont(QTextCharFormat(), m_defaultFont)}};
    QList<QTextLayout::FormatRange> sorted = formats;
    // Where ranges overlap, the one starting later wins, and the stable sort lets the caller's
    // order decide between equal starts. With A at {0, 6} and B at {4, 4} in ten characters, A
    // gets 0 to 3, B 4 to 7 and the default font 8 to 9.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    for (const QTextLayout::FormatRange &range : std::as_const(sorted)) {
        const int start = std::clamp(range.start, 0, count);
        const int end = std::clamp(range.start + range.length, start, count);
        if (start == end)
            continue;
        splitAt(added, base + start);
        splitAt(added, base + end);
        for (Run<QTextCharFormat> &run : added) {
            if (run.start >= base + start && run.start < base + end)
                run.value = formatWithDefaultFont(range.format, m_defaultFont);
        }
    }
    // The new runs start at the old length, so adding them at the end keeps the list sorted and
    // free of gaps.
    m_formats.insert(m_formats.end(), added.begin(), added.end());
    m_styles.push_back({base, count, style});
    changed();
}

void TextStorage::append(const QString &text, const QTextCharFormat &format, const ParagraphStyle &style)
{
    append(text, {QTextLayout::FormatRange {0, int(text.size()), format}}, style);
}

QTextCharFormat TextStorage::charFormat(int index) const
{
    if (index < 0 || index >= length())
        return formatWithDefaultFont(QTextCharFormat(), m_defaultFont);
    return runAt(m_formats, index).value;
}

void TextStorage::mergeCharFormat(TextRange range, const QTextCharFormat &format)
{
    const int start = std::clamp(range.location, 0, length());
    const int end = std::clamp(range.end(), start, length());
    if (start == end)
        return;
    // After both splits no run crosses an end of the range, so testing a run's start is enough to
    // decide whether it is changed.
    splitAt(m_formats, start);
    splitAt(m_formats, end);
    for (Run<QTextCharFormat> &run : m_formats) {
        if (run.start >= start && run.start < end)
            run.value.merge(format);
    }
    changed();
}

QList<QTextLayout::FormatRange> TextStorage::formats(TextRange range) const
{
    QList<QTextLayout::FormatRange> result;
    const int start = std::clamp(range.location, 0, length());
    const int end = std::clamp(range.end(), start, length());
    if (start == end)
        return result;
    // Steps back to the run containing start, which may begin before the range. The loop then
    // trims runs to the range: with runs {0, 4} and {4, 6}, characters 2 up to 7 give {0, 2} and
    // {2, 3}.
    auto it = std::upper_bound(m_formats.begin(), m_formats.end(), start, [](int i, const Run<QTextCharFormat> &run) { return i < run.start; });
    if (it != m_formats.begin())
        --it;
    for (; it != m_formats.end() && it->start < end; ++it) {
        const int runStart = std::max(it->start, start);
        const int runEnd = std::min(it->start + it->length, end);
        if (runEnd > runStart)
            result.append(QTextLayout::FormatRange {runStart - start, runEnd - runStart, it->value});
    }
    return result;
}

ParagraphStyle TextStorage::paragraphStyle(int index) const
{
    if (m_styles.empty())
        return {};
    // The check above also guarantees length() - 1 is not negative, as clamp needs. An index equal
    // to length() gets the last character's style.
    return runAt(m_styles, std::clamp(index, 0, length() - 1)).value;
}

void TextStorage::setParagraphStyle(TextRange range, const ParagraphStyle &style)
{
    const int start = std::clamp(range.location, 0, length());
    const int end = std::clamp(range.end(), start, length());
    if (start == end)
        return;
    splitAt(m_styles, start);
    splitAt(m_styles, end);
    for (Run<ParagraphStyle> &run : m_styles) {
        if (run.start >= start && run.start < end)
            run.value = style;
    }
    changed();
}

void TextStorage::convertFontsToSize(qreal pointSize)
{
    // The default font changes too, so text appended later gets the same size as the converted
    // runs.
    m_defaultFont.setPointSizeF(pointSize);
    for (Run<QTextCharFormat> &run : m_formats) {
        QFont font = run.value.font();
        font.setPointSizeF(pointSize);
        // Writes back only the properties set on the font itself, rather than filling the format
        // with a value for every font property.
        run.value.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    }
    changed();
}

QList<int> TextStorage::attachmentIndexes() const
{
    QList<int> result;
    for (int i = 0; i < length(); ++i) {
        if (m_text.at(i) == QChar::ObjectReplacementCharacter && !attachmentImage(i).isNull())
            result.append(i);
    }
    return result;
}

QImage TextStorage::attachmentImage(int index) const
{
    if (index < 0 || index >= length() || m_text.at(index) != QChar::ObjectReplacementCharacter)
        return {};
    // A format without the property yields a null image, which is how the other attachment methods
    // recognise a character that is no picture.
    return charFormat(index).property(AttachmentImageProperty).value<QImage>();
}

void TextStorage::setAttachmentSize(int index, QSizeF size)
{
    if (attachmentImage(index).isNull())
        return;
    QTextImageFormat format;
    format.setWidth(size.width());
    format.setHeight(size.height());
    // Merging leaves the image property in place, since the new format does not set it, and also
    // raises the revision.
    mergeCharFormat({index, 1}, format);
}

bool TextStorage::isParagraphSeparator(QChar character)
{
    return character == u'\r' || character == u'\n' || character == QChar::ParagraphSeparator;
}

QList<TextRange> TextStorage::paragraphRanges() const
{
    QList<TextRange> ranges;
    int start = 0;
    for (int i = 0; i < length(); ++i) {
        if (!isParagraphSeparator(m_text.at(i)))
            continue;
        // Skipping the line feed keeps the pair in one paragraph: "a\r\nb" gives {0, 3} and {3,
        // 1}.
        if (m_text.at(i) == u'\r' && i + 1 < length() && m_text.at(i + 1) == u'\n')
            ++i;
        ranges.append({start, i + 1 - start});
        start = i + 1;
    }
    // Text ending in a separator gets no extra empty range, and empty text gives an empty list.
    if (start < length())
        ranges.append({start, length() - start});
    return ranges;
}

} // namespace platform
