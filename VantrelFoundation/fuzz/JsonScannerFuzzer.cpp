// Reads arbitrary bytes with the outside-JSON scanner and with nlohmann's parser, which read outside JSON before
// it: both must accept the same documents with the same values and refuse the same ones.

#include "../tests/JsonScanReference.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::string scanned = jsonscanreference::scanned(bytes);
    const std::string parsed = jsonscanreference::parsed(bytes);
    if (scanned != parsed) {
        std::fprintf(stderr, "scanner: %s\nparser:  %s\n", scanned.c_str(), parsed.c_str());
        std::abort();
    }
    return 0;
}
