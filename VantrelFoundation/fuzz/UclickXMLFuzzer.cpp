// Reads arbitrary bytes as a Uclick XML document and writes what it reads as Across Lite.

#include "FuzzSupport.h"

#include <VantrelFoundation/Formats/UclickXML/UclickXMLReader.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietLogs();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto puzzle = UclickXMLReader::makePuzzle(bytes, nullptr))
        exercise(*puzzle);
    return 0;
}
