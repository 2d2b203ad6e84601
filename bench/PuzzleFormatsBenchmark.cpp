// Reading and writing the puzzle file formats with real publishers' files: every download, import,
// archive rebuild and Across Lite export goes through these.

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>
#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteEncoder.h>
#include <VantrelFoundation/Formats/NYTJSON/NYTJSONReader.h>
#include <VantrelFoundation/Formats/UclickXML/UclickXMLReader.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace
{

QByteArray fixture(const char *relativePath)
{
    QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/") + QString::fromUtf8(relativePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The largest .puz fixture: a 20 × 21 Sunday in version 2.0 with long notes and a timer. Empty without the fixtures.
QByteArray sundayAcrossLite()
{
    return fixture("puz/crossyourheart__wp210620.puz");
}

// A 21 × 21 Sunday with rebus squares, circles and shading: the NYT JSON fixture as the Across Lite file the
// program writes from it (the .puz fixtures hold no 21 × 21 rebus puzzle). Empty without the fixtures.
QByteArray sundayRebusAcrossLite()
{
    const std::optional<QByteArray> data = NYTJSONReader::acrossLiteDataFromNYTJSONData(fixture("nyt-json/lin313__crosswords_2023_02_12.json"));
    return data.value_or(QByteArray());
}

void BM_AcrossLiteRead(benchmark::State &state, QByteArray (*acrossLiteFile)())
{
    const QByteArray data = acrossLiteFile();
    if (data.isEmpty()) {
        state.SkipWithError("fixtures not found");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(AcrossLiteDecoder::make(data)->puzzle());
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK_CAPTURE(BM_AcrossLiteRead, Sunday20x21, sundayAcrossLite);
BENCHMARK_CAPTURE(BM_AcrossLiteRead, Rebus21x21, sundayRebusAcrossLite);

void BM_AcrossLiteWrite(benchmark::State &state, QByteArray (*acrossLiteFile)())
{
    const QByteArray data = acrossLiteFile();
    if (data.isEmpty()) {
        state.SkipWithError("fixtures not found");
        return;
    }
    const auto puzzle = AcrossLiteDecoder::make(data)->puzzle();
    for (auto _ : state)
        benchmark::DoNotOptimize(AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle));
}
BENCHMARK_CAPTURE(BM_AcrossLiteWrite, Sunday20x21, sundayAcrossLite);
BENCHMARK_CAPTURE(BM_AcrossLiteWrite, Rebus21x21, sundayRebusAcrossLite);

void BM_NYTJSONRead(benchmark::State &state)
{
    const QByteArray data = fixture("nyt-json/lin313__crosswords_2023_02_12.json");
    if (data.isEmpty()) {
        state.SkipWithError("fixtures not found");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(NYTJSONReader::makePuzzle(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_NYTJSONRead);

void BM_UclickXMLRead(benchmark::State &state)
{
    const QByteArray data = fixture("uclick-xml/shortyz__usatodaytest.xml");
    if (data.isEmpty()) {
        state.SkipWithError("fixtures not found");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(UclickXMLReader::makePuzzle(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_UclickXMLRead);

// 10 MB of bytes that are no puzzle at all, offered as Uclick XML: refused without parsing at length.
void BM_UclickXMLRefuseJunk10MB(benchmark::State &state)
{
    const QByteArray junk(10 * 1024 * 1024, '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(UclickXMLReader::makePuzzle(junk, nullptr));
    state.SetBytesProcessed(state.iterations() * junk.size());
}
BENCHMARK(BM_UclickXMLRefuseJunk10MB)->Unit(benchmark::kMillisecond);

// 10 MB of zeros after an opening tag: the data looks like XML, so the strict parse, the repair and the
// relaxed attempts all run on it, and each must stay linear.
void BM_UclickXMLRefuseMarkupThenJunk10MB(benchmark::State &state)
{
    const QByteArray junk = "<crossword>" + QByteArray(10 * 1024 * 1024, '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(UclickXMLReader::makePuzzle(junk, nullptr));
    state.SetBytesProcessed(state.iterations() * junk.size());
}
BENCHMARK(BM_UclickXMLRefuseMarkupThenJunk10MB)->Unit(benchmark::kMillisecond);

// 10 MB of random bytes, "<" among them: every relaxed attempt runs, and each must stay linear.
void BM_UclickXMLRefuseRandom10MB(benchmark::State &state)
{
    QByteArray junk(10 * 1024 * 1024, '\0');
    quint32 seed = 1;
    for (char &byte : junk) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 24);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(UclickXMLReader::makePuzzle(junk, nullptr));
    state.SetBytesProcessed(state.iterations() * junk.size());
}
BENCHMARK(BM_UclickXMLRefuseRandom10MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
