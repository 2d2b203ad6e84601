#include "PuzzleFormatReaders.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/PuzzleReaderRegistry.h>

void PuzzleFormatReaders::registerAll()
{
    using Format = PuzzleReaderRegistry::Format;

    const CrosswordFormat acrossLite = CrosswordFormat::acrossLite;
    PuzzleReaderRegistry::Entry acrossLiteEntry;
    acrossLiteEntry.typeIdentifiers = acrossLite.utis();
    acrossLiteEntry.fileExtensions = acrossLite.fileExtensions();
    acrossLiteEntry.looksLikeFormat = &AcrossLiteDecoder::dataLooksLikeAcrossLitePuzzle;
    acrossLiteEntry.fillPuzzle = [](const QByteArray &data, CrosswordPuzzle &puzzle) {
        const std::optional<AcrossLiteDecoder> decoder = AcrossLiteDecoder::make(data);
        if (!decoder)
            return false;
        decoder->writeToPuzzle(puzzle);
        return true;
    };
    PuzzleReaderRegistry::registerFormat(Format::acrossLite, std::move(acrossLiteEntry));
}

namespace
{

// The model finds the readers without linking them: register them as soon as the library is loaded.
const bool s_registered = (PuzzleFormatReaders::registerAll(), true);

} // namespace
