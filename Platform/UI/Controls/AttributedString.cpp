/*
 * Adds and looks up format runs over a string and compares whole styled values. Runs are clamped
 * when added through these methods and kept in the order they were added; they may overlap, and
 * that order matters both to fontAt() and to equality.
 */
#include "AttributedString.h"

namespace platform
{

namespace
{

// A styled value reads as its plain text wherever a QVariant is asked for a string (cells, controls).
void registerStringConversion()
{
    QMetaType::registerConverter<AttributedString, QString>([](const AttributedString &value) { return value.string; });
}
// Runs when the library is loaded, so the conversion is registered without an explicit call.
Q_CONSTRUCTOR_FUNCTION(registerStringConversion)

} // namespace

void AttributedString::addRun(qsizetype start, qsizetype runLength, const QTextCharFormat &format)
{
    // For a string of 5, start 3 with length 10 becomes 3 to 5, and start -2 with length 4 becomes
    // 0 to 2. A range left empty adds no run.
    const qsizetype from = std::clamp<qsizetype>(start, 0, string.size());
    const qsizetype to = std::clamp<qsizetype>(start + runLength, from, string.size());
    if (to > from)
        runs.append({int(from), int(to - from), format});
}

void AttributedString::addParagraphRun(qsizetype start, qsizetype runLength, const QTextBlockFormat &format)
{
    const qsizetype from = std::clamp<qsizetype>(start, 0, string.size());
    const qsizetype to = std::clamp<qsizetype>(start + runLength, from, string.size());
    if (to > from)
        paragraphRuns.append({int(from), int(to - from), format});
}

std::optional<QFont> AttributedString::fontAt(qsizetype position) const
{
    for (const QTextLayout::FormatRange &run : runs) {
        // A covering run without font families is passed over, so a later overlapping run can
        // still supply the font.
        if (position >= run.start && position < run.start + run.length && run.format.hasProperty(QTextFormat::FontFamilies))
            return run.format.font();
    }
    return std::nullopt;
}

bool AttributedString::operator==(const AttributedString &other) const
{
    if (string != other.string || runs.size() != other.runs.size() || paragraphRuns != other.paragraphRuns)
        return false;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (runs.at(i).start != other.runs.at(i).start || runs.at(i).length != other.runs.at(i).length || runs.at(i).format != other.runs.at(i).format)
            return false;
    }
    return true;
}

} // namespace platform
