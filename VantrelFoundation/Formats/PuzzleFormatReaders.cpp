/*
 * Builds one registry entry per foreign puzzle format and registers each with PuzzleReaderRegistry
 * under its own key. Identifiers and extensions come from CrosswordFormat, so the registry follows
 * that table. The Across Lite entry brings a content test and a function that fills an existing
 * puzzle, while the other two bring a function that makes the puzzle. A namespace-scope constant
 * runs the registration during static initialisation.
 */
#include "PuzzleFormatReaders.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>
#include <VantrelFoundation/Formats/NYTJSON/NYTJSONReader.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Formats/UclickXML/UclickXMLReader.h>
#include <VantrelFoundation/Model/CrosswordPuzzleError.h>
#include <VantrelFoundation/Model/PuzzleReaderRegistry.h>

void PuzzleFormatReaders::registerAll()
{
    using Format = PuzzleReaderRegistry::Format;

    const CrosswordFormat acrossLite = CrosswordFormat::acrossLite;
    PuzzleReaderRegistry::Entry acrossLiteEntry;
    acrossLiteEntry.typeIdentifiers = acrossLite.utis();
    acrossLiteEntry.fileExtensions = acrossLite.fileExtensions();
    acrossLiteEntry.looksLikeFormat = &AcrossLiteDecoder::dataLooksLikeAcrossLitePuzzle;
    // Decoding finishes before the puzzle is touched: a failed decode leaves it as it was, and the
    // decoder's reason, returned through a pointer, becomes an exception here.
    acrossLiteEntry.fillPuzzle = [](const QByteArray &data, CrosswordPuzzle &puzzle) {
        QString reason;
        const std::optional<AcrossLiteDecoder> decoder = AcrossLiteDecoder::make(data, &reason);
        if (!decoder)
            throw CrosswordPuzzleError::invalidData(reason);
        decoder->writeToPuzzle(puzzle);
        return true;
    };
    PuzzleReaderRegistry::registerFormat(Format::acrossLite, std::move(acrossLiteEntry));

    const CrosswordFormat nytJSON = CrosswordFormat::nytJSON;
    PuzzleReaderRegistry::Entry nytJSONEntry;
    nytJSONEntry.typeIdentifiers = nytJSON.utis();
    nytJSONEntry.fileExtensions = nytJSON.fileExtensions();
    // Calls the one-argument overload, so a failure leaves as an exception with its reason rather
    // than as a null pointer.
    nytJSONEntry.makePuzzle = [](const QByteArray &data) { return NYTJSONReader::makePuzzle(data); };
    PuzzleReaderRegistry::registerFormat(Format::nytJSON, std::move(nytJSONEntry));

    const CrosswordFormat uclickXML = CrosswordFormat::uclickXML;
    PuzzleReaderRegistry::Entry uclickXMLEntry;
    uclickXMLEntry.typeIdentifiers = uclickXML.utis();
    uclickXMLEntry.fileExtensions = uclickXML.fileExtensions();
    uclickXMLEntry.makePuzzle = [](const QByteArray &data) { return UclickXMLReader::makePuzzle(data); };
    PuzzleReaderRegistry::registerFormat(Format::uclickXML, std::move(uclickXMLEntry));
}

namespace
{

// The model finds the readers without linking them: register them as soon as the library is loaded.
const bool s_registered = (PuzzleFormatReaders::registerAll(), true);

} // namespace
