// Entity decoding, entity encoding and smart punctuation over about 100 KB of clue-like text.

#include <KTFoundation/Markup/KTMarkupUtilities.h>
#include <KTFoundation/Strings/KTSmartPunctuation.h>

#include <benchmark/benchmark.h>

#include <QString>

using namespace Qt::StringLiterals;

namespace
{

// Counted in UTF-16 code units: 102,400 of them, which the throughput figures count as 204,800
// bytes.
constexpr qsizetype targetUnits = 100 * 1024;

// Appends whole pieces until the target is reached, so no entity is cut in half at the end. The
// text runs over by less than one piece, which the reserved space allows for. The piece must not
// be empty, or the loop would never end.
QString repeatedTo(const QString &piece)
{
    QString text;
    text.reserve(targetUnits + piece.size());
    while (text.size() < targetUnits)
        text += piece;
    return text;
}

// Markup as clue texts carry it: named, decimal and hexadecimal references, carets and plain words.
const QString &markupText()
{
    static const QString text = repeatedTo(u"Caf&eacute; &amp; cr&egrave;me &mdash; &#8220;Quoted&#8221; &lt;i&gt;title&lt;/i&gt; "
                                           "&#x1F600; AT&T & co; plain words without any reference at all. "_s);
    return text;
}

// Prose with straight quotes, apostrophes, dashes, ellipses and dimensions for every rule.
const QString &proseText()
{
    static const QString text = repeatedTo(u"\"It's a 15 x 15 grid,\" she said -- 'quite' the '90s feel... "
                                           "Caf\u00E9 owners' \"favourite\" clue: (\"see 12-Down\"). "_s);
    return text;
}

void BM_DecodeEntities(benchmark::State &state)
{
    const QString &text = markupText();
    for (auto _ : state)
        benchmark::DoNotOptimize(ktStringWithDecodedEntitiesConvertingCarets(text, KTCaretConversion::Convert));
    // Throughput is reckoned on the input's size, two bytes a unit, not on the shorter decoded
    // result.
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(char16_t)));
}
BENCHMARK(BM_DecodeEntities)->Unit(benchmark::kMillisecond);

void BM_EncodeNonAsciiAsEntities(benchmark::State &state)
{
    // Decoded once outside the timed loop, so the encoder meets real characters: accented letters,
    // a long dash, curly quotes and an emoji that takes two UTF-16 units.
    const QString text = ktStringWithDecodedEntitiesConvertingCarets(markupText(), KTCaretConversion::Convert);
    for (auto _ : state)
        benchmark::DoNotOptimize(ktConvertNonAsciiCharactersToEntities(text));
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(char16_t)));
}
BENCHMARK(BM_EncodeNonAsciiAsEntities)->Unit(benchmark::kMillisecond);

void BM_SmartenPunctuation(benchmark::State &state)
{
    const QString &text = proseText();
    for (auto _ : state)
        benchmark::DoNotOptimize(ktStringBySmarteningPunctuation(text));
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(char16_t)));
}
BENCHMARK(BM_SmartenPunctuation)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main; no Qt application object is made, as only strings are handled here.
BENCHMARK_MAIN();
