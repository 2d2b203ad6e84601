// Feeds arbitrary bytes to the gzip decoder: it must return nothing or bytes within its bound, never crash.
#include <KTFoundation/Archives/KTGzipDecoder.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const KTGzipDecoder decoder(1 << 20);
    if (const auto output = decoder.decodeData(input); output && output->size() > decoder.maximumOutputSize())
        __builtin_trap();
    return 0;
}
