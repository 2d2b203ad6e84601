// Feeds arbitrary bytes to the native document reader and the publication-date inference: each must read
// or refuse the bytes with its own errors, never crash or hang; what reads must write and read again.
#include <VantrelFoundation/Document/CrosswordPuzzleDocument.h>
#include <VantrelFoundation/Document/PuzzleDate.h>

#include <KTFoundation/Errors/KTDecodingError.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleClue.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)PuzzleDate::correction(QStringLiteral("Daily (1-5-24).vantrel"), input);
    std::shared_ptr<CrosswordPuzzle> puzzle;
    try {
        puzzle = CrosswordPuzzleDocument::fromVantrelJSONData(input);
    } catch (const KTDecodingError &) {
        return 0;
    } catch (const CrosswordPuzzleError &) {
        return 0;
    } catch (const PuzzleClueError &) {
        return 0;
    }
    const QByteArray written = CrosswordPuzzleDocument::vantrelDataRepresentation(*puzzle);
    const auto again = CrosswordPuzzleDocument::fromVantrelJSONData(written);
    if (CrosswordPuzzleDocument::vantrelDataRepresentation(*again) != written)
        __builtin_trap();
    return 0;
}
