// Reads arbitrary bytes as an Across Lite file, writes the puzzle again and reads that back.

#include "FuzzSupport.h"

#include <VantrelFoundation/Formats/AcrossLite/AcrossLiteDecoder.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietLogs();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<AcrossLiteDecoder> decoder = AcrossLiteDecoder::make(bytes);
    if (!decoder)
        return 0;
    const auto puzzle = decoder->puzzle();
    exercise(*puzzle);
    const QByteArray written = AcrossLiteEncoder::acrossLiteDataRepresentation(*puzzle);
    if (const std::optional<AcrossLiteDecoder> again = AcrossLiteDecoder::make(written))
        (void)again->puzzle();
    return 0;
}
